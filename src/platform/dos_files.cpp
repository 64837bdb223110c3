// Files under DOS names on a case-sensitive file system: names are found
// whatever their case on disk, "prn" is the printer, and the directory search
// lists ordinary files with 8.3 names in a stable order.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/dos.h"

namespace {

std::string upper(const std::string& s) {
  std::string u = s;
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

bool same_name(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

bool entry_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// A name of folder (a path ending in '/', or empty for the current folder)
// that equals part without regard to case; of several, the smallest byte by
// byte (capitals first). Empty when there is none.
//
// Reading a large folder costs far more than looking names up (20,000
// entries take milliseconds), so a large folder is not read: the name is
// looked up in each of its case variants instead, smallest first, which
// costs the same in any folder. A folder is taken as large when its own
// size on disk says so (about 16 KB of entries) or when it does not end
// within its first 512 entries.
std::string find_case_blind(const std::string& folder, const std::string& part) {
  constexpr off_t SMALL_FOLDER_BYTES = 16384;
  constexpr int SMALL_FOLDER_ENTRIES = 512;
  constexpr size_t MOST_LETTERS = 11;  // 2048 variants, as many as an 8.3 name has
  std::vector<size_t> letters;
  for (size_t i = 0; i < part.size(); ++i)
    if (std::isalpha(static_cast<unsigned char>(part[i]))) letters.push_back(i);
  const bool may_probe = letters.size() <= MOST_LETTERS;
  const char* folder_path = folder.empty() ? "." : folder.c_str();
  struct stat folder_st;
  if (::stat(folder_path, &folder_st) != 0 || !S_ISDIR(folder_st.st_mode)) return {};
  bool read_all = !may_probe || folder_st.st_size <= SMALL_FOLDER_BYTES;
  std::string found;
  if (read_all) {
    DIR* d = opendir(folder_path);
    if (!d) return found;
    int seen = 0;
    while (dirent* e = readdir(d)) {
      if (same_name(e->d_name, part.c_str()) && (found.empty() || std::strcmp(e->d_name, found.c_str()) < 0))
        found = e->d_name;
      if (++seen == SMALL_FOLDER_ENTRIES && may_probe) {
        read_all = false;
        break;
      }
    }
    closedir(d);
    if (read_all) return found;
  }
  // Variant m has the i-th letter in capitals when bit (count - 1 - i) of m
  // is clear: counting up gives the variants in byte order.
  const size_t count = letters.size();
  std::string variant = part;
  for (uint32_t m = 0; m < (1u << count); ++m) {
    for (size_t i = 0; i < count; ++i) {
      const unsigned char c = static_cast<unsigned char>(part[letters[i]]);
      const bool small = (m >> (count - 1 - i)) & 1u;
      variant[letters[i]] = static_cast<char>(small ? std::tolower(c) : std::toupper(c));
    }
    if (entry_exists(folder + variant)) return variant;
  }
  return {};
}

// A DOS path as a path on disk: backslashes become slashes, a drive letter
// is dropped (there is one drive, the current folder's), and each component
// that exists on disk in another case takes its case from the disk. From the
// first component that is not found on, the rest stands as given.
std::string disk_path(const char* dos_path) {
  if (std::isalpha(static_cast<unsigned char>(dos_path[0])) && dos_path[1] == ':') dos_path += 2;
  std::string p = dos_path;
  std::replace(p.begin(), p.end(), '\\', '/');
  std::string out;
  size_t pos = 0;
  if (!p.empty() && p[0] == '/') {
    out.push_back('/');
    pos = 1;
  }
  bool resolving = true;
  while (pos <= p.size()) {
    size_t slash = p.find('/', pos);
    if (slash == std::string::npos) slash = p.size();
    std::string part = p.substr(pos, slash - pos);
    const bool last = slash == p.size();
    if (!part.empty()) {
      if (resolving && part != "." && part != ".." && !entry_exists(out + part)) {
        const std::string name = find_case_blind(out, part);
        resolving = !name.empty();
        if (resolving) part = name;
      }
      out += part;
    }
    if (!last && !out.empty() && out.back() != '/') out += '/';
    pos = slash + 1;
  }
  return out;
}

bool is_printer(const char* name) { return same_name(name, "prn"); }

// After a file is written: the backend keeps the folder where it lives.
bool files_kept() {
  Backend* b = backend();
  return !b || b->files_written();
}

// Copies at most size - 1 bytes and terminates.
void copy_bounded(char* out, int size, const char* from, size_t length) {
  if (!out || size <= 0) return;
  const size_t n = std::min(length, static_cast<size_t>(size - 1));
  std::memcpy(out, from, n);
  out[n] = 0;
}

// An 8.3 name as the eleven blank-padded characters of a directory entry;
// false when the name does not fit 8.3.
bool name_fields(const std::string& name, char fields[11]) {
  std::memset(fields, ' ', 11);
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) return false;
  for (char c : name)
    if (c == ' ' || static_cast<unsigned char>(c) < 0x21) return false;
  std::memcpy(fields, base.data(), base.size());
  std::memcpy(fields + 8, ext.data(), ext.size());
  return true;
}

// A search mask as the same eleven characters: '*' fills its field with '?'.
void mask_fields(const std::string& mask, char fields[11]) {
  std::memset(fields, ' ', 11);
  const size_t dot = mask.rfind('.');
  const std::string parts[2] = {mask.substr(0, dot), dot == std::string::npos ? "" : mask.substr(dot + 1)};
  const int widths[2] = {8, 3};
  char* field = fields;
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < widths[k] && i < static_cast<int>(parts[k].size()); ++i) {
      if (parts[k][i] == '*') {
        std::memset(field + i, '?', widths[k] - i);
        break;
      }
      field[i] = parts[k][i];
    }
    field += widths[k];
  }
}

bool mask_matches(const char mask[11], const char name[11]) {
  for (int i = 0; i < 11; ++i)
    if (mask[i] != '?' && std::toupper(static_cast<unsigned char>(mask[i])) !=
                              std::toupper(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

// The names of each search in progress, by the address of its block. A
// search dropped half-way keeps its entry until the block is used again.
std::map<const ffblk*, std::vector<std::string>> searches;

int16_t fill_next(ffblk* block) {
  auto it = searches.find(block);
  if (it == searches.end()) return -1;
  const std::vector<std::string>& names = it->second;
  if (block->ff_index_ < 0 || block->ff_index_ >= static_cast<int32_t>(names.size())) {
    searches.erase(it);
    return -1;
  }
  const std::string& name = names[block->ff_index_];
  copy_bounded(block->ff_name, sizeof block->ff_name, name.c_str(), name.size());
  ++block->ff_index_;
  return 0;
}

}  // namespace

int16_t findfirst(const char* pattern, ffblk* block, int16_t /*attributes*/) {
  // Only the folder part is a name to find on disk; the mask is matched
  // against the folder's entries, read once.
  const char* p = pattern;
  if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') p += 2;
  const char* mask_text = p;
  for (const char* q = p; *q; ++q)
    if (*q == '\\' || *q == '/') mask_text = q + 1;
  const std::string folder = disk_path(std::string(p, mask_text).c_str());
  char mask[11];
  mask_fields(mask_text, mask);

  struct Found {
    std::string key, name;  // key: the name in capitals, computed once
  };
  std::vector<Found> found;
  if (DIR* d = opendir(folder.empty() ? "." : folder.c_str())) {
    const int at = ::dirfd(d);
    while (dirent* e = readdir(d)) {
      char fields[11];
      if (!name_fields(e->d_name, fields) || !mask_matches(mask, fields)) continue;
      // The entry's type, where the folder gives it, spares a look-up per
      // file; a link, or a type not given, is looked up.
      struct stat st;
      if (e->d_type != DT_REG && (::fstatat(at, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))) continue;
      found.push_back({upper(e->d_name), e->d_name});
    }
    closedir(d);
  }
  // By name without regard to case, then as on disk: the same order every time.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    const int c = a.key.compare(b.key);
    return c != 0 ? c < 0 : a.name < b.name;
  });
  std::vector<std::string> listing;
  listing.reserve(found.size());
  for (Found& f : found) listing.push_back(std::move(f.name));
  block->ff_index_ = 0;
  block->ff_state_ = nullptr;
  block->ff_name[0] = 0;
  searches[block] = std::move(listing);
  return fill_next(block);
}

int16_t findnext(ffblk* block) { return fill_next(block); }

int16_t fnsplit(const char* path, char* drive, char* dir, char* name, char* ext) {
  int16_t flags = 0;
  const char* p = path ? path : "";
  if (std::strpbrk(p, "*?")) flags |= WILDCARDS;
  const char* d0 = p;
  size_t drive_len = 0;
  if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    drive_len = 2;
    flags |= DRIVE;
  }
  const char* rest = p + drive_len;
  // The directory runs to the last separator; a final "." or ".." is a
  // directory as well.
  const char* last_sep = nullptr;
  for (const char* q = rest; *q; ++q)
    if (*q == '\\' || *q == '/') last_sep = q;
  const char* file = last_sep ? last_sep + 1 : rest;
  if (std::strcmp(file, ".") == 0 || std::strcmp(file, "..") == 0) file += std::strlen(file);
  const size_t dir_len = static_cast<size_t>(file - rest);
  if (dir_len) flags |= DIRECTORY;
  const char* dot = std::strrchr(file, '.');
  const size_t name_len = dot ? static_cast<size_t>(dot - file) : std::strlen(file);
  const size_t ext_len = dot ? std::strlen(dot) : 0;
  if (name_len) flags |= FILENAME;
  if (ext_len) flags |= EXTENSION;
  copy_bounded(drive, MAXDRIVE, d0, drive_len);
  copy_bounded(dir, MAXDIR, rest, dir_len);
  copy_bounded(name, MAXFILE, file, name_len);
  copy_bounded(ext, MAXEXT, dot ? dot : "", ext_len);
  return flags;
}

void fnmerge(char* path, const char* drive, const char* dir, const char* name, const char* ext) {
  std::string s;
  if (drive && *drive) {
    s += drive;
    if (s.back() != ':') s += ':';
  }
  if (dir && *dir) {
    s += dir;
    if (s.back() != '\\' && s.back() != '/') s += '\\';
  }
  if (name) s += name;
  if (ext && *ext) {
    if (*ext != '.') s += '.';
    s += ext;
  }
  copy_bounded(path, MAXPATH, s.c_str(), s.size());
}

const char* dos_printer_path() {
  static std::string path;
  const char* env = std::getenv("MARU_PRN");
  path = env && *env ? std::string(env) : disk_path("PRN.TXT");
  return path.c_str();
}

char* dos_resolve_name(const char* name, char* out, int size) {
  const std::string disk = is_printer(name) ? std::string(dos_printer_path()) : disk_path(name);
  copy_bounded(out, size, disk.c_str(), disk.size());
  return out;
}

int16_t dos_open_read(const char* name) {
  if (is_printer(name)) return -1;  // the printer is write-only
  // Without waiting: a pipe of that name would hold the open until someone
  // writes to it. Only an ordinary file is kept, and it reads as usual.
  const int fd = ::open(disk_path(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (fd > INT16_MAX || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return static_cast<int16_t>(fd);
}

int32_t filelength(int16_t handle) {
  struct stat st;
  if (handle < 0 || ::fstat(handle, &st) != 0) return -1;
  return static_cast<int32_t>(std::min<off_t>(st.st_size, INT32_MAX));
}

FILE* dos_fdopen(int16_t handle, const char* mode) {
  if (handle < 0) return nullptr;
  return ::fdopen(handle, mode);
}

void dos_close(int16_t handle) {
  if (handle >= 0) ::close(handle);
}

FILE* open_disk_stream(const char* path, const char* mode) {
  int flags = std::strchr(mode, '+') ? O_RDWR : 0;
  if (mode[0] == 'w') flags |= (flags ? 0 : O_WRONLY) | O_CREAT | O_TRUNC;
  else if (mode[0] == 'a') flags |= (flags ? 0 : O_WRONLY) | O_CREAT | O_APPEND;
  else if (mode[0] != 'r') return nullptr;
  // A pipe nobody reads would hold the open for ever: without waiting it
  // fails at once instead, and a pipe with a reader works as usual.
  const int fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return nullptr;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* stream = ::fdopen(fd, mode);
  if (!stream) ::close(fd);
  return stream;
}

FILE* dos_fopen(const char* name, const char* mode) {
  if (is_printer(name)) {
    // A printer does not erase the pages it printed before: output appends.
    const bool reading = std::strchr(mode, 'r') && !std::strchr(mode, '+');
    if (reading) return nullptr;
    return open_disk_stream(dos_printer_path(), std::strchr(mode, 'b') ? "ab" : "a");
  }
  return open_disk_stream(disk_path(name).c_str(), mode);
}

namespace {
// Writes all size bytes to fd; false on any failure.
bool write_all(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Gives the file on fd the owner and group of old where we may (the
// superuser may); where we may not, it stays ours, or takes only the group.
void keep_owner(int fd, const struct stat& old) {
  if (old.st_uid == ::geteuid() && old.st_gid == ::getegid()) return;
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return;
  if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0) return;
}

// The folder a disk path lies in: "." for a bare name, "/" at the root.
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a rename in the folder of path last through a power cut.
void sync_folder_of(const std::string& path) {
  const std::string folder = folder_of(path);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Whether the write bit that applies to this process is set in st: the
// owner's for its owner, the group's for a member of its group, else the
// others'. The superuser gets no exemption, so a read-only file or folder
// is refused to every user alike.
bool write_bit_set(const struct stat& st) {
  if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) != 0;
  bool member = st.st_gid == ::getegid();
  gid_t groups[256];
  const int count = ::getgroups(256, groups);
  for (int i = 0; !member && i < count; ++i) member = groups[i] == st.st_gid;
  return (st.st_mode & (member ? S_IWGRP : S_IWOTH)) != 0;
}

// Whether the file at path (absent, or an ordinary file whose stat is
// given) may be replaced: the file's own write bit and that of the folder
// the replacement is made and renamed in, as well as what the system says.
bool may_replace(const std::string& path, const struct stat* file) {
  if (file && (::access(path.c_str(), W_OK) != 0 || !write_bit_set(*file))) return false;
  const std::string folder = folder_of(path);
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && ::access(folder.c_str(), W_OK) == 0 && write_bit_set(st);
}
}  // namespace

int dos_fclose(FILE* stream) {
  const bool closed = std::fclose(stream) == 0;
  return files_kept() && closed ? 0 : EOF;
}

bool dos_replace_file(const char* name, const char* temp_name, const void* bytes, size_t size) {
  if (is_printer(name)) return false;
  const std::string beside = temp_name ? disk_path(temp_name) : std::string();
  return replace_disk_file(disk_path(name).c_str(), temp_name ? beside.c_str() : nullptr, bytes, size);
}

bool replace_disk_file(const char* path, const char* beside_path, const void* bytes, size_t size) {
  std::string target = path;
  std::string beside = beside_path ? beside_path : target + ".$$$";
  struct stat st;
  bool replacing = false;
  if (::lstat(target.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      char* real = ::realpath(target.c_str(), nullptr);
      if (!real) return false;
      target = real;
      std::free(real);
      beside = target + ".$$$";
    }
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !may_replace(target, &st)) return false;
    replacing = true;
  } else if (!may_replace(target, nullptr)) {
    return false;
  }
  // A file or link already under the temporary name is what a killed save
  // left behind (or something planted): it goes, and the temporary file is
  // made new, so nothing but a fresh file of ours is ever written. Anything
  // else under that name (a folder, a pipe, a device) stops the save.
  struct stat old_temp;
  if (::lstat(beside.c_str(), &old_temp) == 0) {
    if (!(S_ISREG(old_temp.st_mode) || S_ISLNK(old_temp.st_mode)) || ::unlink(beside.c_str()) != 0) return false;
  }
  const int fd = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  if (replacing) {
    // The new file keeps the permission bits of the one it replaces, and
    // its owner and group where we may give them (else they are ours).
    keep_owner(fd, st);
    ok = ::fchmod(fd, st.st_mode & 0777) == 0;
  }
  ok = ok && write_all(fd, static_cast<const char*>(bytes), size);
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = std::rename(beside.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(beside.c_str());
    return false;
  }
  sync_folder_of(target);
  return files_kept();
}
