// md-kibo: converts game records between the game file (.gam), PGN, .gib
// and FEN (the final position), checking every move by the game's rules.
//
//   md-kibo [--game N] [--to FORMAT] IN OUT     OUT "-" with --to: standard output
//   md-kibo --list IN
//
// IN and OUT are the system's paths, byte for byte (the game's DOS names
// are not used here). Exit codes: 0 done, 1 a record that cannot be read or
// written (nothing is written then), 2 usage. Every fault ends with a
// message; no exception leaves main.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "engine/fen.h"
#include "kibo/gib.h"
#include "kibo/kibo_game.h"
#include "kibo/kibo_text.h"
#include "kibo/pgn.h"
#include "platform/dos.h"

#ifndef MARU_VERSION
#define MARU_VERSION "unknown"
#endif

namespace {
enum class Format { NONE, GAM, PGN, GIB, FEN };

// The most md-kibo reads of one file: far beyond any record (a game file
// holds at most about 100 KB), and what keeps an endless device or a
// mistaken file from taking the machine's memory.
constexpr size_t READ_LIMIT = size_t{64} << 20;
const char READ_LIMIT_TEXT[] = "64 MiB";

const char USAGE[] =
    "usage: md-kibo [--game N] [--to gam|pgn|gib|fen] IN OUT\n"
    "       md-kibo --list IN\n"
    "       md-kibo --help | --version\n";

const char KNOWN_EXTENSIONS[] = ".gam .pgn .gib .fen";

const char HELP[] =
    "\n"
    "Converts a janggi game record between the game file of Maru-do (.gam),\n"
    "PGN (.pgn), the Korean .gib format (.gib) and FEN (.fen: one position),\n"
    "checking every move by the game's rules.\n"
    "\n"
    "  IN OUT         the formats come from the extensions, in any case\n"
    "  --to FORMAT    OUT's format (gam, pgn, gib, fen); with OUT - the result\n"
    "                 goes to standard output\n"
    "  --game N       the game to convert of a file that holds several (1)\n"
    "  --list         one line per game of IN: its number, CHO's player,\n"
    "                 HAN's player and its number of moves, tab-separated\n"
    "  --help         this text;  --version  the version\n"
    "\n"
    "IN and OUT are paths as the system spells them. OUT is written beside\n"
    "itself and then put in its place, so a failed conversion leaves an old\n"
    "OUT as it was; an OUT that is IN under any name is refused. At most\n"
    "64 MiB of IN are read.\n"
    "\n"
    "Squares. PGN and FEN: files a..i from left to right and ranks 1..10\n"
    "from CHO's back row (CHO at the bottom): CHO's king starts on e2.\n"
    ".gib: two digits, the row counted from HAN's back row (1..9, 0 for\n"
    "CHO's back row), then the column 1..9 from file a: CHO's king is 95.\n"
    "CHO is White and upper case, HAN Black and lower case.\n"
    "\n"
    "A pass is written as the king to its own square (PGN Ke2, .gib 한수쉼);\n"
    "--, pass, @@@@, 0000 and the king to its own square are read as one.\n"
    "\n"
    "Not kept: comments ({...} and ; lines), variations ( ... ) and $n marks\n"
    "are read past and left out; only the tags and the main line's moves are\n"
    "converted. A game file's check mark that is not what its move does is\n"
    "corrected, with a warning.\n"
    "\n"
    "What a format cannot hold is written as far as it can, with a warning:\n"
    "moves played on after the end of a game (md's Continue after a win) are\n"
    "kept in a game file only, PGN, .gib and FEN get the game up to its end\n"
    "with its result; a .gib tag character EUC-KR lacks is written as its\n"
    "code (<U+1F600>). HAN to move with no move cannot go to .gam or .gib.\n"
    "\n"
    "Exit: 0 done; 1 a record that cannot be read or written (a message says\n"
    "why; nothing is written); 2 a usage fault.\n";

// One line on standard error; the text shows what cannot be seen, and a
// quote of enormous input is cut.
void say(const std::string& file, const std::string& what) {
  std::string text = escape_invisible(file + ": " + what);
  if (text.size() > 2000) text = text.substr(0, 2000) + "...";
  std::fprintf(stderr, "md-kibo: %s\n", text.c_str());
}

[[noreturn]] void fail(const std::string& file, const std::string& what) {
  say(file, what);
  std::exit(1);
}

int usage() {
  std::fputs(USAGE, stderr);
  return 2;
}

std::string reason(int error) { return std::strerror(error); }

Format format_named(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "gam") return Format::GAM;
  if (name == "pgn") return Format::PGN;
  if (name == "gib") return Format::GIB;
  if (name == "fen") return Format::FEN;
  return Format::NONE;
}

// The extension of the path's last component ("" for none).
std::string extension_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot + 1);
}

// The format of path by its extension; an unknown one is named with the
// known ones, and the usage follows.
Format format_of_path(const std::string& path, int& code) {
  const std::string ext = extension_of(path);
  const Format f = format_named(ext);
  if (f == Format::NONE) {
    say(path, (ext.empty() ? std::string("no extension") : "unknown extension \"." + ext + "\"") + " (known: " +
                  KNOWN_EXTENSIONS + ", in any case; or --to)");
    code = usage();
  }
  return f;
}

// IN's bytes, at most READ_LIMIT. A pipe is opened without waiting for a
// writer (without one it reads as empty); a folder, a missing or unreadable
// file gives the system's reason.
std::string read_input(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) fail(path, "cannot be read: " + reason(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0) fail(path, "cannot be read: " + reason(errno));
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  const std::string too_big = std::string("more than ") + READ_LIMIT_TEXT + ", the most md-kibo reads of a file";
  std::string bytes;
  if (S_ISREG(st.st_mode)) {
    if (static_cast<unsigned long long>(st.st_size) > READ_LIMIT) fail(path, too_big);
    bytes.reserve(static_cast<size_t>(st.st_size) + 1);
  }
  char chunk[65536];
  while (true) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(path, "cannot be read: " + reason(errno));
    if (n == 0) break;
    if (bytes.size() + static_cast<size_t>(n) > READ_LIMIT) fail(path, too_big);
    if (bytes.size() + static_cast<size_t>(n) > bytes.capacity())
      bytes.reserve(std::min(READ_LIMIT, std::max(bytes.capacity() * 2, bytes.size() + static_cast<size_t>(n))));
    bytes.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// Every game of IN, each checked, given to each with its number (from 1).
// The game file's corrections go to warnings.
void read_games(const std::string& path, const std::string& bytes, Format format,
                const std::function<void(size_t, KiboGame&)>& each, std::vector<std::string>* warnings) {
  size_t count = 0;
  auto counted = [&](KiboGame& game) { each(++count, game); };
  try {
    switch (format) {
      case Format::GAM: {
        KiboGame game = game_from_game_file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), warnings);
        counted(game);
        break;
      }
      case Format::PGN:
        read_pgn(bytes, counted);
        break;
      case Format::GIB:
        read_gib(bytes, counted);
        break;
      case Format::FEN: {
        KiboGame game;
        const size_t from = bom_length(bytes);
        std::string line = bytes.substr(from, bytes.find('\n', from) - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string wrong = read_playable_fen(line, game.start, game.first_side);
        if (!wrong.empty()) throw KiboError(wrong + ": " + line);
        game.closing = game.start;
        counted(game);
        break;
      }
      case Format::NONE:
        break;
    }
  } catch (const KiboError& e) {
    fail(path, e.what());
  }
}

// game in format; what the format leaves out adds a line to warnings.
std::string encode(const KiboGame& game, Format format, std::vector<std::string>& warnings) {
  if (format != Format::GAM) {
    const std::string left_out = after_end_left_out(game, format == Format::PGN   ? "PGN"
                                                         : format == Format::GIB ? ".gib"
                                                                                 : "FEN (the position at its end)");
    if (!left_out.empty()) warnings.push_back(left_out);
  }
  switch (format) {
    case Format::GAM: {
      if (game.moves.size() + game.after_end.size() > 32766)
        throw KiboError("more moves than a game file can hold (32,766)");
      const std::vector<uint8_t> bytes = game_file_of(game);
      return std::string(bytes.begin(), bytes.end());
    }
    case Format::PGN:
      return write_pgn(game);
    case Format::GIB:
      return write_gib(game, &warnings);
    case Format::FEN:
      return write_fen(game.closing, game.side_to_move_at_end()) + "\n";
    case Format::NONE:
      break;
  }
  return "";
}

// Standard output written and closed: a fault (a full disk, a closed pipe)
// is an error.
void finish_output() {
  const bool ok = std::fflush(stdout) == 0 && !std::ferror(stdout);
  const int error = errno;
  if (std::fclose(stdout) != 0 || !ok) fail("standard output", "cannot be written: " + reason(ok ? errno : error));
}

void put_output(const std::string& bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
    fail("standard output", "cannot be written: " + reason(errno));
}

// Refuses an OUT that is IN under another name (the same file: device and
// inode, through links too), or that is no ordinary file; nothing is
// touched then.
void check_out(const std::string& in, const std::string& out) {
  struct stat in_st, out_st;
  if (::stat(out.c_str(), &out_st) != 0) return;
  if (::stat(in.c_str(), &in_st) == 0 && in_st.st_dev == out_st.st_dev && in_st.st_ino == out_st.st_ino)
    fail(out, "is the same file as " + in + "; nothing is written");
  if (S_ISDIR(out_st.st_mode)) fail(out, "is a folder; nothing is written");
  if (!S_ISREG(out_st.st_mode)) fail(out, "is not an ordinary file (a pipe or a device); it is left alone");
}

// Why target could not be replaced, as far as the system tells: its folder
// missing, the file or its folder without write permission (for every
// user alike: the permission bits are asked, not only the system), or the
// error of the failed step.
std::string write_fault(const std::string& target, int error) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) return reason(errno);
  if ((st.st_mode & 0222) == 0 || ::access(folder.c_str(), W_OK) != 0) return "its folder: " + reason(EACCES);
  if (::stat(target.c_str(), &st) == 0 && ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0))
    return reason(EACCES);
  return reason(error ? error : EIO);
}

// Writes OUT whole or not at all: the bytes go to a new file beside it,
// reach the disk and then take its place. A link is followed (the file it
// names is replaced and the link stays). The file beside is one that does
// not exist yet, so no other file is ever changed.
void write_out(const std::string& in, const std::string& out, const std::string& bytes) {
  check_out(in, out);
  std::string target = out;
  struct stat st;
  if (::lstat(out.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* real = ::realpath(out.c_str(), nullptr);
    if (!real) fail(out, "cannot be written: " + reason(errno));
    target = real;
    std::free(real);
  }
  std::string beside = target + ".$$$";
  for (int n = 1; ::lstat(beside.c_str(), &st) == 0; ++n) {
    if (n > 100) fail(out, "cannot be written: no free name beside it for the new file");
    beside = target + "." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".$$$";
  }
  errno = 0;
  if (!replace_disk_file(target.c_str(), beside.c_str(), bytes.data(), bytes.size())) {
    const int error = errno;
    fail(out, "cannot be written: " + write_fault(target, error));
  }
}

int run(int argc, char** argv) {
  bool list = false;
  long game_number = 1;
  Format to = Format::NONE;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") {
      put_output(std::string(USAGE) + HELP);
      finish_output();
      return 0;
    }
    if (a == "--version") {
      put_output("md-kibo (Maru-do) " MARU_VERSION "\n");
      finish_output();
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--list") {
      list = true;
    } else if (a == "--game" && i + 1 < argc) {
      char* end = nullptr;
      game_number = std::strtol(argv[++i], &end, 10);
      if (!end || *end || game_number < 1) return usage();
    } else if (a == "--to" && i + 1 < argc) {
      to = format_named(argv[++i]);
      if (to == Format::NONE) return usage();
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return usage();
    } else {
      files.push_back(a);
    }
  }
  if (list ? files.size() != 1 : files.size() != 2) return usage();
  const std::string& in = files[0];
  int code = 0;
  const Format from = format_of_path(in, code);
  if (from == Format::NONE) return code;
  std::vector<std::string> warnings;

  if (list) {
    const std::string bytes = read_input(in);
    // Every game is checked before the first line is printed; the lines
    // then come from a second reading, so memory stays that of one game.
    read_games(in, bytes, from, [](size_t, KiboGame&) {}, &warnings);
    for (const std::string& w : warnings) say(in, "warning: " + w);
    read_games(in, bytes, from, [](size_t number, KiboGame& game) {
      const std::string* white = game.tag("White");
      const std::string* black = game.tag("Black");
      put_output(std::to_string(number) + "\t" + (white ? *white : "?") + "\t" + (black ? *black : "?") + "\t" +
                 std::to_string(game.moves.size() + game.after_end.size()) + "\n");
    }, nullptr);
    finish_output();
    return 0;
  }

  const std::string& out = files[1];
  if (out == "-" && to == Format::NONE) return usage();
  const Format format = to != Format::NONE ? to : format_of_path(out, code);
  if (format == Format::NONE) return code;
  if (out != "-") check_out(in, out);
  KiboGame chosen;
  size_t count = 0;
  {
    const std::string bytes = read_input(in);
    read_games(in, bytes, from, [&](size_t number, KiboGame& game) {
      count = number;
      if (number == static_cast<size_t>(game_number)) chosen = std::move(game);
    }, &warnings);
  }
  for (const std::string& w : warnings) say(in, "warning: " + w);
  if (static_cast<size_t>(game_number) > count)
    fail(in, "holds " + std::to_string(count) + (count == 1 ? " game" : " games") + ": there is no game " +
                 std::to_string(game_number));
  std::string bytes;
  std::vector<std::string> written_warnings;
  try {
    bytes = encode(chosen, format, written_warnings);
  } catch (const KiboError& e) {
    fail(in, "game " + std::to_string(game_number) + ": " + e.what());
  }
  for (const std::string& w : written_warnings)
    say(in, "warning: game " + std::to_string(game_number) + ": " + w);
  if (out == "-") {
    put_output(bytes);
    finish_output();
    return 0;
  }
  write_out(in, out, bytes);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("md-kibo: out of memory\n", stderr);
  } catch (const std::exception& e) {
    say("error", e.what());
  } catch (...) {
    std::fputs("md-kibo: an unexpected error\n", stderr);
  }
  return 1;
}
