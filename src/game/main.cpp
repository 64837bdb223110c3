// The md program: the window backend built in, then the start-up.
#include "game/start.h"
#include "platform/backend.h"
#include "platform/sdl/sdl_backend.h"

int main(int argc, char** argv) {
  make_window_backend = make_sdl_backend;
  return maru_main(argc, argv);
}
