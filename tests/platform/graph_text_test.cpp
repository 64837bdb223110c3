// Text: textwidth and textheight bound what outtextxy draws, in every mode
// and every style the program uses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graph_fixture.h"
#include "platform/graph.h"

namespace {

// ASSERT_EQ returns only from this helper, so after a mode that fails to open the calling test
// still goes on.
void open_mode(int16_t driver, int16_t mode) { ASSERT_EQ(open_graph_mode(driver, mode), grOk); }

struct Mode { int16_t driver, mode; };
// The modes differ in size and number of colours, so a text measure that fits only one screen
// shows up.
const Mode MODES[] = {{CGA, CGAHI}, {CGA, CGAC2}, {MCGA, MCGAHI}, {EGA, EGAHI}, {VGA, VGAHI},
                      {HERCMONO, HERCMONOHI}, {PC3270, PC3270HI}, {ATT400, ATT400HI}};
struct Style { int16_t font, size; };
const Style STYLES[] = {{SMALL_FONT, 0}, {SMALL_FONT, 2}, {TRIPLEX_FONT, 2}, {TRIPLEX_FONT, 3},
                        {DEFAULT_FONT, 1}, {SMALL_FONT, 5}, {TRIPLEX_FONT, 1}};

// Nine phrases, the 95 characters from 32 to 126 each alone, and one string of all 95: 105 strings
// in all.
std::vector<std::string> samples() {
  std::vector<std::string> s = {"H", "Hh", "Quit to DOS ?", "Overwrite ? (Y/N)", "gjpqy_|{}[]()$@",
                                "     - - : - - ", "== Change Set ==", " [ESC,ENT] QUIT", "WWWWMMMMmmmm"};
  std::string all;
  for (int c = 32; c < 127; ++c) {
    s.push_back(std::string(1, char(c)));
    all += char(c);
  }
  s.push_back(all);
  return s;
}

// The bounding box of the pixels that are not 0 (empty when none).
struct Box { int l = 1 << 30, t = 1 << 30, r = -1, b = -1; };
// Scans the whole screen, so a caller must clear old ink first or the box covers both. Without ink
// r and b stay -1, which the tests use as the sign of an empty box.
Box ink_box() {
  const GraphFrame& f = graph_frame();
  // memcmp reads f.width bytes from here, so a mode wider than 1024 pixels would need a longer
  // row.
  static const std::vector<uint8_t> blank(1024, 0);
  Box box;
  for (int y = 0; y < f.height; ++y) {
    if (std::memcmp(f.pixels + y * f.width, blank.data(), f.width) == 0) continue;  // quick skip
    for (int x = 0; x < f.width; ++x)
      if (f.pixels[y * f.width + x]) {
        box.l = std::min(box.l, x); box.r = std::max(box.r, x);
        box.t = std::min(box.t, y); box.b = std::max(box.b, y);
      }
  }
  return box;
}

TEST(GraphText, OuttextxyDrawsOnlyInsideTextwidthByTextheightBelowTheTopRow) {
  for (const Mode& m : MODES) {
    open_mode(m.driver, m.mode);
    for (const Style& st : STYLES) {
      // The measures depend on the current font and size, so the style is set before any of them
      // is taken.
      settextstyle(st.font, HORIZ_DIR, st.size);
      ASSERT_EQ(graphresult(), grOk);
      const int16_t th = textheight("H");
      // The side-panel text of the 200-line screens reaches two rows
      // lower, as far as every text bar does.
      const int below = getmaxy() < 200 && st.font != TRIPLEX_FONT && st.size == 0 ? 2 : 0;
      for (const std::string& s : samples()) {
        SCOPED_TRACE(testing::Message() << "driver " << m.driver << " mode " << m.mode << " font "
                                        << st.font << " size " << st.size << " '" << s << "'");
        EXPECT_EQ(textheight(s.c_str()), th);
        const int16_t tw = textwidth(s.c_str());
        // A text that reaches the right edge would be clipped and prove nothing about its width.
        // With getmaxx() at 639, widths up to 629 are drawn and end at column 631 at the latest.
        if (tw > getmaxx() - 10) continue;
        cleardevice();
        setcolor(15);
        outtextxy(3, 2, s.c_str());
        const Box box = ink_box();
        if (s == " ") {
          EXPECT_EQ(box.r, -1) << "a blank draws nothing";
        }
        if (box.r < 0) continue;
        EXPECT_GE(box.l, 3);
        // The text starts at column 3, so a width of 8 allows columns 3 to 10.
        EXPECT_LE(box.r, 3 + tw - 1);
        EXPECT_GE(box.t, 2 + 1);  // the top row of the cell stays blank
        // A height of 10 from row 2 allows ink down to row 11, or row 13 where below is 2.
        EXPECT_LE(box.b, 2 + th - 1 + below);
      }
      // Widths add up character by character.
      EXPECT_EQ(textwidth("Quit to DOS ?"), textwidth("Quit to") + textwidth(" DOS ?"));
      cleardevice();
      outtextxy(3, 2, "H");
      const Box h = ink_box();
      // An empty box gives a large negative height here, so an H that draws nothing fails too.
      EXPECT_GE(h.b - h.t + 1, 3) << "an H has height";
    }
  }
}

TEST(GraphText, CapitalsStartBelowTheTopRowAndDescendersReachTheLastRow) {
  // The side panel's bars start one row below the text's top, so no ink may
  // stand in that row; the cell's last row is there for the descenders.
  for (const Mode& m : {Mode{VGA, VGAHI}, Mode{EGA, EGAHI}, Mode{HERCMONO, HERCMONOHI}}) {
    open_mode(m.driver, m.mode);
    for (const Style& st : {Style{SMALL_FONT, 0}, Style{TRIPLEX_FONT, 3}}) {
      settextstyle(st.font, HORIZ_DIR, st.size);
      outtextxy(10, 10, "H");
      const Box h = ink_box();
      EXPECT_EQ(h.t, 11);
      // Clears the H, or its ink would count in the box of the g.
      cleardevice();
      outtextxy(10, 10, "g");
      const Box g = ink_box();
      EXPECT_GT(g.b, h.b);
      EXPECT_EQ(g.b, 10 + textheight("g") - 1);
      // The next style draws its H without clearing first and relies on this.
      cleardevice();
    }
  }
}

TEST(GraphText, SmallFontSetsEveryCharacterInOneCellWidth) {
  for (const Mode& m : MODES) {
    open_mode(m.driver, m.mode);
    for (int16_t size : {0, 2}) {
      settextstyle(SMALL_FONT, HORIZ_DIR, size);
      const int16_t cell = textwidth("H");
      for (const char* s : {"i", "W", "m", " ", "=", ".", "@"}) EXPECT_EQ(textwidth(s), cell) << s;
      EXPECT_EQ(textwidth("COMPUTER"), 8 * cell);
    }
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, 3);  // the triplex is proportional
    EXPECT_LT(textwidth("i"), textwidth("W"));
  }
}

TEST(GraphText, TextUsesTheDrawingColourAndAlwaysCopies) {
  open_mode(EGA, EGAHI);
  settextstyle(TRIPLEX_FONT, HORIZ_DIR, 2);
  setcolor(10);
  // If text followed this mode, the second drawing would cancel the first (10 ^ 10 is 0) and no
  // pixel would be lit.
  setwritemode(XOR_PUT);
  outtextxy(50, 50, "Quit");
  outtextxy(50, 50, "Quit");  // drawn twice in copy mode: still there
  setwritemode(COPY_PUT);
  const GraphFrame& f = graph_frame();
  int lit = 0;
  for (int i = 0; i < f.width * f.height; ++i) {
    if (f.pixels[i]) {
      ASSERT_EQ(f.pixels[i], 10);
      ++lit;
    }
  }
  // The loop above also passes on an empty screen; this count rules that out.
  EXPECT_GT(lit, 20);
  open_mode(CGA, CGAHI);  // colour 15 is masked to 1
  setcolor(15);
  outtextxy(0, 0, "H");
  const Box box = ink_box();
  // An empty box has no corner to read, so the test stops here.
  ASSERT_GE(box.r, 0);
  // The corner of the box is itself inked, because the left stem of an H reaches its top row.
  EXPECT_EQ(getpixel(int16_t(box.l), int16_t(box.t)), 1);
}

TEST(GraphText, TextClipsAtTheScreenEdges) {
  open_mode(CGA, CGAHI);
  settextstyle(TRIPLEX_FONT, HORIZ_DIR, 3);
  // Nothing is expected of these calls but that they return: at the ends of the int16_t range, a
  // position plus a text width no longer fits in 16 bits.
  for (int16_t x : {int16_t(INT16_MIN), int16_t(-30), int16_t(600), int16_t(INT16_MAX)})
    for (int16_t y : {int16_t(INT16_MIN), int16_t(-5), int16_t(195), int16_t(INT16_MAX)})
      outtextxy(x, y, "Not enough memory !");
  // At 7 pixels or more for each W this is at least 35000 wide, past INT16_MAX (32767).
  std::string long_text(5000, 'W');
  outtextxy(0, 0, long_text.c_str());
  EXPECT_EQ(textwidth(long_text.c_str()), INT16_MAX);  // saturates
}

TEST(GraphText, UnknownOrUnregisteredFontsFallBackToTheDefault) {
  open_mode(VGA, VGAHI);
  settextstyle(SMALL_FONT, HORIZ_DIR, 1);
  const int16_t w = textwidth("HHH");
  settextstyle(77, HORIZ_DIR, 1);
  EXPECT_EQ(graphresult(), grInvalidFont);
  EXPECT_EQ(textwidth("HHH"), w);  // the default font maps to the small one
}

TEST(GraphText, LargerSizesAreLarger) {
  open_mode(VGA, VGAHI);
  for (int16_t font : {SMALL_FONT, TRIPLEX_FONT}) {
    int16_t last_w = 0, last_h = 0;
    for (int16_t size = 1; size <= 10; ++size) {
      settextstyle(font, HORIZ_DIR, size);
      // The width may stay the same from one size to the next, but the height must grow each time.
      EXPECT_GE(textwidth("Game End !"), last_w);
      EXPECT_GT(textheight("H"), last_h);
      last_w = textwidth("Game End !");
      last_h = textheight("H");
    }
  }
}

}  // namespace
