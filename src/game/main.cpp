// The md program.
#include "game/start.h"

int main(int argc, char** argv) { return maru_main(argc, argv); }
