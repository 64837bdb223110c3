// The board on the screen: backgrounds, pieces, highlights, the cursor and
// the coordinate labels.
#include <string>

#include "screen_fixture.h"
#include "ui/input.h"

using screen_test::count_colour;
using screen_test::pixel;
using screen_test::snapshot;
using screen_test::type_keys;

// Checks board drawing mostly by comparing pixels: a test typically sets the live board or globals
// such as the cursor position and kibo_style, calls a drawing function, and compares a snapshot or
// one square's region with a reference. The reference is either an earlier state of the same
// screen or a picture built by hand from lower-level calls. Since everything is drawn on one live
// screen, a reference has to be copied out before the next call draws over it. A screen must be
// open before anything is drawn or measured, and loops over several adapters release it before
// opening the next.
class BoardViewTest : public ScreenTest {};

namespace {
// The rectangle a square's background covers.
struct Rect {
  int left, top, right, bottom;
};
// The extents are offsets to the last pixel, not widths: with dx 10 around a centre at 100, the
// rectangle runs from 95 to 105, eleven columns. The large extent is used whatever piece stands
// there.
Rect square_rect(int16_t col, int16_t row) {
  const int left = column_x(col) - large_extent.dx / 2, top = row_y(row) - large_extent.dy / 2;
  return {left, top, left + large_extent.dx, top + large_extent.dy};
}
// Copies colours row by row with both edges included, so results can be compared only between
// rectangles of the same size.
std::vector<uint8_t> region(const Rect& r) {
  std::vector<uint8_t> v;
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) v.push_back(static_cast<uint8_t>(pixel(x, y)));
  return v;
}
}  // namespace

TEST_F(BoardViewTest, EmptyBoardShowsTheFrameAsDrawn) {
  for (const char* adapter : {"EGA", "CGALO", "HERC"}) {
    SCOPED_TRACE(adapter);
    open(adapter);
    draw_board_frame();
    // Taken before redraw_board, because with every cell zero the redraw must reproduce this bare
    // frame pixel for pixel.
    const auto frame = snapshot();
    capture_square_backgrounds();
    std::memset(&live_board, 0, sizeof live_board);
    redraw_board();
    EXPECT_EQ(snapshot(), frame);
    screen_test::release_screen();
  }
}

TEST_F(BoardViewTest, TwentyOneLooksCoverEveryClass) {
  bool seen[SQUARE_CLASSES] = {};
  for (int i = 0; i < 90; ++i) {
    // The range checks are ASSERTs so that a class out of range ends the test before it can index
    // outside seen.
    ASSERT_GE(square_class[i], 0);
    ASSERT_LT(square_class[i], SQUARE_CLASSES);
    seen[square_class[i]] = true;
  }
  // A class that no square uses fails as well, so the table has to cover the whole range from 0 to
  // SQUARE_CLASSES - 1.
  for (bool s : seen) EXPECT_TRUE(s);
  EXPECT_EQ(square_class[cell_index(4, 1)], 7);
  EXPECT_EQ(square_class[cell_index(3, 7)], 14);
  EXPECT_EQ(square_class[cell_index(8, 6)], 13);
}

TEST_F(BoardViewTest, PiecesAreDrawnWithTheirSizeClass) {
  open_with_board("VGA");
  struct Case {
    int16_t piece, mask;
    const PictureExtent* extent;
  };
  for (const Case& c : {Case{1, 18, &small_extent}, Case{10, 18, &small_extent}, Case{3, 17, &medium_extent},
                        Case{14, 17, &medium_extent}, Case{7, 16, &large_extent}, Case{15, 16, &large_extent},
                        Case{0, 18, &small_extent}, Case{8, 0, nullptr}, Case{16, 0, nullptr}}) {
    SCOPED_TRACE(c.piece);
    // place_piece_picture reads column and row from these variables and overwrites them with pixel
    // coordinates, so they are set anew for each case.
    int16_t x = 2, y = 3;
    EXPECT_EQ(place_piece_picture(x, y, c.piece), c.mask);
    if (c.extent) {
      EXPECT_EQ(x, column_x(2) - c.extent->dx / 2);
      EXPECT_EQ(y, row_y(3) - c.extent->dy / 2);
    } else {
      // With no picture there is no half extent to subtract, so the result is the centre of the
      // point.
      EXPECT_EQ(x, column_x(2));
      EXPECT_EQ(y, row_y(3));
    }
  }
}

TEST_F(BoardViewTest, HighlightTwiceLooksAsOnceAndDrawSquareRemovesIt) {
  open_with_board("EGA");
  // A piece (the CHO king) and an empty point.
  for (auto [col, row] : {std::pair<int16_t, int16_t>{4, 1}, {4, 4}}) {
    SCOPED_TRACE(testing::Message() << col << "," << row);
    const Rect r = square_rect(col, row);
    const auto plain = region(r);
    highlight_square(col, row);
    const auto once = region(r);
    EXPECT_NE(once, plain) << "the highlight must show";
    highlight_square(col, row);
    // ANDing a pattern twice gives this result, since (p & m) & m equals p & m; an XOR would bring
    // the plain square back.
    EXPECT_EQ(region(r), once);
    draw_square(col, row, cell(col, row));
    EXPECT_EQ(region(r), plain);
  }
  // Drawing the square empty takes both piece and highlight away.
  const Rect king = square_rect(4, 1);
  // The loop left the king plain, so it is highlighted again to give the next call both things to
  // remove.
  highlight_square(4, 1);
  draw_square(4, 1, 0);
  const auto emptied = region(king);
  std::memset(&live_board, 0, sizeof live_board);
  draw_board_frame();
  capture_square_backgrounds();
  EXPECT_EQ(region(king), emptied);
}

// The highlight is the pattern of the piece's size class at the piece's
// place; an empty point counts as small.
TEST_F(BoardViewTest, HighlightUsesThePatternOfTheSizeClass) {
  open_with_board("VGA");
  struct Case {
    int16_t col, row, pattern;
    const PictureExtent* extent;
  };
  // Each pattern number is the size class's mask number plus 3: large 16 gives 19, medium 17 gives
  // 20, small 18 gives 21.
  for (const Case& c : {Case{4, 1, 19, &large_extent}, Case{1, 2, 20, &medium_extent}, Case{0, 3, 21, &small_extent},
                        Case{4, 4, 21, &small_extent}}) {
    SCOPED_TRACE(testing::Message() << c.col << "," << c.row);
    highlight_square(c.col, c.row);
    const auto highlighted = snapshot();
    // The highlight must come off first. ANDing the pattern onto a square that already has it
    // changes nothing, so the comparison could pass even if the highlight had darkened extra
    // pixels.
    draw_square(c.col, c.row, cell(c.col, c.row));
    putimage(static_cast<int16_t>(column_x(c.col) - c.extent->dx / 2),
             static_cast<int16_t>(row_y(c.row) - c.extent->dy / 2), picture_table[c.pattern], AND_PUT);
    EXPECT_TRUE(highlighted == snapshot());
    draw_square(c.col, c.row, cell(c.col, c.row));
  }
}

TEST_F(BoardViewTest, DrawSquareIgnoresCodesThatAreNoPiece) {
  open_with_board("VGA");
  draw_square(4, 4, 0);
  const auto empty = snapshot();
  for (int16_t code : {int16_t{8}, int16_t{16}, int16_t{200}, int16_t{-3}}) {
    draw_square(4, 4, code);
    EXPECT_EQ(snapshot(), empty) << code;
  }
  // Code 7 is a drawable piece, so only the position can make these calls do nothing: column 9 and
  // row -1 each lie one step off the 9 by 10 board.
  draw_square(9, 0, 7);
  draw_square(0, -1, 7);
  EXPECT_EQ(snapshot(), empty);
}

TEST_F(BoardViewTest, CursorDrawnAndErasedLeavesTheScreen) {
  open_with_board("EGA");
  cursor_col = 3;
  cursor_row = 2;
  const auto before = snapshot();
  // Argument 0 draws the cursor at cursor_col, cursor_row and records that place in the shown_
  // variables; argument 1 erases it.
  update_cursor(0);
  EXPECT_NE(snapshot(), before);
  EXPECT_EQ(shown_cursor_col, 3);
  EXPECT_EQ(shown_cursor_row, 2);
  update_cursor(1);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(BoardViewTest, CursorKeysMoveAndWrap) {
  open_with_board("VGA");
  struct Case {
    int16_t col, row;
    uint16_t key;
    int16_t want_col, want_row;
  };
  // Diagonal keys move both axes and each wraps by itself, columns modulo 9 and rows modulo 10:
  // Home at 0,0 gives 8,9, while PgUp at 3,3 gives 4,2.
  const Case cases[] = {
      {0, 5, 0x4B00, 8, 5},  // Left from column 0
      {8, 9, 0x5100, 0, 0},  // PgDn from the corner
      {4, 0, 0x4800, 4, 9},  // Up from row 0
      {4, 9, 0x5000, 4, 0},  // Down from row 9
      {8, 4, 0x4D00, 0, 4},  // Right from column 8
      {0, 0, 0x4700, 8, 9},  // Home
      {3, 3, 0x4900, 4, 2},  // PgUp
      {3, 3, 0x4F00, 2, 4},  // End
      {3, 3, 0x1C0D, 3, 3},  // Enter: not a direction
      {3, 3, 'x', 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.key);
    cursor_col = c.col;
    cursor_row = c.row;
    update_cursor(0);
    const auto drawn = snapshot();
    type_keys({c.key});
    // The key is returned whether or not it moved the cursor. Every code in the table is below
    // 0x8000, so the cast keeps its value.
    EXPECT_EQ(move_cursor_by_key(), c.key >= 0x21 && c.key <= 0x7E ? c.key : static_cast<int16_t>(c.key));
    EXPECT_EQ(cursor_col, c.want_col);
    EXPECT_EQ(cursor_row, c.want_row);
    // A key that is no direction must leave the cursor drawn, not erase it.
    if (c.want_col == c.col && c.want_row == c.row) {
      EXPECT_EQ(snapshot(), drawn);
    }
    EXPECT_EQ(shown_cursor_col, c.want_col);
    EXPECT_EQ(shown_cursor_row, c.want_row);
    update_cursor(1);
  }
}

// The labels drawn for each numbering style look like the expected numbers
// drawn alone at the same places.
TEST_F(BoardViewTest, CoordinateLabelsFollowTheNumberingStyle) {
  struct Case {
    int16_t style;
    const char* rows[10];
    const char* cols[9];
  };
  // The trailing space is part of each column label's text, and the tenth row label wraps to 0.
  const Case cases[] = {
      {0, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, {"0 ", "1 ", "2 ", "3 ", "4 ", "5 ", "6 ", "7 ", "8 "}},
      {1, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
       {"10 ", "20 ", "30 ", "40 ", "50 ", "60 ", "70 ", "80 ", "90 "}},
      {2, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}, {"1 ", "2 ", "3 ", "4 ", "5 ", "6 ", "7 ", "8 ", "9 "}},
  };
  open("EGA");
  const int16_t w = textwidth("H"), h = textheight("H");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    kibo_style = c.style;
    cleardevice();
    draw_coordinate_labels();
    const auto labels = snapshot();
    cleardevice();
    // show_text takes y before x here. Row labels start one character width plus 2 pixels left of
    // the board and are centred on their row.
    for (int16_t r = 0; r < 10; ++r) show_text(0, row_y(r) - h / 2, layout.board_left - w - 2, "%s", c.rows[r]);
    for (int16_t col = 0; col < 9; ++col) show_text(0, layout.board_bottom, column_x(col) - w / 2, "%s", c.cols[col]);
    EXPECT_EQ(labels, snapshot());
  }
}

// Only the Hercules driver draws the column labels at size 2, to fit the few
// rows below its board (PC3270 shares the layout but keeps the default size);
// the default style is back afterwards.
TEST_F(BoardViewTest, OnlyHerculesChangesTheColumnLabelSize) {
  for (const char* adapter : {"HERC", "PC3270"}) {
    SCOPED_TRACE(adapter);
    open(adapter);
    kibo_style = 2;
    // Measured before the labels are drawn, so the same values serve as the check that the text
    // size was restored and as the placement of the reference labels.
    const int16_t w = textwidth("H"), h = textheight("H");
    cleardevice();
    draw_coordinate_labels();
    EXPECT_EQ(textwidth("H"), w);
    EXPECT_EQ(textheight("H"), h);
    const auto labels = snapshot();
    cleardevice();
    for (int16_t r = 0; r < 10; ++r) show_text(0, row_y(r) - h / 2, layout.board_left - w - 2, "%d", (r + 1) % 10);
    for (int16_t c = 0; c < 9; ++c) show_text(0, layout.board_bottom, column_x(c) - w / 2, "%d ", c + 1);
    // The reference uses the default size throughout, so it must match on PC3270 and must differ
    // on HERC.
    EXPECT_EQ(labels == snapshot(), std::string(adapter) == "PC3270");
    screen_test::release_screen();
  }
}
