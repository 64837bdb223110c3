#include "platform/backend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/headless/headless.h"

namespace {
Backend* current_backend = nullptr;
bool shut_down = false;
bool exit_hook = false;
}  // namespace

void set_backend(Backend* b) {
  current_backend = b;
  shut_down = false;
  if (!exit_hook) {
    exit_hook = true;
    std::atexit(shutdown_backend);
  }
}

Backend* backend() { return current_backend; }

void shutdown_backend() {
  if (shut_down || !current_backend) return;
  shut_down = true;
  current_backend->shutdown();
}

Backend* (*make_window_backend)() = nullptr;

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
