#include "platform/backend.h"

namespace {
Backend* current_backend = nullptr;
}

void set_backend(Backend* b) { current_backend = b; }
Backend* backend() { return current_backend; }
