// The choice between the headless backend and the window, for programs that
// carry both (the web page has a choice of its own: src/platform/web).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/headless/headless.h"

void select_backend() {
  if (backend()) return;
  const char* video = std::getenv("MARU_VIDEO");
  if (video && std::strcmp(video, "headless") == 0) {
    set_backend(make_headless_backend());
  } else if (make_window_backend) {
    set_backend(make_window_backend());
  } else {
    std::fprintf(stderr, "md: no window in this build (MARU_VIDEO=headless runs without one)\n");
    std::exit(1);
  }
}
