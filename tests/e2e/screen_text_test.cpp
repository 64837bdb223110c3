// The texts a player reads, taken from the screens of the real program:
// the two bars of "=" in the menu title stay apart, and the letters and
// digits that once merged ("New Game" read "Naw Goma", the labels 5, 6 and
// 8 alike, 50 and 60 alike, "delta1" and "deltai", u and v, "M" run into
// the "E" after it) differ from one another, on every adapter.
#include "e2e_support.h"
#include "glyph_sheet.h"

namespace {

// The side panel's text cell of a mode and the cell of the column labels
// (a smaller size on Hercules).
struct TextCells {
  const char* name;
  int cell, height;              // textwidth("H"), textheight("H")
  int label_cell, label_height;  // the same for the column labels
};
const TextCells CELLS[] = {
    {"CGA", 6, 5, 6, 5},   {"cgalo", 5, 5, 5, 5},  {"MCGA", 6, 5, 6, 5},     {"McgaLo", 5, 5, 5, 5},
    {"EGA", 6, 10, 6, 10}, {"herc", 7, 10, 5, 7},  {"PC3270", 7, 10, 7, 10}, {"ATT", 6, 11, 6, 11},
    {"vga", 6, 11, 6, 11},
};

// One character cell of a screen: its advance across, from the row below
// its top (the top row is never inked) to the last row its text bar covers;
// true where the text's colour stands (black in reversed text).
struct Cell {
  int width, height;
  std::vector<bool> ink;
  bool row_blank(int y) const {
    for (int x = 0; x < width; ++x)
      if (ink[static_cast<size_t>(y * width + x)]) return false;
    return true;
  }
};
Cell cell_at(const Picture& p, int x, int y, int width, int height, bool reversed = false) {
  Cell c{width, height + 1, {}};
  for (int yy = y + 1; yy < y + 1 + c.height; ++yy)
    for (int xx = x; xx < x + width; ++xx)
      c.ink.push_back(yy < p.height && xx < p.width && (p.at(xx, yy) == BLACK) == reversed);
  return c;
}
int differing(const Cell& a, const Cell& b) {
  int n = 0;
  for (size_t i = 0; i < a.ink.size(); ++i) n += a.ink[i] != b.ink[i];
  return n;
}
int ink_runs(const Cell& c) {
  int runs = 0;
  bool in_run = false;
  for (int y = 0; y < c.height; ++y) {
    const bool ink = !c.row_blank(y);
    runs += ink && !in_run;
    in_run = ink;
  }
  return runs;
}

// Two letters of the first screen's panel, as (row, column) cells, that
// once drew alike on some adapter.
struct LetterPair {
  int row_a, col_a, row_b, col_b;
  bool reversed;
  const char* what;
};
const LetterPair LETTER_PAIRS[] = {
    {11, 5, 14, 2, false, "a of Main, o of Continue"},
    {13, 6, 18, 4, false, "a of Game, d of Load"},
    {16, 1, 14, 2, false, "c of cHange, o of Continue"},
    {14, 3, 14, 7, false, "n and u of Continue"},
    {13, 2, 13, 6, false, "e and a of New Game"},
    {2, 2, 2, 4, true, "C and O of the reversed <CHO>"},
};

}  // namespace

TEST(ScreenText, MenuTitleLettersAndLabelsReadAsWritten) {
  for (const TextCells& t : CELLS) {
    SCOPED_TRACE(t.name);
    const Mode* m = nullptr;
    for (const Mode& mode : MODES)
      if (std::string(mode.name) == t.name) m = &mode;
    ASSERT_NE(m, nullptr);
    TempFolder f;
    const RunResult r = run_md(f.path(), {t.name}, "shot:menu.png q y");
    ASSERT_EQ(r.code, 0) << r.err;
    Picture p;
    ASSERT_TRUE(read_png(f.path() / "menu.png", p));

    const int line = (t.height / 2 + m->board_bottom() - 1) / 24;
    auto panel_cell = [&](int row, int col, bool reversed = false) {
      return cell_at(p, col * t.cell + m->panel_left() + 4, row * line - line / 2, t.cell, t.height, reversed);
    };
    // "== Main Menu ==" at row 11
    EXPECT_EQ(ink_runs(panel_cell(11, 1)), 2) << "the bars of = stand apart";
    EXPECT_EQ(ink_runs(panel_cell(11, 2)), 2);
    for (const LetterPair& l : LETTER_PAIRS)
      EXPECT_GE(differing(panel_cell(l.row_a, l.col_a, l.reversed), panel_cell(l.row_b, l.col_b, l.reversed)), 2)
          << l.what;

    // Row labels 1 .. 9, 0 left of the board (rows 0 .. 9), column labels
    // 10 .. 90 below it.
    auto row_label = [&](int row) {
      return cell_at(p, 10 - t.cell - 2, m->row_y(row) - t.height / 2, t.cell, t.height);
    };
    const Cell five = row_label(4), six = row_label(5), eight = row_label(7), zero = row_label(9);
    EXPECT_GE(differing(five, six), 2);
    EXPECT_GE(differing(five, eight), 2);
    EXPECT_GE(differing(six, eight), 2);
    EXPECT_GE(differing(zero, eight), 2);
    auto column_label = [&](int col) {
      return cell_at(p, m->column_x(col) - t.label_cell / 2, m->board_bottom(), t.label_cell, t.label_height);
    };
    EXPECT_GE(differing(column_label(4), column_label(5)), 2) << "50 and 60";
    EXPECT_GE(differing(column_label(5), column_label(7)), 2) << "60 and 80";
    EXPECT_GE(differing(column_label(4), column_label(7)), 2) << "50 and 80";
  }
}

// The names the load browser lists, on the 200-line adapters, whose panel
// text is drawn from the raster: "1" and "i" apart, u, v, U and V apart,
// and "M" leaves a blank column before the letter after it, in the names
// and in the reversed mask "*.GAM".
TEST(ScreenText, ListedNamesKeepTheirLettersApart) {
  const std::vector<std::string> names = {"a.gam", "delta1.gam", "deltai.gam", "GAME0001.GAM", "uvUV.gam"};
  for (const char* name : {"CGA", "cgalo", "MCGA", "McgaLo"}) {
    SCOPED_TRACE(name);
    const Mode* m = nullptr;
    for (const Mode& mode : MODES)
      if (std::string(mode.name) == name) m = &mode;
    ASSERT_NE(m, nullptr);
    const int cell = std::string(name) == "CGA" || std::string(name) == "MCGA" ? 6 : 5, height = 5;
    TempFolder f;
    for (const std::string& n : names) std::ofstream(f.path() / n) << "x";
    const RunResult r = run_md(f.path(), {name}, "l shot:mask.png Enter shot:list.png Esc q y");
    ASSERT_EQ(r.code, 0) << r.err;
    Picture mask, list;
    ASSERT_TRUE(read_png(f.path() / "mask.png", mask));
    ASSERT_TRUE(read_png(f.path() / "list.png", list));
    const int line = (height / 2 + m->board_bottom() - 1) / 24;
    auto glyph = [&](const Picture& p, int row, int col, bool reversed = false) {
      const Cell c = cell_at(p, col * cell + m->panel_left() + 4, row * line - line / 2, cell, height, reversed);
      GlyphBitmap g;
      g.width = c.width;
      g.height = c.height;
      for (bool ink : c.ink) g.ink.push_back(ink);
      return g;
    };
    // The list starts at row 13 in column 2, a.gam first.
    EXPECT_GE(glyph_distance(glyph(list, 14, 7), glyph(list, 15, 7)), GLYPH_MIN_DISTANCE) << "1 of delta1, i of deltai";
    const GlyphBitmap u = glyph(list, 17, 2), v = glyph(list, 17, 3), U = glyph(list, 17, 4), V = glyph(list, 17, 5);
    for (const auto& [a, b, what] : {std::tuple{&u, &v, "u v"}, std::tuple{&U, &V, "U V"}, std::tuple{&u, &U, "u U"},
                                     std::tuple{&v, &V, "v V"}})
      EXPECT_GE(glyph_distance(*a, *b), GLYPH_MIN_DISTANCE) << what;
    auto last_column_blank = [](const GlyphBitmap& g) {
      for (int y = 0; y < g.height; ++y)
        if (g.at(g.width - 1, y)) return false;
      return true;
    };
    EXPECT_TRUE(last_column_blank(glyph(list, 16, 4))) << "M of GAME0001";
    EXPECT_TRUE(last_column_blank(glyph(list, 16, 13))) << "M of .GAM";
    // The mask stands reversed at row 12 from column 6.
    EXPECT_TRUE(last_column_blank(glyph(mask, 12, 10, true))) << "M of *.GAM";
  }
}
