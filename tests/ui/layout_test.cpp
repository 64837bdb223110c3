// Geometry of the layout classes and show_text's colour letters.
#include <string>

#include "screen_fixture.h"

using screen_test::count_colour;
using screen_test::pixel;

namespace {
// Pins down the screen geometry and the drawing helpers that rely on it. The first tests compare
// layout fields with worked numbers and with formulas over the font metrics. The later ones fill
// the screen with PAPER, call show_text, clear_panel or draw_side_panel, and read single pixels: a
// pixel still in PAPER was not touched, while 0 and 15 are the black and white of bars, letters
// and frames. The layout and the move record are shared state, so each test opens its adapter
// before it measures or draws anything.
constexpr int16_t PAPER = 3;  // a colour neither the text nor its bars use

// Both corners are inclusive, so getmaxx and getmaxy reach the last pixel. The solid PAPER fill
// style stays set afterwards.
void fill_screen(int16_t colour) {
  setfillstyle(SOLID_FILL, colour);
  bar(0, 0, getmaxx(), getmaxy());
}
}  // namespace

class LayoutTest : public ScreenTest {};

// The last row lies at 18 + 34 * 9 = 324, and the board ends 18 below it at 342, the same margin
// as above the first row.
TEST_F(LayoutTest, EgaWorkedExample) {
  open("EGA");
  for (int16_t col = 0; col < 9; ++col) EXPECT_EQ(column_x(col), 38 + 57 * col);
  for (int16_t row = 0; row < 10; ++row) EXPECT_EQ(row_y(row), 18 + 34 * row);
  EXPECT_EQ(column_x(8), 494);
  EXPECT_EQ(row_y(9), 324);
  EXPECT_EQ(layout.panel_left, 529);
  EXPECT_EQ(layout.board_bottom, 342);
  EXPECT_EQ(layout.panel_right, 639);
  EXPECT_EQ(layout.panel_top, 0);
  EXPECT_EQ(layout.board_colour, 6);
}

// Taller squares than on EGA: 24 + 47 * 9 = 447, and 24 more gives the bottom edge 471. Both
// screens are 640 wide, so panel_left is 529 in both.
TEST_F(LayoutTest, VgaWorkedExample) {
  open("VGA");
  for (int16_t row = 0; row < 10; ++row) EXPECT_EQ(row_y(row), 24 + 47 * row);
  EXPECT_EQ(row_y(9), 447);
  EXPECT_EQ(layout.board_bottom, 471);
  EXPECT_EQ(layout.panel_left, 529);
}

TEST_F(LayoutTest, DerivedFieldsFollowTheFontMetrics) {
  struct Case {
    const char* adapter;
    int16_t square_width, square_height, board_colour, max_x;
  };
  // Square width goes with the screen's width: 57 at 640 pixels, 64 at 720 and 23 at 320. Square
  // height differs even between adapters of equal width.
  for (const Case& c : {Case{"CGA", 57, 19, 15, 639}, Case{"CGALO", 23, 19, 6, 319}, Case{"EGA", 57, 34, 6, 639},
                        Case{"HERC", 64, 34, 15, 719}, Case{"PC3270", 64, 34, 15, 719}, Case{"ATT", 57, 39, 15, 639},
                        Case{"VGA", 57, 47, 6, 639}}) {
    SCOPED_TRACE(c.adapter);
    open(c.adapter);
    // Read anew after each open, because the expected values below are formulas over this
    // adapter's letter size.
    const int16_t w = textwidth("H"), h = textheight("H");
    EXPECT_EQ(layout.square_width, c.square_width);
    EXPECT_EQ(layout.square_height, c.square_height);
    EXPECT_EQ(layout.board_colour, c.board_colour);
    EXPECT_EQ(layout.panel_right, c.max_x);
    // The 8 is the 4 pixel margin of text_x(0) taken on both sides, and one column is kept spare.
    // On EGA 639 - 529 - 8 = 102 pixels remain; letters 6 wide, for example, would give 102 / 6 -
    // 1 = 16 columns.
    EXPECT_EQ(layout.text_columns, (layout.panel_right - layout.panel_left - 8) / w - 1);
    // Integer division drops the remainder, so the 24 lines can end a few pixels short of the
    // board's height but never beyond it.
    EXPECT_EQ(layout.line_height, (h / 2 + layout.board_bottom - layout.board_top) / 24);
    EXPECT_EQ(layout.panel_split, text_y(10) + h / 2 + 1);
    EXPECT_EQ(text_x(0), layout.panel_left + 4);
    // Written as a subtraction so that an odd line height rounds up: 15 gives 15 - 7 = 8, where 15
    // / 2 would give 7.
    EXPECT_EQ(text_y(1), layout.line_height - layout.line_height / 2);
    screen_test::release_screen();
  }
}

// The letter decides where the text goes and how it is coloured; only its
// low byte counts, as 7-bit ASCII.
TEST_F(LayoutTest, ColourLetterPositionAndColours) {
  open("EGA");
  struct Case {
    int16_t letter;
    bool cell;      // (row, col) is a text cell, else pixels (y, x)
    bool reversed;  // black on white
  };
  // 0x1277 holds 0x77, 'w', in its low byte and 0x0100 holds 0, so the first is a text cell and
  // the second a pixel position. The cases 'z' and 'A' show that the case of the letter, not the
  // letter w itself, selects plain or reversed.
  const Case cases[] = {
      {'w', true, false},         {'W', true, true},           {0, false, false},
      {0x1277, true, false},      {0x4157, true, true},        {0x0100, false, false},
      {'5', false, false},        {static_cast<int16_t>(0xE1), false, false},  // 'a' + 0x80 is no letter
      {'z', true, false},         {'A', true, true},
  };
  const int16_t row = 14, col = 3;  // as pixels: y 14, x 3
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    fill_screen(PAPER);
    show_text(c.letter, row, col, "HH");
    const int16_t x = c.cell ? text_x(col) : col;
    const int16_t y = c.cell ? text_y(row) : row;
    const int16_t background = c.reversed ? 15 : 0;
    // The bar begins one pixel left of the text and ends with the text's last pixel, so each side
    // is probed just inside and just outside. The probes use y + 1 because the bar does not cover
    // row y.
    EXPECT_EQ(pixel(x - 1, y + 1), background);
    EXPECT_EQ(pixel(x - 2, y + 1), PAPER);
    EXPECT_EQ(pixel(x + textwidth("HH") - 1, y + 1), background);
    EXPECT_EQ(pixel(x + textwidth("HH"), y + 1), PAPER);
    // The text is drawn in the other colour inside the bar.
    EXPECT_GT(count_colour(x, y, x + textwidth("HH") - 1, y + textheight("H"), c.reversed ? 0 : 15), 0);
  }
}

TEST_F(LayoutTest, ReversedBarIsOnePixelShorter) {
  open("VGA");
  const int16_t h = textheight("H");
  for (int16_t letter : {int16_t{'w'}, int16_t{'W'}}) {
    fill_screen(PAPER);
    show_text(letter, 5, 2, "H");
    const int16_t x = text_x(2), y = text_y(5);
    // For letters 8 high the plain bar covers y + 1 to y + 10 and the reversed one y + 1 to y + 9.
    // The probes at x - 1 see only the bar, since the letter starts at x.
    const int16_t d = letter == 'W' ? 1 : 2;
    EXPECT_NE(pixel(x - 1, y + h + d), PAPER) << static_cast<char>(letter);
    EXPECT_EQ(pixel(x - 1, y + h + d + 1), PAPER) << static_cast<char>(letter);
    EXPECT_EQ(pixel(x - 1, y), PAPER) << static_cast<char>(letter);
  }
}

TEST_F(LayoutTest, LetterNBlanksTheRowToThePanelEdge) {
  open("EGA");
  const int16_t y = text_y(15);
  fill_screen(PAPER);
  // The longer text leaves white letters to the right of "ab"; without them the count below would
  // be 0 even if nothing had been blanked.
  show_text('w', 15, 1, "abcdefghij");
  show_text('n', 15, 1, "ab");
  const int16_t end_of_new = text_x(1) + textwidth("ab");
  // These are the rows a plain bar covers. On EGA the blanking must reach x 638 in each of them
  // and leave 639, the panel's edge, alone.
  for (int16_t yy = y + 1; yy <= y + textheight("H") + 2; ++yy) {
    EXPECT_EQ(count_colour(end_of_new, yy, layout.panel_right, yy, 15), 0) << yy;
    EXPECT_EQ(pixel(layout.panel_right - 1, yy), 0) << yy;
    EXPECT_EQ(pixel(layout.panel_right, yy), PAPER) << yy;
  }
  EXPECT_EQ(pixel(layout.panel_right - 1, y), PAPER);
  EXPECT_EQ(pixel(layout.panel_right - 1, y + textheight("H") + 3), PAPER);
  // Pixel positions never blank a row.
  fill_screen(PAPER);
  // The same spot given as pixels, y before x, so only the way of addressing differs from the
  // blanking call above.
  show_text(0, y, text_x(1), "ab");
  EXPECT_EQ(pixel(layout.panel_right - 1, y + 2), PAPER);
}

// Only the first 139 characters are drawn: seen through the bar's right end
// with the text started far left of the screen.
TEST_F(LayoutTest, TextIsCutAfter139Characters) {
  open("VGA");
  const std::string dots(200, '.');
  // Places the text so that its first 120 dots end at pixel 0. If a dot took 4 pixels, x would be
  // 1 - 480 = -479 and the cut after 139 dots would fall at -479 + 556 - 1 = 76.
  const int16_t x = static_cast<int16_t>(1 - textwidth(dots.substr(0, 120).c_str()));
  const int16_t right = static_cast<int16_t>(x + textwidth(dots.substr(0, 139).c_str()) - 1);
  // The cut must lie on the screen, with room to its right, or the pixel checks below would prove
  // nothing.
  ASSERT_GT(right, 0);
  ASSERT_LT(right + 20, getmaxx());
  fill_screen(PAPER);
  show_text(0, 100, x, "%s", dots.c_str());
  EXPECT_EQ(pixel(right, 101), 0);
  EXPECT_EQ(pixel(right + 1, 101), PAPER);
  EXPECT_EQ(count_colour(right + 1, 90, getmaxx(), 130, 15), 0);
}

TEST_F(LayoutTest, ClearPanelFramesOnlyTheNamedPanel) {
  open("EGA");
  fill_screen(PAPER);
  setcolor(15);
  const auto before = screen_test::snapshot();
  // A letter that names no panel must leave every pixel as it was.
  clear_panel('x');
  EXPECT_EQ(screen_test::snapshot(), before);

  // The lower panel is cleared first, so the PAPER found at y 5 shows that the upper panel was
  // left alone.
  clear_panel('d');
  EXPECT_EQ(pixel(layout.panel_left, layout.board_bottom), 15);
  EXPECT_EQ(pixel(layout.panel_left + 5, layout.board_bottom - 5), 0);
  // The lower frame starts at panel_split + 2 and the upper one ends at panel_split - 2. The rows
  // between them belong to neither panel and keep what was there.
  EXPECT_EQ(pixel(layout.panel_left + 5, layout.panel_split + 2), 15);
  EXPECT_EQ(pixel(layout.panel_left + 5, layout.panel_split + 1), PAPER);
  EXPECT_EQ(pixel(layout.panel_left + 5, 5), PAPER);

  clear_panel('u');
  EXPECT_EQ(pixel(layout.panel_left + 5, 0), 15);
  EXPECT_EQ(pixel(layout.panel_left + 5, layout.panel_split - 2), 15);
  EXPECT_EQ(pixel(layout.panel_left + 5, 5), 0);
  EXPECT_EQ(pixel(layout.panel_left + 5, layout.panel_split), PAPER);
}

// Exactly one side label is reversed: CHO's when the current move number
// modulo 2 equals cho_first.
TEST_F(LayoutTest, SidePanelReversesTheSideToMove) {
  open("VGA");
  struct Case {
    int16_t cho_first, moves;
    bool cho_reversed;
  };
  // The current move number is one more than the moves recorded. With none recorded it is 1, and 1
  // % 2 equals cho_first 1, so CHO is reversed; after one move it is 2, and 2 % 2 = 0 hands the
  // turn to HAN.
  for (const Case& c : {Case{1, 0, true}, Case{0, 0, false}, Case{1, 1, false}, Case{0, 1, true}}) {
    SCOPED_TRACE(testing::Message() << "cho_first " << c.cho_first << " moves " << c.moves);
    // The record outlives a pass of the loop, so it is emptied before the dummy moves are added;
    // only their number matters here.
    record_clear();
    for (int i = 0; i < c.moves; ++i) record_append(0, 0, 0);
    cho_first = c.cho_first;
    fill_screen(PAPER);
    draw_side_panel();
    // The pixel just left of a label belongs to its bar and never to a letter, so it gives the
    // background: 15 for reversed, 0 for plain.
    EXPECT_EQ(pixel(text_x(1) - 1, text_y(2) + 1), c.cho_reversed ? 15 : 0);
    EXPECT_EQ(pixel(text_x(1) - 1, text_y(6) + 1), c.cho_reversed ? 0 : 15);
    EXPECT_EQ(pixel(text_x(1) - 1, text_y(1) + 1), 15);  // the title is always reversed
  }
}
