// md-keyfuzz: plays random key scripts through the real md, headless, to
// find crashes, sanitizer reports and hangs. Each run gets a folder of its
// own with a random MARU.INI (sound, damaged, junk or none) and random game
// files (sound, with nonsense moves, damaged or junk), now and then a pipe,
// a link to /dev/zero or a folder under a name it opens, a random adapter and
// calendar clock, and a script of a few hundred keys weighted towards the
// keys the screens use, with presses of the pointer among them (clicks,
// right clicks and the wheel, mostly on the board's points and the panel's
// rows). A run passes when md ends in time with 0 (quit), 3
// (the script used up) or 1 from the out-of-memory stop (a game of the
// computer against itself that filled its record), and wrote no sanitizer
// report. Run N uses seed
// FIRST + N, so one failing run is repeated with --seed SEED --runs 1.
//
//   md-keyfuzz --md build-asan/bin/md [--runs N] [--seed FIRST] [--keys K]
//              [--timeout SECONDS] [--jobs J] [--keep] [--adapter NAME]
//
// Failing folders are kept (their path is printed; run.sh in one repeats
// its run); --keep keeps them all.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/board.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  std::string md;
  long runs = 100;
  uint32_t seed = 1;
  int keys = 300;
  int timeout_s = 120;
  int jobs = 4;
  bool keep = false;
  std::string adapter;  // every run on this one (else a random one each)
};

using Rng = std::mt19937;

int pick(Rng& rng, int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }
bool chance(Rng& rng, int percent) { return pick(rng, 100) < percent; }

// ------------------------------------------------------------------ files

using Cells = std::array<uint8_t, 90>;  // column by column

Cells factory_cells() {
  Cells c{};
  for (int i = 0; i < 90; ++i) c[i] = static_cast<uint8_t>(factory_board.cells[i]);
  return c;
}

uint8_t random_piece(Rng& rng) {
  static const uint8_t CODES[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};
  return CODES[pick(rng, 14)];
}

// The factory position, a few pieces moved, taken away or added; now and
// then without a king, with extra kings or upside down.
Cells random_cells(Rng& rng) {
  Cells c = factory_cells();
  if (chance(rng, 20)) std::reverse(c.begin(), c.end());
  const int edits = pick(rng, 4) == 0 ? 0 : pick(rng, 30);
  for (int i = 0; i < edits; ++i) {
    const int at = pick(rng, 90);
    switch (pick(rng, 3)) {
      case 0: c[at] = 0; break;
      case 1: c[at] = random_piece(rng); break;
      default: std::swap(c[at], c[pick(rng, 90)]); break;
    }
  }
  if (chance(rng, 5))
    for (uint8_t& v : c) v = chance(rng, 70) ? 0 : random_piece(rng);
  return c;
}

std::string cells_text(const Cells& c) { return std::string(c.begin(), c.end()); }

// Flips bytes, cuts or lengthens the file.
std::string damaged(Rng& rng, std::string s) {
  const int flips = 1 + pick(rng, 4);
  for (int i = 0; i < flips && !s.empty(); ++i) s[pick(rng, static_cast<int>(s.size()))] = static_cast<char>(rng());
  if (chance(rng, 30) && !s.empty()) s.resize(pick(rng, static_cast<int>(s.size())));
  if (chance(rng, 20)) s += std::string(pick(rng, 40), static_cast<char>(rng()));
  return s;
}

std::string junk(Rng& rng) {
  std::string s(pick(rng, 400), '\0');
  for (char& ch : s) ch = static_cast<char>(rng());
  return s;
}

std::string setup_file(Rng& rng) {
  std::string s = "Maru-do V1.0 setup file.";
  if (chance(rng, 10)) s.resize(pick(rng, static_cast<int>(s.size())));  // a leading part is enough
  s += '\x1A';
  s += cells_text(random_cells(rng));
  const int limits[9] = {2, 255, 255, 1, 255, 255, 255, 8, 9};
  for (int limit : limits) s += static_cast<char>(chance(rng, 80) ? pick(rng, 2) : pick(rng, limit + 1));
  return s;
}

// A game file the reader accepts; its moves obey the format but not always
// the rules: pieces move anywhere, take their own side, the check mark and
// the capture flag may be wrong, the closing board need not follow.
std::string game_file(Rng& rng) {
  Cells start = random_cells(rng), board = start;
  std::string s = "Maru-do V1.0 game file.\r\n\x1A";
  s += cells_text(start);
  const int moves = pick(rng, 4) == 0 ? 0 : pick(rng, 120);
  s += static_cast<char>((moves + 1) & 0xFF);
  s += static_cast<char>((moves + 1) >> 8);
  for (int i = 0; i < moves; ++i) {
    int from = pick(rng, 90);
    for (int tries = 0; tries < 20 && board[from] == 0; ++tries) from = pick(rng, 90);
    int to = chance(rng, 5) ? from : pick(rng, 90);
    uint8_t captured = board[to];
    if (chance(rng, 10)) captured = chance(rng, 50) ? 0 : random_piece(rng);
    const uint8_t check = chance(rng, 10) ? 1 : 0;
    s += static_cast<char>((from / 10) * 16 + from % 10);
    s += static_cast<char>((to / 10) * 16 + to % 10);
    s += static_cast<char>(check * 16 + captured);
    if (from != to) {
      board[to] = board[from];
      board[from] = 0;
    }
  }
  s += cells_text(chance(rng, 80) ? board : random_cells(rng));
  return s;
}

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

void make_files(Rng& rng, const fs::path& folder) {
  switch (pick(rng, 10)) {
    case 0: break;  // none: created with the defaults
    case 1: write_file(folder / "MARU.INI", junk(rng)); break;
    case 2:
    case 3: write_file(folder / "MARU.INI", damaged(rng, setup_file(rng))); break;
    default: write_file(folder / (chance(rng, 20) ? "maru.ini" : "MARU.INI"), setup_file(rng)); break;
  }
  const int games = pick(rng, 5);
  for (int i = 0; i < games; ++i) {
    std::string name = "GAME" + std::to_string(i) + (chance(rng, 20) ? ".gam" : ".GAM");
    std::string bytes = game_file(rng);
    if (chance(rng, 25)) bytes = damaged(rng, bytes);
    if (chance(rng, 5)) bytes = junk(rng);
    write_file(folder / name, bytes);
  }
  // Now and then names the program may meet that are no ordinary files.
  std::error_code e;
  if (chance(rng, 10)) mkfifo((folder / "PIPE.GAM").c_str(), 0600);
  if (chance(rng, 10)) fs::create_symlink("/dev/zero", folder / "ZERO.GAM", e);
  if (chance(rng, 10)) fs::create_directory(folder / "FOLDER.GAM", e);
  if (chance(rng, 5)) mkfifo((folder / "MARU.$$$").c_str(), 0600);
  if (chance(rng, 5)) mkfifo((folder / "PRN.TXT").c_str(), 0600);
}

// ---------------------------------------------------------------- scripts

// Keys by weight: the main menu's letters and the other screens' letters,
// digits for squares and delays, the direction keys, Enter, Esc, F10, y/n.
const std::vector<std::pair<const char*, int>> KEY_WEIGHTS = {
    {"n", 6},     {"c", 5},     {"r", 4},     {"h", 5},     {"s", 5},      {"l", 5},    {"p", 5},     {"q", 4},
    {"y", 4},     {"N", 1},     {"Y", 1},     {"t", 4},     {"b", 4},      {"k", 3},    {"v", 3},     {"f", 3},
    {"e", 3},     {"m", 3},     {"i", 2},     {"d", 3},     {"o", 2},      {"a", 3},    {"x", 1},     {"z", 1},
    {"0", 3},     {"1", 3},     {"2", 3},     {"3", 3},     {"4", 3},      {"5", 3},    {"6", 3},     {"7", 3},
    {"8", 3},     {"9", 3},     {"Up", 6},    {"Down", 6},  {"Left", 5},   {"Right", 5}, {"Home", 3}, {"End", 3},
    {"PgUp", 3},  {"PgDn", 3},  {"Ins", 3},   {"Del", 3},   {"Enter", 12}, {"Space", 5}, {"Esc", 8},  {"F10", 5},
    {"Backspace", 2}, {"Tab", 1}, {"F1", 1},  {".", 2},     {"*", 2},      {"?", 1},    {":", 1},
};

// Any printable character but the path separators: a typed name never
// leaves the run's folder.
std::string random_printable(Rng& rng) {
  for (;;) {
    const char c = static_cast<char>(0x21 + pick(rng, 0x7F - 0x21));
    if (c != '/' && c != '\\' && c != '#') return std::string(1, c);
  }
}

// An adapter's mode as the pointer sees it: its size and its board squares.
struct Mode {
  int width, height, square_width, square_height;
  int column_x(int c) const { return square_width / 2 + 10 + c * square_width; }
  int row_y(int r) const { return square_height / 2 + 1 + r * square_height; }
  int panel_left() const { return column_x(8) + square_width / 2 + 7; }
  int line_height() const { return (row_y(9) + square_height / 2) / 24; }
};

const struct {
  const char* name;
  Mode mode;
} ADAPTERS[] = {
    {"", {640, 480, 57, 47}},      {"detect", {640, 480, 57, 47}}, {"CGA", {640, 200, 57, 19}},
    {"cgalo", {320, 200, 23, 19}}, {"MCGA", {640, 200, 57, 19}},   {"McgaLo", {320, 200, 23, 19}},
    {"EGA", {640, 350, 57, 34}},   {"herc", {720, 348, 64, 34}},   {"PC3270", {720, 350, 64, 34}},
    {"att", {640, 400, 57, 39}},   {"VGA", {640, 480, 57, 47}},    {"vga", {640, 480, 57, 47}},
};

// A pointer token inside the mode: mostly aimed at a board point or a text
// row of the side panel (a few pixels off, as a hand is), else anywhere.
std::string random_press(Rng& rng, const Mode& m) {
  static const char* const NAMES[] = {"click", "click", "click", "click", "click", "click",
                                      "rclick", "rclick", "wheelup", "wheeldown"};
  const char* name = NAMES[pick(rng, sizeof NAMES / sizeof NAMES[0])];
  int x, y;
  const int aim = pick(rng, 10);
  if (aim < 4) {
    x = m.column_x(pick(rng, 9)) + pick(rng, 9) - 4;
    y = m.row_y(pick(rng, 10)) + pick(rng, 7) - 3;
  } else if (aim < 8) {
    x = m.panel_left() + pick(rng, std::max(1, m.width - m.panel_left()));
    y = pick(rng, 24) * m.line_height() + pick(rng, std::max(1, m.line_height()));
  } else {
    x = pick(rng, m.width);
    y = pick(rng, m.height);
  }
  x = std::clamp(x, 0, m.width - 1);
  y = std::clamp(y, 0, m.height - 1);
  return std::string(name) + ":" + std::to_string(x) + "," + std::to_string(y);
}

std::string random_script(Rng& rng, int keys, const Mode& mode) {
  static int total = 0;
  static std::vector<int> cumulative;
  if (cumulative.empty())
    for (const auto& [name, weight] : KEY_WEIGHTS) cumulative.push_back(total += weight);
  std::string s;
  for (int i = 0; i < keys; ++i) {
    // Every key is timed, so it also reaches a computer playing itself,
    // which only tests for keys: mostly at once, now and then after a
    // pause of up to 3 s (an automatic replay or a game runs meanwhile).
    s += "sleep:" + std::to_string(chance(rng, 75) ? 0 : 1 + pick(rng, 3000)) + " ";
    if (chance(rng, 1)) s += "shot:s" + std::to_string(i) + ".png ";
    std::string key;
    if (chance(rng, 15)) {
      key = random_press(rng, mode);
    } else if (chance(rng, 4)) {
      key = random_printable(rng);
    } else {
      const int w = pick(rng, total);
      size_t k = 0;
      while (cumulative[k] <= w) ++k;
      key = KEY_WEIGHTS[k].first;
    }
    // "Quit to DOS ?" mostly answered n, so a script runs on.
    // So is a press (a right click, or a click on Quit, asks it too).
    const bool press = key.find(':') != std::string::npos && key.rfind("sleep:", 0) != 0;
    if (((key == "q" || key == "Esc") && chance(rng, 75)) || (press && chance(rng, 95))) key += " sleep:0 n";
    s += key + ((i % 10 == 9) ? "\n" : " ");
  }
  // The end: stop a game the computer plays against itself, then quit.
  for (int i = 0; i < 3; ++i) s += "\nsleep:500 t sleep:500 Esc sleep:500 q sleep:500 y";
  return s + "\n";
}


// ------------------------------------------------------------------- runs

struct Run {
  long index = 0;
  uint32_t seed = 0;
  std::string adapter;
  fs::path folder;
  pid_t pid = -1;
  std::chrono::steady_clock::time_point started;
  int keys = 0;
};

struct Tally {
  long quit = 0, script_ended = 0, failed = 0, timed_out = 0;
  std::map<int, long> other_codes;
};

Run start_run(const Options& o, long index) {
  Run r;
  r.index = index;
  r.seed = o.seed + static_cast<uint32_t>(index);
  Rng rng(r.seed);
  char name[] = "/tmp/md_keyfuzz_XXXXXX";
  if (!mkdtemp(name)) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  r.folder = name;
  make_files(rng, r.folder);
  const auto& adapter = ADAPTERS[pick(rng, sizeof ADAPTERS / sizeof ADAPTERS[0])];
  r.adapter = o.adapter.empty() ? adapter.name : o.adapter;
  const Mode* mode = &adapter.mode;
  for (const auto& a : ADAPTERS)
    if (r.adapter == a.name) mode = &a.mode;
  write_file(r.folder / "keys.txt", random_script(rng, o.keys, *mode));
  r.keys = o.keys;
  const std::string clock = std::to_string(946684800 + static_cast<int64_t>(rng() % 1000000000u));

  // The same run by hand: sh run.sh in the folder.
  write_file(r.folder / "run.sh", "MARU_VIDEO=headless MARU_KEYS=keys.txt MARU_CLOCK=" + clock + " exec '" + o.md +
                                      "'" + (r.adapter.empty() ? "" : " '" + r.adapter + "'") + "\n");
  r.started = std::chrono::steady_clock::now();
  r.pid = fork();
  if (r.pid < 0) {
    std::perror("fork");
    std::exit(2);
  }
  if (r.pid == 0) {
    if (chdir(r.folder.c_str()) != 0) _exit(126);
    const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int none = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || none < 0) _exit(126);
    dup2(none, 0);
    dup2(out, 1);
    dup2(err, 2);
    setenv("MARU_VIDEO", "headless", 1);
    setenv("MARU_KEYS", "keys.txt", 1);
    setenv("MARU_CLOCK", clock.c_str(), 1);
    unsetenv("MARU_PRN");
    unsetenv("MARU_SOUND_LOG");
    unsetenv("MARU_FINAL_SHOT");
    setenv("ASAN_OPTIONS", "abort_on_error=1:detect_leaks=1", 0);
    setenv("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1", 0);
    std::vector<char*> argv = {const_cast<char*>(o.md.c_str())};
    if (!r.adapter.empty()) argv.push_back(const_cast<char*>(r.adapter.c_str()));
    argv.push_back(nullptr);
    execv(o.md.c_str(), argv.data());
    _exit(127);
  }
  return r;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Judges a finished run; true when it passed.
bool judge(const Options& o, const Run& r, int status, bool timed_out, Tally& tally) {
  const std::string err = slurp(r.folder / "err.txt");
  const bool report = err.find("Sanitizer") != std::string::npos || err.find("runtime error") != std::string::npos;
  const bool exited = WIFEXITED(status);
  const int code = exited ? WEXITSTATUS(status) : -1;
  // A full record stops the game and goes back to the main menu, so every
  // run ends with a quit (0) or a used-up script (3); code 1 (lack of memory,
  // a start-up failure) is a failure here.
  bool ok = !timed_out && exited && (code == 0 || code == 3) && !report;
  if (timed_out) ++tally.timed_out;
  if (ok) (code == 0 ? tally.quit : tally.script_ended)++;
  else {
    ++tally.failed;
    if (!timed_out) ++tally.other_codes[exited ? code : 128 + WTERMSIG(status)];
  }
  if (!ok) {
    std::printf("FAIL seed %u adapter '%s': %s; kept in %s\n", r.seed, r.adapter.c_str(),
                timed_out ? "timed out" : exited ? ("exit code " + std::to_string(code)).c_str()
                                                 : ("signal " + std::to_string(WTERMSIG(status))).c_str(),
                r.folder.c_str());
    const size_t at = err.find_first_of("=R");
    if (report) std::printf("%s\n", err.substr(at == std::string::npos ? 0 : at, 1500).c_str());
    std::fflush(stdout);
  }
  if (ok && !o.keep) fs::remove_all(r.folder);
  return ok;
}

bool parse_options(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--md" && has_value) o.md = argv[++i];
    else if (a == "--runs" && has_value) o.runs = std::atol(argv[++i]);
    else if (a == "--seed" && has_value) o.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    else if (a == "--keys" && has_value) o.keys = std::atoi(argv[++i]);
    else if (a == "--timeout" && has_value) o.timeout_s = std::atoi(argv[++i]);
    else if (a == "--jobs" && has_value) o.jobs = std::atoi(argv[++i]);
    else if (a == "--keep") o.keep = true;
    else if (a == "--adapter" && has_value) o.adapter = argv[++i];
    else return false;
  }
  bool known = o.adapter.empty();
  for (const auto& a : ADAPTERS) known = known || o.adapter == a.name;
  return known && !o.md.empty() && o.runs > 0 && o.keys > 0 && o.timeout_s > 0 && o.jobs > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse_options(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: md-keyfuzz --md PATH [--runs N] [--seed FIRST] [--keys K] [--timeout SECONDS] "
                 "[--jobs J] [--keep] [--adapter NAME]\n");
    return 2;
  }
  o.md = fs::absolute(o.md).string();
  const auto began = std::chrono::steady_clock::now();
  Tally tally;
  std::vector<Run> running;
  long next = 0, done = 0;
  while (done < o.runs) {
    while (next < o.runs && static_cast<int>(running.size()) < o.jobs) running.push_back(start_run(o, next++));
    bool reaped = false;
    for (size_t i = 0; i < running.size(); ++i) {
      Run& r = running[i];
      int status = 0;
      const pid_t got = waitpid(r.pid, &status, WNOHANG);
      bool timed_out = false;
      if (got == 0) {
        if (std::chrono::steady_clock::now() - r.started < std::chrono::seconds(o.timeout_s)) continue;
        kill(r.pid, SIGKILL);
        waitpid(r.pid, &status, 0);
        timed_out = true;
      }
      judge(o, r, status, timed_out, tally);
      running.erase(running.begin() + static_cast<long>(i));
      --i;
      ++done;
      reaped = true;
    }
    if (!reaped) {
      const timespec pause = {0, 5 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf(
      "%ld runs of %d keys (seeds %u..%u) in %.1f s: %ld quit, %ld used up the script, %ld failed", o.runs,
      o.keys, o.seed, o.seed + static_cast<uint32_t>(o.runs - 1), seconds, tally.quit, tally.script_ended,
      tally.failed);
  if (tally.timed_out) std::printf(" (%ld timed out)", tally.timed_out);
  for (const auto& [code, n] : tally.other_codes) std::printf(" [code %d: %ld]", code, n);
  std::printf("\n");
  return tally.failed == 0 ? 0 : 1;
}
