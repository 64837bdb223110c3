// Screen geometry and text output: where each board point and each side-panel
// text cell lies, the two panels, show_text with its colour letter, and the
// fixed contents of the upper panel.
#pragma once
#include <cstdint>

struct ScreenLayout {
  int16_t board_left;     // 10
  int16_t board_top;      // 1
  int16_t square_width;
  int16_t square_height;
  int16_t board_colour;
  int16_t panel_top;
  int16_t panel_right;
  int16_t panel_left;
  int16_t board_bottom;
  int16_t text_columns;
  int16_t line_height;
  int16_t panel_split;
  int16_t text_char_width;   // width of "H" in the default text style
  int16_t text_char_height;  // height of "H"
};
extern ScreenLayout layout;

constexpr int16_t BOARD_LEFT = 10;
constexpr int16_t BOARD_TOP = 1;

// Sets the three values of a layout class (and the two constants); the rest
// comes from compute_layout once graphics are open.
void set_layout_class(int16_t square_width, int16_t square_height, int16_t board_colour);

int16_t column_x(int16_t col);
int16_t row_y(int16_t row);
int16_t text_x(int16_t col);
int16_t text_y(int16_t row);
void compute_layout();

// Colour letter (low 8 bits count): a letter means (row, col) text cell, a
// non-letter means pixel (y, x); upper case draws black on white; 'n'/'N'
// blank the row first. At most 139 characters are drawn.
void show_text(int16_t colour_letter, int16_t row_or_y, int16_t col_or_x, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void clear_text_row(int16_t row, int16_t col);
// 'u' the upper panel, 'd' the lower one: black with a frame in the drawing colour.
void clear_panel(int16_t which);
// The far side of an online game (CHO or HAN), whose kind the panel names
// "ONLINE  "; -1 when no online game is open.
extern int16_t online_far_side;
// The kind of player of side as the upper panel names it: the setting's
// "HUMAN   " or "COMPUTER", or "ONLINE  ".
const char* side_kind_text(int16_t side);
// Title, side labels (the side to move reversed), player kinds, clock labels
// and empty move lines.
void draw_side_panel();
