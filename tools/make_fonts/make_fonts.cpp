// Builds the glyph tables of the small and triplex stroke fonts from two
// Hershey font files (.jhf) and writes them as a C++ source.
//
//   make_fonts simplex.jhf triplex.jhf out.cpp
//
// A .jhf glyph record is a 5-column glyph number, a 3-column vertex count and
// then that many pairs of characters, each an offset from 'R'; the first pair
// is the left and right margin, a pair " R" lifts the pen. Long records may
// be wrapped over several lines; the wrapping is undone by counting pairs.
// The first 95 records are the characters 32 to 126.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/stroke_font.h"

namespace {

struct Point { int x, y; bool pen_up; };
struct Glyph { int left, right; std::vector<Point> points; };

[[noreturn]] void fail(const std::string& file, const std::string& what) {
  std::fprintf(stderr, "make_fonts: %s: %s\n", file.c_str(), what.c_str());
  std::exit(1);
}

bool parse_field(const std::string& text, int* value) {
  bool digits = false;
  int v = 0;
  for (char c : text) {
    if (c == ' ' && !digits) continue;
    if (c < '0' || c > '9') return false;
    digits = true;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return digits;
}

std::vector<Glyph> read_jhf(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) fail(file, "cannot open");
  std::vector<Glyph> glyphs;
  std::string line, record;
  int pairs = -1;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (record.empty() && line.find_first_not_of(' ') == std::string::npos) continue;
    record += line;
    if (pairs < 0) {
      if (record.size() < 8) fail(file, "short record at line " + std::to_string(line_number));
      int number = 0;
      if (!parse_field(record.substr(0, 5), &number) || !parse_field(record.substr(5, 3), &pairs) ||
          pairs < 1)
        fail(file, "bad record header at line " + std::to_string(line_number));
    }
    if (record.size() < 8 + 2 * static_cast<size_t>(pairs)) continue;  // wrapped record
    const std::string data = record.substr(8, 2 * pairs);
    Glyph g;
    for (char c : data)
      if (c < ' ' || c > '~') fail(file, "bad character at line " + std::to_string(line_number));
    g.left = data[0] - 'R';
    g.right = data[1] - 'R';
    for (int i = 1; i < pairs; ++i) {
      const char a = data[2 * i], b = data[2 * i + 1];
      if (a == ' ' && b == 'R') {
        if (!g.points.empty() && !g.points.back().pen_up) g.points.push_back({0, 0, true});
        continue;
      }
      g.points.push_back({a - 'R', b - 'R', false});
    }
    while (!g.points.empty() && g.points.back().pen_up) g.points.pop_back();
    glyphs.push_back(g);
    record.clear();
    pairs = -1;
  }
  if (!record.empty()) fail(file, "last record is cut short");
  if (glyphs.size() < static_cast<size_t>(STROKE_CHAR_COUNT))
    fail(file, "fewer than 95 glyphs");
  glyphs.resize(STROKE_CHAR_COUNT);
  return glyphs;
}

// Squeezes a glyph taller than the cell into it (brackets, the dot of i and
// j) and widens its margins where ink would stand outside them.
void fit_to_cell(Glyph& g) {
  int ymin = 1000, ymax = -1000, xmin = 1000, xmax = -1000;
  for (const Point& p : g.points) {
    if (p.pen_up) continue;
    ymin = std::min(ymin, p.y); ymax = std::max(ymax, p.y);
    xmin = std::min(xmin, p.x); xmax = std::max(xmax, p.x);
  }
  if (xmin > xmax) return;  // no ink (the blank)
  const int top = ymin < STROKE_CELL_TOP ? STROKE_CELL_TOP : ymin;
  const int bottom = ymax > STROKE_CELL_BOTTOM ? STROKE_CELL_BOTTOM : ymax;
  if ((top != ymin || bottom != ymax) && ymax > ymin) {
    for (Point& p : g.points) {
      if (p.pen_up) continue;
      // Rounded to the nearest unit, ties away from the cell's centre.
      const int num = (p.y - ymin) * (bottom - top);
      const int den = ymax - ymin;
      p.y = top + (2 * num + den) / (2 * den);
    }
  }
  if (xmin < g.left) g.left = xmin;
  if (xmax > g.right) g.right = xmax;
}

void write_font(std::ostream& out, const char* name, const std::vector<Glyph>& glyphs) {
  out << "const int8_t " << name << "_points[] = {\n";
  size_t index = 0;
  std::vector<size_t> first;
  for (size_t c = 0; c < glyphs.size(); ++c) {
    first.push_back(index);
    out << "  // '" << (c + STROKE_FIRST_CHAR == '\\' ? std::string("backslash")
                                                     : std::string(1, char(c + STROKE_FIRST_CHAR)))
        << "'\n ";
    for (const Point& p : glyphs[c].points) {
      if (p.pen_up) out << " " << int(STROKE_PEN_UP) << ", 0,";
      else out << " " << p.x << ", " << p.y << ",";
      ++index;
    }
    out << "\n";
  }
  out << "  0, 0};\n\n";
  out << "const StrokeGlyph " << name << "_glyphs[] = {\n";
  for (size_t c = 0; c < glyphs.size(); ++c)
    out << "  {" << glyphs[c].left << ", " << glyphs[c].right << ", " << first[c] << ", "
        << glyphs[c].points.size() << "},\n";
  out << "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_fonts simplex.jhf triplex.jhf out.cpp\n");
    return 2;
  }
  std::vector<Glyph> small = read_jhf(argv[1]);
  std::vector<Glyph> triplex = read_jhf(argv[2]);
  for (Glyph& g : small) fit_to_cell(g);
  for (Glyph& g : triplex) fit_to_cell(g);

  std::ostringstream out;
  out << "// Generated by make_fonts from " << argv[1] << " and " << argv[2] << ".\n"
      << "#include \"platform/stroke_font.h\"\n\nnamespace {\n\n";
  write_font(out, "small", small);
  write_font(out, "triplex", triplex);
  out << "}  // namespace\n\n"
      << "const StrokeFontData small_stroke_font = {small_glyphs, small_points};\n"
      << "const StrokeFontData triplex_stroke_font = {triplex_glyphs, triplex_points};\n";

  const std::string tmp = std::string(argv[3]) + ".tmp";
  {
    std::ofstream file(tmp, std::ios::binary);
    file << out.str();
    if (!file) fail(tmp, "cannot write");
  }
  if (std::rename(tmp.c_str(), argv[3]) != 0) fail(argv[3], "cannot write");
  return 0;
}
