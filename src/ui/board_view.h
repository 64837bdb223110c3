// The board on the screen: frame, lines, palaces and position marks; the 21
// background looks of an intersection, grabbed once; pieces drawn with
// masks, highlights, the board cursor and the coordinate labels.
#pragma once
#include <cstdint>

// Look of the board at each intersection (index col * 10 + row), 0..20.
extern const int16_t square_class[90];
constexpr int16_t SQUARE_CLASSES = 21;
extern uint8_t* background_store;
extern uint8_t* square_background[9][10];
extern int16_t shown_cursor_col, shown_cursor_row;

void draw_initial_screen();
void draw_board_frame();
void draw_cross_mark(int16_t col, int16_t row, int16_t dx, int16_t dy, int16_t both_sides);
void capture_square_backgrounds();
// x, y come in as a square and go out as the picture's top-left pixel;
// returns the mask slot of the piece's size class (16, 17, 18) or 0 for a
// code that is no piece.
int16_t place_piece_picture(int16_t& x, int16_t& y, int16_t piece);
void draw_square(int16_t col, int16_t row, int16_t piece);
void redraw_board();
void highlight_square(int16_t col, int16_t row);
// erase = 1 removes the cursor where it was drawn; else draws it at the cursor square.
void update_cursor(int16_t erase);
// Waits for a key, moves the cursor (wrapping) for the eight direction keys
// and returns the key.
int16_t move_cursor_by_key();
void draw_coordinate_labels();
