/*
 * Turns the square size of a layout class into pixel positions for board points and side-panel
 * text cells, and draws the panel text with them. set_layout_class comes first, then
 * compute_layout once graphics are open and the text style is set, because it measures the letter
 * "H". Both fill the shared layout, which the position functions read on each call, so earlier
 * calls give wrong places.
 */
#include "ui/layout.h"

#include <cstdarg>
#include <cstdio>

#include "core/board.h"
#include "core/record.h"
#include "core/settings.h"
#include "platform/graph.h"
#include "ui/pointer_map.h"

ScreenLayout layout;
int16_t online_far_side = -1;

// While an online game is open the settings of both sides are ignored: the near side gets the text
// of kind 1.
const char* side_kind_text(int16_t side) {
  if (online_far_side >= 0) return side == online_far_side ? "ONLINE  " : player_kind_text(1);
  return player_kind_text(side == CHO ? cho_player : han_player);
}

namespace {
constexpr int TEXT_BUFFER = 140;  // 139 characters and the terminator
const char* const EMPTY_MOVE_LINE = "     - - : - - ";
}  // namespace

void set_layout_class(int16_t square_width, int16_t square_height, int16_t board_colour) {
  layout.board_left = BOARD_LEFT;
  layout.board_top = BOARD_TOP;
  layout.square_width = square_width;
  layout.square_height = square_height;
  layout.board_colour = board_colour;
}

// Gives the centre of the square, not its left edge: with a width of 57, column 0 lies at 28 + 10
// = 38 and column 8 at 494.
int16_t column_x(int16_t col) {
  return static_cast<int16_t>(layout.square_width / 2 + layout.board_left + col * layout.square_width);
}

int16_t row_y(int16_t row) {
  return static_cast<int16_t>(layout.square_height / 2 + layout.board_top + row * layout.square_height);
}

int16_t text_x(int16_t col) {
  return static_cast<int16_t>(col * layout.text_char_width + layout.panel_left + 4);
}

// Rows count from 1: with a line height of 19 and panel_top 0, row 1 starts at 19 - 9 = 10.
int16_t text_y(int16_t row) {
  return static_cast<int16_t>(row * layout.line_height + layout.panel_top - layout.line_height / 2);
}

void compute_layout() {
  ScreenLayout& l = layout;
  l.text_char_width = textwidth("H");
  l.text_char_height = textheight("H");
  l.panel_top = static_cast<int16_t>(l.board_top - 1);
  l.panel_right = getmaxx();
  l.panel_left = static_cast<int16_t>(column_x(8) + l.square_width / 2 + 7);
  l.board_bottom = static_cast<int16_t>(row_y(9) + l.square_height / 2 + 1);
  // Keeps the division below from dividing by zero if the measured width is 0.
  int16_t char_width = l.text_char_width > 0 ? l.text_char_width : int16_t{1};
  l.text_columns = static_cast<int16_t>((l.panel_right - l.panel_left - 8) / char_width - 1);
  l.line_height = static_cast<int16_t>((l.text_char_height / 2 + l.board_bottom - l.board_top) / 24);
  // Must come last, since text_y reads the panel_top and line_height set above.
  l.panel_split = static_cast<int16_t>(text_y(10) + l.text_char_height / 2 + 1);
}

void show_text(int16_t colour_letter, int16_t row_or_y, int16_t col_or_x, const char* format, ...) {
  // Only the low byte counts, and only as 7-bit ASCII.
  const int letter = colour_letter & 0xFF;
  const bool upper = letter >= 'A' && letter <= 'Z';
  const bool lower = letter >= 'a' && letter <= 'z';

  const int16_t saved_colour = getcolor();
  int16_t background = 0;
  int16_t foreground = 15;
  int16_t x = col_or_x;
  int16_t y = row_or_y;
  if (upper || lower) {
    // Blanks from this column to the panel's right edge, and needs the cell coordinates, not
    // pixels.
    if (letter == 'n' || letter == 'N') clear_text_row(row_or_y, col_or_x);
    x = text_x(col_or_x);
    y = text_y(row_or_y);
  }

  char text[TEXT_BUFFER];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);

  if (upper) {
    background = 15;
    foreground = 0;
  }
  // The white bar ends one pixel higher than the black one, so normal text drawn later over
  // reversed text of the same length covers it completely.
  const int16_t d = background == 15 ? 1 : 2;
  setfillstyle(SOLID_FILL, background);
  // The bar is only as wide as the new text; a shorter text leaves the tail of a longer one unless
  // it is padded or the row is blanked.
  bar(static_cast<int16_t>(x - 1), static_cast<int16_t>(y + 1), static_cast<int16_t>(x + textwidth(text) - 1),
      static_cast<int16_t>(y + textheight("H") + d));
  setcolor(foreground);
  outtextxy(x, y, text);
  setcolor(saved_colour);
}

void clear_text_row(int16_t row, int16_t col) {
  const int16_t x = text_x(col);
  const int16_t y = text_y(row);
  setfillstyle(SOLID_FILL, 0);
  bar(static_cast<int16_t>(x - 1), static_cast<int16_t>(y + 1), static_cast<int16_t>(layout.panel_right - 1),
      static_cast<int16_t>(y + textheight("H") + 2));
}

void clear_panel(int16_t which) {
  setfillstyle(SOLID_FILL, 0);
  int16_t top, bottom;
  if (which == 'u') {
    top = layout.panel_top;
    bottom = static_cast<int16_t>(layout.panel_split - 2);
  } else if (which == 'd') {
    forget_panel_keys();  // what the pointer found in the panel is gone
    top = static_cast<int16_t>(layout.panel_split + 2);
    bottom = layout.board_bottom;
  } else {
    return;
  }
  bar(layout.panel_left, top, layout.panel_right, bottom);
  rectangle(layout.panel_left, top, layout.panel_right, bottom);
}

void draw_side_panel() {
  // Both labels are redrawn each time, so the side that has just moved loses its reversed look.
  // record_current must not be null.
  const bool cho_to_move = side_of_move(record_current->number) == CHO;
  show_text('W', 1, 1, " < MARU %s > ", "V1.0");
  show_text(cho_to_move ? 'W' : 'w', 2, 1, "<CHO>");
  show_text(cho_to_move ? 'w' : 'W', 6, 1, "<HAN>");
  show_text('w', 2, 7, "%s", side_kind_text(CHO));
  show_text('w', 6, 7, "%s", side_kind_text(HAN));
  show_text('w', 3, 1, "TIME");
  show_text('w', 4, 1, "%s", EMPTY_MOVE_LINE);
  show_text('w', 5, 1, "%s", EMPTY_MOVE_LINE);
  show_text('w', 7, 1, "TIME");
  show_text('w', 8, 1, "%s", EMPTY_MOVE_LINE);
  show_text('w', 9, 1, "%s", EMPTY_MOVE_LINE);
}
