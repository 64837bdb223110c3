// The md program as a web page: the page is the machine (the web build's
// select_backend installs it), then the start-up. The page gives the
// adapter as the first argument. The program ends through exit, however it
// ends, so the page learns of it when main returns as well.
#include <cstdlib>

#include "game/start.h"

int main(int argc, char** argv) { std::exit(maru_main(argc, argv)); }
