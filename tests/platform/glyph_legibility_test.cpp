// Every glyph the program draws stands apart from every other, in each
// style each adapter draws text in, and "=" keeps a blank row between its
// bars; md-glyphs writes the same as sheets for people to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "glyph_sheet.h"
#include "platform/graph.h"

namespace {

std::string shown(char c) { return c == ' ' ? std::string("space") : std::string(1, c); }

TEST(GlyphLegibility, EveryGlyphDiffersFromEveryOtherInTwoPixelsAtLeast) {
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

// The measure itself: one pixel apart is close, a shifted copy is not the
// same glyph.
TEST(GlyphLegibility, DistanceCountsThePixelsThatDiffer) {
  GlyphBitmap a, b;
  a.width = b.width = 3;
  a.height = b.height = 2;
  a.ink = {1, 0, 0, 1, 0, 0};
  b.ink = {1, 0, 0, 1, 0, 0};
  EXPECT_EQ(glyph_distance(a, b), 0);
  b.ink = {0, 1, 0, 0, 1, 0};
  EXPECT_EQ(glyph_distance(a, b), 4);
  b.width = 2;  // narrower: compared at the left
  b.ink = {1, 0, 1, 0};
  EXPECT_EQ(glyph_distance(a, b), 0);
  b.ink = {1, 0, 1, 1};
  EXPECT_EQ(glyph_distance(a, b), 1);
  EXPECT_FALSE(has_blank_row_between_strokes(a));
  GlyphBitmap bars;
  bars.width = 1;
  bars.height = 3;
  bars.ink = {1, 0, 1};
  EXPECT_TRUE(has_blank_row_between_strokes(bars));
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
