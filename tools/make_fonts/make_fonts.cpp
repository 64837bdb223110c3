// Builds the glyph tables of the small and triplex stroke fonts from two
// Hershey font files (.jhf), and the 200-line panel raster from its drawing,
// and writes them as a C++ source.
//
//   make_fonts simplex.jhf triplex.jhf panel_raster.txt out.cpp
//
// A .jhf glyph record is a 5-column glyph number, a 3-column vertex count and
// then that many pairs of characters, each an offset from 'R'; the first pair
// is the left and right margin, a pair " R" lifts the pen. Long records may
// be wrapped over several lines; the wrapping is undone by counting pairs.
// The first 95 records are the characters 32 to 126.
//
// The raster drawing (panel_raster.txt) holds, for every character 32 to
// 126, a line with the character alone ("space" for 32) and up to
// RASTER_ROWS rows of '.' and '#' at most RASTER_COLUMNS wide; a line
// "wide C" starts the form of C that the wide raster draws instead. Lines
// starting "# " are comments.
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

// Strokes given by their points; a glyph's margins stay as they are.
using Strokes = std::vector<std::vector<Point>>;
void redraw(Glyph& g, const Strokes& strokes) {
  g.points.clear();
  for (const std::vector<Point>& stroke : strokes) {
    if (!g.points.empty()) g.points.push_back({0, 0, true});
    g.points.insert(g.points.end(), stroke.begin(), stroke.end());
  }
}

// Glyphs of ours where the Hershey shapes lie too close to one another at
// the smallest sizes drawn: the bars of "=" a row apart at least, "c" open
// wider than "o" (and "a", "e", "s" below), "I" with serifs in the small font and wider serifs in the
// triplex, whose "l" has its foot on the right only (so that the two stay
// apart from each other and from "|"), and "`" a slanted stroke apart from
// the apostrophe.
void make_glyphs_distinct(std::vector<Glyph>& small, std::vector<Glyph>& triplex) {
  auto at = [](std::vector<Glyph>& font, char c) -> Glyph& { return font[c - STROKE_FIRST_CHAR]; };
  auto p = [](int x, int y) { return Point{x, y, false}; };
  redraw(at(small, '='), {{p(-9, -4), p(9, -4)}, {p(-9, 4), p(9, 4)}});
  redraw(at(small, 'I'), {{p(0, -12), p(0, 9)}, {p(-3, -12), p(3, -12)}, {p(-3, 9), p(3, 9)}});
  redraw(at(small, '`'), {{p(-2, -12), p(2, -7)}});
  redraw(at(small, 'c'), {{p(6, -4), p(3, -5), p(-1, -5), p(-3, -4), p(-5, -2), p(-6, 1), p(-6, 3), p(-5, 6),
                           p(-3, 8), p(-1, 9), p(3, 9), p(6, 8)}});
  // Where lower case stands five rows high, the round "a" reads as "o", and
  // the ends of "e" and "s" close them into "o" and "8": a two-storey "a",
  // and "e" and "s" with shorter ends.
  redraw(at(small, 'a'), {{p(-4, -5), p(2, -5), p(4, -4), p(5, -2), p(5, 9)},
                          {p(5, 2), p(-2, 2), p(-5, 3), p(-6, 5), p(-6, 6), p(-5, 8), p(-3, 9), p(1, 9), p(3, 8),
                           p(5, 6)}});
  redraw(at(small, 'e'), {{p(-6, 1), p(6, 1), p(6, -1), p(5, -3), p(4, -4), p(2, -5), p(-1, -5), p(-3, -4),
                           p(-5, -2), p(-6, 1), p(-6, 3), p(-5, 6), p(-3, 8), p(-1, 9), p(2, 9), p(5, 8)}});
  redraw(at(small, 's'), {{p(5, -4), p(2, -5), p(-1, -5), p(-4, -4), p(-5, -2), p(-4, 0), p(-2, 1), p(3, 2),
                           p(5, 3), p(6, 5), p(6, 6), p(5, 8), p(2, 9), p(-1, 9), p(-4, 8)}});
  // At the panel's sizes (capitals seven or eight rows high, lower case
  // five) and in the smallest message boxes: "l" with a flag and a foot, so
  // that it stands apart from "|", "!", "i" and "I"; "h" and "d" with a
  // flag and "q" with a foot, as their ascenders and descenders are only a
  // row or two; "0" slashed apart from "O"; "C" open wider than "O" and "G"
  // with a longer bar; the tail of "Q" longer; "t" with a longer foot than
  // the hook of "f"; "^" a caret, not an arrow that reads as "+"; "`" longer
  // than the apostrophe; "6" and "9" with straight tails, where a curled one
  // closes a second loop and reads as "8"; braces whose points stand out;
  // the hook of "a" clear of its bowl.
  redraw(at(small, 'l'), {{p(-1, -12), p(-1, 6), p(0, 8), p(3, 9)}});
  redraw(at(small, 'h'), {{p(-8, -12), p(-5, -12), p(-5, 9)},
                          {p(-5, -1), p(-2, -4), p(0, -5), p(3, -5), p(5, -4), p(6, -1), p(6, 9)}});
  redraw(at(small, 'd'), {{p(3, -12), p(6, -12), p(6, 9)},
                          {p(6, -2), p(4, -4), p(2, -5), p(-1, -5), p(-3, -4), p(-5, -2), p(-6, 1), p(-6, 3), p(-5, 6),
                           p(-3, 8), p(-1, 9), p(2, 9), p(4, 8), p(6, 6)}});
  redraw(at(small, 'q'), {{p(6, -5), p(6, 16), p(9, 16)},
                          {p(6, -2), p(4, -4), p(2, -5), p(-1, -5), p(-3, -4), p(-5, -2), p(-6, 1), p(-6, 3), p(-5, 6),
                           p(-3, 8), p(-1, 9), p(2, 9), p(4, 8), p(6, 6)}});
  redraw(at(small, '0'), {{p(-1, -12), p(-4, -11), p(-6, -8), p(-7, -3), p(-7, 0), p(-6, 5), p(-4, 8), p(-1, 9), p(1, 9),
                           p(4, 8), p(6, 5), p(7, 0), p(7, -3), p(6, -8), p(4, -11), p(1, -12), p(-1, -12)},
                          {p(5, -9), p(-5, 6)}});
  const std::vector<Point> c_arc = {p(7, -9), p(5, -11), p(3, -12), p(-1, -12), p(-3, -11), p(-5, -9), p(-6, -7),
                                    p(-7, -4), p(-7, 1), p(-6, 4), p(-5, 6), p(-3, 8), p(-1, 9), p(3, 9), p(5, 8)};
  redraw(at(small, 'C'), {c_arc});
  std::vector<Point> g_shape = c_arc;
  g_shape.insert(g_shape.end(), {p(7, 6), p(8, 4), p(8, 1)});
  redraw(at(small, 'G'), {g_shape, {p(3, 1), p(8, 1)}});
  redraw(at(small, 'Q'), {{p(-2, -12), p(-4, -11), p(-6, -9), p(-7, -7), p(-8, -4), p(-8, 1), p(-7, 4), p(-6, 6),
                           p(-4, 8), p(-2, 9), p(2, 9), p(4, 8), p(6, 6), p(7, 4), p(8, 1), p(8, -4), p(7, -7), p(6, -9),
                           p(4, -11), p(2, -12), p(-2, -12)},
                          {p(0, 3), p(9, 15)}});
  redraw(at(small, 't'), {{p(0, -12), p(0, 5), p(1, 8), p(3, 9), p(7, 9)}, {p(-3, -5), p(4, -5)}});
  redraw(at(small, '^'), {{p(-5, -5), p(0, -12), p(5, -5)}});
  redraw(at(small, '`'), {{p(-4, -12), p(4, -6)}});
  redraw(at(small, '\''), {{p(1, -12), p(1, -8), p(-1, -4)}});
  redraw(at(small, ','), {{p(0, 7), p(-1, 8), p(0, 9), p(1, 8), p(0, 7)}, {p(1, 8), p(1, 10), p(0, 13), p(-2, 16)}});
  redraw(at(small, '6'), {{p(5, -12), p(-1, -7), p(-4, -3), p(-6, 1), p(-6, 5), p(-4, 8), p(-1, 9), p(1, 9), p(4, 8),
                           p(6, 5), p(6, 3), p(4, 0), p(1, -1), p(-1, -1), p(-4, 0), p(-6, 2)}});
  redraw(at(small, '9'), {{p(6, -6), p(4, -3), p(1, -2), p(-1, -2), p(-4, -3), p(-6, -6), p(-6, -8), p(-4, -11),
                           p(-1, -12), p(1, -12), p(4, -11), p(6, -8), p(6, -6), p(4, -1), p(1, 4), p(-3, 9)}});
  redraw(at(small, '{'), {{p(4, -12), p(1, -11), p(0, -9), p(0, -1), p(-4, 2), p(0, 5), p(0, 13), p(1, 15), p(4, 16)}});
  redraw(at(small, '}'), {{p(-4, -12), p(-1, -11), p(0, -9), p(0, -1), p(4, 2), p(0, 5), p(0, 13), p(-1, 15), p(-4, 16)}});
  redraw(at(triplex, '='), {{p(-8, -6), p(9, -6), p(9, -5)}, {p(-8, -6), p(-8, -5), p(9, -5)},
                            {p(-8, 4), p(9, 4), p(9, 5)}, {p(-8, 4), p(-8, 5), p(9, 5)}});
  // The triplex "I" with serifs a unit wider, "l" with a short flag on top
  // and its foot on the right.
  const Strokes stems = {{p(-1, -12), p(-1, 9)}, {p(0, -11), p(0, 8)}, {p(1, -12), p(1, 9)}};
  Strokes capital_i = stems, small_l = stems;
  capital_i.insert(capital_i.end(), {{p(-5, -12), p(5, -12)}, {p(-5, 9), p(5, 9)}, {p(-3, -12), p(-1, -11)},
                                     {p(-2, -12), p(-1, -10)}, {p(2, -12), p(1, -10)}, {p(3, -12), p(1, -11)},
                                     {p(-1, 8), p(-3, 9)}, {p(-1, 7), p(-2, 9)}, {p(1, 7), p(2, 9)},
                                     {p(1, 8), p(3, 9)}});
  small_l.insert(small_l.end(), {{p(-3, -12), p(1, -12)}, {p(-2, -12), p(-1, -11)}, {p(-1, 9), p(4, 9)},
                                 {p(1, 7), p(2, 9)}, {p(1, 8), p(3, 9)}});
  redraw(at(triplex, 'I'), capital_i);
  redraw(at(triplex, 'l'), small_l);
  // The triplex comma's tail reaches further down, so that "," and ";"
  // stand apart from "." and ":" where the tail would be two pixels.
  const Strokes comma = {{p(2, 8), p(1, 9), p(0, 9), p(-1, 8), p(-1, 7), p(0, 6), p(1, 6), p(2, 7), p(2, 10), p(1, 13),
                          p(-2, 16)},
                         {p(0, 7), p(0, 8), p(1, 8), p(1, 7), p(0, 7)},
                         {p(1, 9), p(2, 10)},
                         {p(2, 8), p(1, 13)}};
  Strokes semicolon = {{p(0, -5), p(-1, -4), p(-1, -3), p(0, -2), p(1, -2), p(2, -3), p(2, -4), p(1, -5), p(0, -5)},
                       {p(0, -4), p(0, -3), p(1, -3), p(1, -4), p(0, -4)}};
  semicolon.insert(semicolon.end(), comma.begin(), comma.end());
  redraw(at(triplex, ','), comma);
  redraw(at(triplex, ';'), semicolon);
  redraw(at(triplex, '`'), {{p(-2, -12), p(2, -6)}, {p(-1, -12), p(3, -6)}, {p(-2, -11), p(2, -5)}});
}

struct RasterGlyph {
  bool present = false;
  int width = 0;
  uint8_t rows[RASTER_ROWS] = {};
};
struct Raster {
  RasterGlyph narrow[STROKE_CHAR_COUNT], wide[STROKE_CHAR_COUNT];
};

Raster read_raster(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) fail(file, "cannot open");
  Raster raster;
  RasterGlyph* glyph = nullptr;
  int rows = 0, line_number = 0;
  std::string line;
  auto where = [&] { return " at line " + std::to_string(line_number); };
  while (std::getline(in, line)) {
    ++line_number;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line.rfind("# ", 0) == 0) continue;
    const bool wide = line.rfind("wide ", 0) == 0;
    const std::string name = wide ? line.substr(5) : line;
    if (name.size() == 1 || name == "space") {
      const char c = name == "space" ? ' ' : name[0];
      if (c < ' ' || c > '~') fail(file, "not a printable character" + where());
      glyph = &(wide ? raster.wide : raster.narrow)[c - STROKE_FIRST_CHAR];
      if (glyph->present) fail(file, "a second drawing of '" + std::string(1, c) + "'" + where());
      glyph->present = true;
      rows = 0;
      continue;
    }
    if (!glyph) fail(file, "a row before the first character" + where());
    if (line.find_first_not_of(".#") != std::string::npos) fail(file, "a row of other than '.' and '#'" + where());
    if (static_cast<int>(line.size()) > RASTER_COLUMNS) fail(file, "a row too wide" + where());
    if (rows > 0 && static_cast<int>(line.size()) != glyph->width) fail(file, "rows of unequal width" + where());
    if (rows == RASTER_ROWS) fail(file, "more than " + std::to_string(RASTER_ROWS) + " rows" + where());
    glyph->width = static_cast<int>(line.size());
    for (size_t x = 0; x < line.size(); ++x)
      if (line[x] == '#') glyph->rows[rows] = static_cast<uint8_t>(glyph->rows[rows] | (0x80 >> x));
    ++rows;
  }
  for (int c = 0; c < STROKE_CHAR_COUNT; ++c) {
    if (!raster.narrow[c].present) fail(file, "no drawing of '" + std::string(1, char(c + STROKE_FIRST_CHAR)) + "'");
    if (!raster.wide[c].present) raster.wide[c] = raster.narrow[c];
  }
  return raster;
}

void write_raster(std::ostream& out, const char* name, const RasterGlyph* glyphs) {
  out << "const uint8_t " << name << "_rows[] = {\n";
  for (int c = 0; c < STROKE_CHAR_COUNT; ++c) {
    out << " ";
    for (int r = 0; r < RASTER_ROWS; ++r) out << " " << int(glyphs[c].rows[r]) << ",";
    out << "  // " << (c + STROKE_FIRST_CHAR == '\\' ? std::string("backslash") : std::string(1, char(c + STROKE_FIRST_CHAR)))
        << "\n";
  }
  out << "};\n\n";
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
  if (argc != 5) {
    std::fprintf(stderr, "usage: make_fonts simplex.jhf triplex.jhf panel_raster.txt out.cpp\n");
    return 2;
  }
  std::vector<Glyph> small = read_jhf(argv[1]);
  std::vector<Glyph> triplex = read_jhf(argv[2]);
  const Raster raster = read_raster(argv[3]);
  for (Glyph& g : small) fit_to_cell(g);
  for (Glyph& g : triplex) fit_to_cell(g);
  make_glyphs_distinct(small, triplex);

  std::ostringstream out;
  out << "// Generated by make_fonts from " << argv[1] << ", " << argv[2] << " and " << argv[3] << ".\n"
      << "#include \"platform/stroke_font.h\"\n\nnamespace {\n\n";
  write_font(out, "small", small);
  write_font(out, "triplex", triplex);
  write_raster(out, "narrow", raster.narrow);
  write_raster(out, "wide", raster.wide);
  out << "}  // namespace\n\n"
      << "const StrokeFontData small_stroke_font = {small_glyphs, small_points};\n"
      << "const StrokeFontData triplex_stroke_font = {triplex_glyphs, triplex_points};\n"
      << "const RasterFontData narrow_panel_raster = {narrow_rows};\n"
      << "const RasterFontData wide_panel_raster = {wide_rows};\n";

  const std::string tmp = std::string(argv[4]) + ".tmp";
  {
    std::ofstream file(tmp, std::ios::binary);
    file << out.str();
    if (!file) fail(tmp, "cannot write");
  }
  if (std::rename(tmp.c_str(), argv[4]) != 0) fail(argv[4], "cannot write");
  return 0;
}
