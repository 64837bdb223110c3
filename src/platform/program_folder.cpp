/*
 * Cuts the running executable's path down to its folder inside the caller's buffer: "/opt/g/app"
 * becomes "/opt/g/".
 */
#include "platform/program_folder.h"

#include <unistd.h>

#include <cstring>

bool program_folder(char* out, size_t size) {
  if (size < 2) return false;
  const ssize_t n = readlink("/proc/self/exe", out, size - 1);
  if (n <= 0 || static_cast<size_t>(n) >= size - 1) return false;  // a full buffer may be cut short
  // readlink writes no terminator; the size - 1 above keeps room for it.
  out[n] = 0;
  char* slash = std::strrchr(out, '/');
  if (!slash) return false;
  slash[1] = 0;
  return true;
}
