// Running the real md binary through the headless backend for the
// end-to-end tests: a fresh folder per test, the key script, the exit code
// and output, and the PNG screens with each adapter mode's geometry.
#pragma once
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

inline const std::string BIN = MARU_BIN_DIR;
inline const std::string USAGE = "usage  MD [CGA | CGALO | MCGA | MCGALO | EGA | HERC | PC3270 | ATT | VGA]\n";
// The banner of md run from its build folder: the build's manual page and
// the source's README.
inline const std::string BANNER = "Maru-do " MARU_VERSION " -- thanks for playing. The manual: man -l " +
                                  fs::path(BIN).parent_path().string() + "/dist/md.6, and " + MARU_SOURCE_DIR +
                                  "/README.md.\n";

// A file that can't be opened gives an empty string, the same as an empty file; binary mode keeps
// every byte as stored.
inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct RunResult {
  int code = -1;
  std::string out, err;
};

// A fresh folder per test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/md_e2e_XXXXXX";
    path_ = mkdtemp(name);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Makes one shell word of any text: only the quote itself needs care, closed, escaped and
// reopened, so it's becomes 'it'\''s'.
inline std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// env: more VAR=value words put before the program.
inline RunResult run_md(const fs::path& folder, const std::vector<std::string>& args, const std::string& keys,
                 const std::string& program = BIN + "/md", const std::string& env = "") {
  // The temporary stream closes at the end of this statement, so the keys are on disk before the
  // shell starts.
  std::ofstream(folder / "keys.txt") << keys << "\n";
  // The cd comes first because the file names after it are relative. env stays unquoted so that
  // the shell splits it into separate assignments.
  std::string command = "cd " + quoted(folder.string()) +
                        " && MARU_VIDEO=headless MARU_KEYS=keys.txt MARU_FINAL_SHOT=final.png " + env + " " +
                        quoted(program);
  for (const std::string& a : args) {
    command += ' ';
    command += quoted(a);
  }
  command += " >out.txt 2>err.txt";
  RunResult r;
  const int status = std::system(command.c_str());
  // The status is the shell's, which passes on the exit code of its last command; -1 means the
  // shell itself did not exit normally.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(folder / "out.txt");
  r.err = slurp(folder / "err.txt");
  return r;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // Gives 0xRRGGBB from rows stored top to bottom without padding: at width 640, (2, 1) starts at
  // byte (640 + 2) * 3 = 1926. The point must lie inside the picture, as nothing checks it.
  uint32_t at(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
  }
  // All four edges are included: x from 540 to 629 on one row covers 90 pixels.
  int count(int left, int top, int right, int bottom, uint32_t colour) const {
    int n = 0;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) n += at(x, y) == colour;
    return n;
  }
};

inline bool read_png(const fs::path& path, Picture& pic) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it.
  image.format = PNG_FORMAT_RGB;
  pic.width = static_cast<int>(image.width);
  pic.height = static_cast<int>(image.height);
  pic.rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows, as Picture::at expects.
  const bool ok = png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// Geometry of a layout class, as the first screen lays it out.
struct Mode {
  const char* name;
  int width, height;
  int square_width, square_height;
  bool sixteen_colours;
  // Centre of a column; the halves round down. With 57-pixel squares column 0 is at 28 + 10 = 38
  // and column 8 at 494, which puts panel_left at 529.
  int column_x(int c) const { return square_width / 2 + 10 + c * square_width; }
  int row_y(int r) const { return square_height / 2 + 1 + r * square_height; }
  int panel_left() const { return column_x(8) + square_width / 2 + 7; }
  int board_bottom() const { return row_y(9) + square_height / 2 + 1; }
};

// Tests also pick entries by index (MODES[9] is vga), so the order matters.
inline const Mode MODES[] = {
    {"detect", 640, 480, 57, 47, true}, {"CGA", 640, 200, 57, 19, false},   {"cgalo", 320, 200, 23, 19, false},
    {"MCGA", 640, 200, 57, 19, false},  {"McgaLo", 320, 200, 23, 19, false}, {"EGA", 640, 350, 57, 34, true},
    {"herc", 720, 348, 64, 34, false},  {"PC3270", 720, 350, 64, 34, false}, {"ATT", 640, 400, 57, 39, false},
    {"vga", 640, 480, 57, 47, true},
};
inline constexpr uint32_t WHITE = 0xFFFFFF, BLACK = 0;

// GoogleTest finds this by argument-dependent lookup and prints the mode's name instead of its raw
// bytes.
inline void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

// A board as the setup and game files hold it: 90 cells column by column
// (col * 10 + row); and the factory start position in that form.
using Cells = std::array<uint8_t, 90>;

inline Cells factory() {
  const int rows[10][9] = {
      {6, 4, 3, 2, 0, 2, 4, 3, 6},      {0, 0, 0, 0, 7, 0, 0, 0, 0},      {0, 5, 0, 0, 0, 0, 0, 5, 0},
      {1, 0, 1, 0, 1, 0, 1, 0, 1},      {0, 0, 0, 0, 0, 0, 0, 0, 0},      {0, 0, 0, 0, 0, 0, 0, 0, 0},
      {9, 0, 9, 0, 9, 0, 9, 0, 9},      {0, 13, 0, 0, 0, 0, 0, 13, 0},    {0, 0, 0, 0, 15, 0, 0, 0, 0},
      {14, 12, 11, 10, 0, 10, 12, 11, 14},
  };
  // The table above reads row by row, so it is turned here: rows[3][2] lands in b[23]. 0 is an
  // empty point, and one side's codes are the other's plus 8.
  Cells b{};
  for (int c = 0; c < 9; ++c)
    for (int r = 0; r < 10; ++r) b[c * 10 + r] = static_cast<uint8_t>(rows[r][c]);
  return b;
}
