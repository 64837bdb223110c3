// Every glyph the program draws stands apart from every other, in each
// style each adapter draws text in, closes no loop its shape lacks, leaves
// its neighbour a blank column, and "=" keeps a blank row between its bars;
// md-glyphs writes the same as sheets for people to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "glyph_sheet.h"
#include "platform/graph.h"

namespace {

std::string shown(char c) { return c == ' ' ? std::string("space") : std::string(1, c); }

TEST(GlyphLegibility, EveryGlyphDiffersFromEveryOtherInThreePixelsAtLeast) {
  ASSERT_EQ(GLYPH_MIN_DISTANCE, 3);
  for (const AdapterGlyphs& a : drawn_glyphs()) {
    ASSERT_TRUE(open_glyph_mode(a)) << a.adapter;
    for (const GlyphStyle& st : a.styles) {
      const std::vector<GlyphPair> close = close_glyph_pairs(st, GLYPH_MIN_DISTANCE);
      std::string list;
      for (const GlyphPair& p : close)
        list += "  " + shown(p.a) + " " + shown(p.b) + " (" + std::to_string(p.distance) + ")";
      EXPECT_TRUE(close.empty()) << a.adapter << ", " << st.use << ":" << list;
    }
  }
  closegraph();
}

// "9" whose tail meets its bowl reads as "8"; "M" inked in its cell's last
// column runs into the "E" after it.
TEST(GlyphLegibility, NoGlyphClosesALoopItsShapeLacksOrRunsIntoTheNext) {
  for (const AdapterGlyphs& a : drawn_glyphs()) {
    ASSERT_TRUE(open_glyph_mode(a)) << a.adapter;
    for (const GlyphStyle& st : a.styles) {
      std::string list;
      for (const GlyphFault& f : glyph_faults(st)) list += "  " + shown(f.c) + ": " + f.what;
      EXPECT_TRUE(list.empty()) << a.adapter << ", " << st.use << ":" << list;
    }
  }
  closegraph();
}

TEST(GlyphLegibility, EqualsSignKeepsABlankRowBetweenItsBars) {
  for (const AdapterGlyphs& a : drawn_glyphs()) {
    ASSERT_TRUE(open_glyph_mode(a)) << a.adapter;
    for (const GlyphStyle& st : a.styles) {
      if (st.characters.find('=') == std::string::npos) continue;
      settextstyle(st.font, HORIZ_DIR, st.size);
      EXPECT_TRUE(has_blank_row_between_strokes(glyph_bitmap('='))) << a.adapter << ", " << st.use;
      // and "-" is one bar
      EXPECT_FALSE(has_blank_row_between_strokes(glyph_bitmap('-'))) << a.adapter << ", " << st.use;
    }
  }
  closegraph();
}

// The measure itself: one pixel apart is close, a pixel moved to its
// neighbour counts once, a diagonal move twice; loops are the blank areas
// ink closes, but for a single pixel.
GlyphBitmap bitmap(int width, const std::vector<const char*>& rows) {
  GlyphBitmap g;
  g.width = width;
  g.height = static_cast<int>(rows.size());
  for (const char* r : rows)
    for (int x = 0; x < width; ++x) g.ink.push_back(r[x] == '#');
  return g;
}

TEST(GlyphLegibility, DistanceCountsThePixelsThatDiffer) {
  const GlyphBitmap a = bitmap(3, {"#..", "#.."});
  EXPECT_EQ(glyph_distance(a, a), 0);
  EXPECT_EQ(glyph_distance(a, bitmap(3, {"#..", "##."})), 1);
  EXPECT_EQ(glyph_distance(a, bitmap(3, {".#.", ".#."})), 2) << "a stroke one column aside";
  EXPECT_EQ(glyph_distance(a, bitmap(3, {"..#", "..#"})), 4);
  EXPECT_EQ(glyph_distance(bitmap(2, {"#.", ".."}), bitmap(2, {"..", ".#"})), 2) << "diagonal: no neighbour";
  // "1" with its flag a row above the flag of "i", and the gap under the dot
  EXPECT_EQ(glyph_distance(bitmap(4, {".#..", "##..", ".#..", ".#..", "###."}),
                           bitmap(4, {".#..", "....", "##..", ".#..", "###."})),
            2);
  EXPECT_EQ(glyph_distance(a, bitmap(2, {"#.", "#."})), 0) << "narrower: compared at the left";
  EXPECT_EQ(glyph_distance(a, bitmap(2, {"#.", "##"})), 1);
  EXPECT_FALSE(has_blank_row_between_strokes(a));
  EXPECT_TRUE(has_blank_row_between_strokes(bitmap(1, {"#", ".", "#"})));
}

TEST(GlyphLegibility, LoopsAreTheBlankAreasInkCloses) {
  EXPECT_EQ(glyph_loops(bitmap(4, {".##.", "#..#", "#..#", ".##."})), 1) << "closed by diagonal contacts";
  EXPECT_EQ(glyph_loops(bitmap(4, {".##.", "#..#", ".##.", "#..#", ".##."})), 2);
  EXPECT_EQ(glyph_loops(bitmap(4, {".##.", "#..#", "#...", ".##."})), 0) << "open at the right";
  EXPECT_EQ(glyph_loops(bitmap(3, {"###", "#.#", "###"})), 0) << "a single pixel is no loop";
  EXPECT_EQ(glyph_loops(bitmap(4, {"....", "...."})), 0);
}

TEST(GlyphSheet, WritesASheetPerAdapterNamed) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("maru_glyphs_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string tool = std::string(MARU_BIN_DIR) + "/md-glyphs";
  const int status = std::system(("'" + tool + "' '" + dir.string() + "' cgalo HERC >/dev/null").c_str());
  EXPECT_EQ(status, 0) << "no glyphs lie too close";
  EXPECT_TRUE(std::filesystem::exists(dir / "CGALO-glyphs.png"));
  EXPECT_TRUE(std::filesystem::exists(dir / "HERC-glyphs.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "VGA-glyphs.png"));
  EXPECT_NE(std::system(("'" + tool + "' '" + dir.string() + "' EGA64 2>/dev/null").c_str()), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
