// The folder the running program's file lies in, read from the kernel
// (/proc/self/exe), so it holds after the installed tree is moved.
#pragma once
#include <cstddef>

// Writes the folder with a trailing '/' into out; false when it cannot be
// read or does not fit.
bool program_folder(char* out, size_t size);
