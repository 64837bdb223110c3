/*
 * Judges a typed name first by its text, against device names and refused characters, then by what
 * the file system holds under it.
 */
#include "records/file_names.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/dos.h"

bool is_device_name(const char* name) {
  // Zero-filled and copied one short of its size, so it ends in a zero however long name is.
  char upper[MAXFILE] = {};
  for (int i = 0; i < MAXFILE - 1 && name[i]; ++i)
    upper[i] = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 32) : name[i];
  for (const char* device : {"CON", "AUX", "PRN", "NUL", "CLOCK$"})
    if (std::strcmp(upper, device) == 0) return true;
  // The zero at index 4 keeps COM10 an ordinary name.
  return (std::strncmp(upper, "COM", 3) == 0 || std::strncmp(upper, "LPT", 3) == 0) && upper[3] >= '1' &&
         upper[3] <= '9' && upper[4] == 0;
}

bool names_no_game_file(const char* name) { return name[0] == '\0' || is_device_name(name); }

bool holds_character_dos_refuses(const char* dos_name) {
  return std::strpbrk(dos_name, "*?<>|\"") != nullptr;
}

bool names_other_than_file(const char* dos_name) {
  if (holds_character_dos_refuses(dos_name)) return true;
  char disk[MAXPATH * 4];
  dos_resolve_name(dos_name, disk, sizeof disk);
  std::error_code error;
  const auto status = std::filesystem::status(disk, error);
  // Nothing on disk, or a status that cannot be had, gives false.
  return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}
