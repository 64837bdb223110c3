/*
 * Holds the installed backend without ever deleting it, and shuts it down at most once per
 * set_backend call, by shutdown_backend or at exit.
 */
#include "platform/backend.h"

#include <cstdlib>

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
