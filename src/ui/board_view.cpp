/*
 * Draws the board, its pieces, marks, cursor and labels, and moves the cursor by key. A point is
 * redrawn by putting back its stored background and laying the piece over it, so
 * draw_initial_screen must draw the empty frame first, copy the backgrounds from the screen next
 * and only then place pieces. Pieces and cursor use a mask and a picture: the mask clears their
 * shape and the picture fills it. The cursor saves what lies beneath it, so erasing and drawing
 * have to take turns.
 */
#include "ui/board_view.h"

#include <cstdlib>

#include "core/board.h"
#include "core/notation.h"
#include "engine/movegen.h"
#include "platform/graph.h"
#include "ui/input.h"
#include "ui/layout.h"
#include "ui/pictures.h"

namespace {
// Nothing to restore until the cursor has been drawn once.
bool cursor_grabbed = false;

// Sums of int16_t are computed as int; this narrows them again for the graphics calls.
int16_t s16(int v) { return static_cast<int16_t>(v); }

// The path mark of a reachable point goes when the point is drawn again.
void erase_path_mark(int16_t col, int16_t row) { draw_square(col, row, cell(col, row)); }

uint8_t* allocate_image(const PictureExtent& e) {
  auto* p = static_cast<uint8_t*>(std::malloc(imagesize(0, 0, e.dx, e.dy)));
  if (!p) out_of_memory();
  return p;
}
}  // namespace

// Column by column, rows 0..9 in each.
const int16_t square_class[90] = {
    0, 5, 5, 12, 5, 5, 12, 5, 5, 16,  // column 0
    1, 6, 9, 6, 6, 6, 6, 9, 6, 17,  // column 1
    1, 6, 6, 9, 6, 6, 9, 6, 6, 17,  // column 2
    2, 6, 10, 6, 6, 6, 6, 14, 6, 18,  // column 3
    1, 7, 6, 9, 6, 6, 9, 6, 7, 17,  // column 4
    3, 6, 11, 6, 6, 6, 6, 15, 6, 19,  // column 5
    1, 6, 6, 9, 6, 6, 9, 6, 6, 17,  // column 6
    1, 6, 9, 6, 6, 6, 6, 9, 6, 17,  // column 7
    4, 8, 8, 13, 8, 8, 13, 8, 8, 20,  // column 8
};
// One block holding an image for each square class. The entries of square_background point into
// it, so they are not to be freed singly.
uint8_t* background_store = nullptr;
uint8_t* square_background[9][10] = {};
// Where the cursor was last drawn. cursor_col and cursor_row have already moved on when the old
// picture is erased.
int16_t shown_cursor_col = 0, shown_cursor_row = 0;

void draw_initial_screen() {
  // The generators' View Path modes draw through these.
  show_path_square = highlight_square;
  erase_path_square = erase_path_mark;
  draw_board_frame();
  // The frame must be complete and still without pieces here, or the pieces would become part of
  // the backgrounds.
  capture_square_backgrounds();
  redraw_board();
  draw_coordinate_labels();
  draw_side_panel();
}

void draw_board_frame() {
  const ScreenLayout& l = layout;
  cleardevice();
  setfillstyle(SOLID_FILL, l.board_colour);
  bar(s16(l.board_left - 1), s16(l.board_top - 1), s16(column_x(8) + l.square_width / 2 + 1), l.board_bottom);
  setcolor(15);
  clear_panel('u');
  clear_panel('d');
  setcolor(0);
  rectangle(s16(column_x(0) - 3), s16(row_y(0) - 2), s16(column_x(8) + 3), s16(row_y(9) + 2));

  // Blank patches, grabbed before any line is drawn: plain board colour.
  const PictureExtent* extents[3] = {&large_extent, &medium_extent, &small_extent};
  // Relies on the three patches lying in picture_table in the order of extents: large, medium,
  // small.
  for (int k = 0; k < 3; ++k) {
    const PictureExtent& e = *extents[k];
    uint8_t*& patch = picture_table[LARGE_PATCH + k];
    if (!patch) patch = allocate_image(e);  // drawn again, the frame keeps its blocks
    getimage(column_x(1), row_y(1), s16(column_x(1) + e.dx), s16(row_y(1) + e.dy), patch);
  }

  for (int16_t row = 0; row < 10; ++row) line(column_x(0), row_y(row), column_x(8), row_y(row));
  for (int16_t col = 0; col < 9; ++col) line(column_x(col), row_y(0), column_x(col), row_y(9));

  // h selects the two halves of the board: the marks fall on rows 1 and 8, then 2 and 7, then 3
  // and 6.
  for (int16_t h = 0; h < 2; ++h) {
    draw_cross_mark(4, s16(1 + 7 * h), l.square_width, l.square_height, 1);
    draw_cross_mark(1, s16(2 + 5 * h), 3, 3, 1);
    draw_cross_mark(7, s16(2 + 5 * h), 3, 3, 1);
    const int16_t r = s16(3 + 3 * h);
    draw_cross_mark(0, r, 3, 3, 0);
    draw_cross_mark(2, r, 3, 3, 1);
    draw_cross_mark(4, r, 3, 3, 1);
    draw_cross_mark(6, r, 3, 3, 1);
    // draw_cross_mark ends its lines at dx - 1, so 3 reaches x + 2 and -1 reaches x - 2. The mark
    // on the right edge thus points inward with the same length as the one on the left edge.
    draw_cross_mark(8, r, -1, 3, 0);
  }
  setfillstyle(SOLID_FILL, 0);
  setcolor(15);
}

void draw_cross_mark(int16_t col, int16_t row, int16_t dx, int16_t dy, int16_t both_sides) {
  const int16_t x = column_x(col), y = row_y(row);
  line(x, y, s16(x + dx - 1), s16(y - dy + 1));
  line(x, y, s16(x + dx - 1), s16(y + dy - 1));
  if (both_sides != 0) {
    line(x, y, s16(x - dx + 1), s16(y - dy + 1));
    line(x, y, s16(x - dx + 1), s16(y + dy - 1));
  }
}

void capture_square_backgrounds() {
  const uint32_t size = imagesize(0, 0, large_extent.dx, large_extent.dy);
  if (!background_store) background_store = static_cast<uint8_t*>(std::malloc(size * SQUARE_CLASSES));
  if (!background_store) out_of_memory();
  for (int16_t k = 0; k < SQUARE_CLASSES; ++k) {
    // Points of one class look alike when empty, so the first one found serves as the pattern for
    // all of them.
    bool found = false;
    for (int16_t col = 0; col < 9 && !found; ++col)
      for (int16_t row = 0; row < 10 && !found; ++row)
        if (square_class[cell_index(col, row)] == k) {
          const int16_t left = s16(column_x(col) - large_extent.dx / 2);
          const int16_t top = s16(row_y(row) - large_extent.dy / 2);
          getimage(left, top, s16(left + large_extent.dx), s16(top + large_extent.dy), background_store + k * size);
          found = true;
        }
  }
  for (int16_t col = 0; col < 9; ++col)
    for (int16_t row = 0; row < 10; ++row)
      square_background[col][row] = background_store + square_class[cell_index(col, row)] * size;
}

// x and y come in as column and row and go out as the picture's top left pixel. Code 15 becomes 7
// and gets the large mask. Code 8 fits no range and gives 0, with x and y already changed to
// pixels. An empty point, 0, gets the small mask, which highlight_square relies on.
int16_t place_piece_picture(int16_t& x, int16_t& y, int16_t piece) {
  const int16_t t = piece > 8 ? s16(piece - 8) : piece;
  x = column_x(x);
  y = row_y(y);
  const PictureExtent* e;
  int16_t mask;
  if (t >= 0 && t <= 2) {
    e = &small_extent;
    mask = SMALL_MASK;
  } else if (t >= 3 && t <= 6) {
    e = &medium_extent;
    mask = MEDIUM_MASK;
  } else if (t == 7) {
    e = &large_extent;
    mask = LARGE_MASK;
  } else {
    return 0;
  }
  x = s16(x - e->dx / 2);
  y = s16(y - e->dy / 2);
  return mask;
}

// The piece is a parameter and is not read from the board, so a point can be drawn with something
// other than its cell holds.
void draw_square(int16_t col, int16_t row, int16_t piece) {
  if (!on_board(col, row)) return;
  putimage(s16(column_x(col) - large_extent.dx / 2), s16(row_y(row) - large_extent.dy / 2),
           square_background[col][row], COPY_PUT);
  // Without this, 0 would pass for a small picture and be drawn.
  if (piece == 0) return;
  int16_t x = col, y = row;
  const int16_t mask = place_piece_picture(x, y, piece);
  if (mask == 0) return;  // not a piece code: the point stays empty
  // The AND clears the piece's shape to black and leaves the board around it; the OR then fills
  // only that shape. The other order would wipe the picture out.
  putimage(x, y, picture_table[mask], AND_PUT);
  putimage(x, y, picture_table[piece], OR_PUT);
}

void redraw_board() {
  for (int16_t col = 0; col < 9; ++col)
    for (int16_t row = 0; row < 10; ++row) draw_square(col, row, cell(col, row));
}

void highlight_square(int16_t col, int16_t row) {
  if (!on_board(col, row)) return;
  int16_t x = col, y = row;
  const int16_t mask = place_piece_picture(x, y, cell(col, row));
  if (mask == 0) return;
  // The second set of masks lies three entries after the first in picture_table. Drawing the
  // square again removes the mark.
  putimage(x, y, picture_table[mask + 3], AND_PUT);
}

void update_cursor(int16_t erase) {
  if (erase == 1) {
    if (cursor_grabbed)
      putimage(column_x(shown_cursor_col), s16(row_y(shown_cursor_row) - 5), cursor_save, COPY_PUT);
    return;
  }
  const int16_t x = column_x(cursor_col), y = s16(row_y(cursor_row) - 5);
  // Saved before the cursor is drawn. Two draws without an erase between them would save the
  // cursor itself, and erasing would then leave it on the screen.
  getimage(x, y, s16(x + cursor_extent.dx), s16(y + cursor_extent.dy), cursor_save);
  cursor_grabbed = true;
  putimage(x, y, picture_table[CURSOR_MASK], AND_PUT);
  putimage(x, y, picture_table[CURSOR_PICTURE], OR_PUT);
  shown_cursor_col = cursor_col;
  shown_cursor_row = cursor_row;
}

int16_t move_cursor_by_key() {
  const int16_t key = read_key(1);
  int16_t dc = 0, dr = 0;
  switch (key) {
    case KEY_UP: dr = -1; break;
    case KEY_DOWN: dr = 1; break;
    case KEY_LEFT: dc = -1; break;
    case KEY_RIGHT: dc = 1; break;
    case KEY_HOME: dc = -1; dr = -1; break;
    case KEY_PGUP: dc = 1; dr = -1; break;
    case KEY_END: dc = -1; dr = 1; break;
    case KEY_PGDN: dc = 1; dr = 1; break;
    default: return key;
  }
  // Adding the board's size first keeps the remainder from going negative: left from column 0
  // gives (0 - 1 + 9) % 9 = 8, the opposite edge.
  cursor_col = s16((cursor_col + dc + 9) % 9);
  cursor_row = s16((cursor_row + dr + 10) % 10);
  update_cursor(1);
  update_cursor(0);
  return key;
}

void draw_coordinate_labels() {
  // Style 0 counts from 0, the others from 1. The tenth row then shows 10 % 10 = 0, and style 1
  // numbers the columns 10 to 90, so that column plus row label gives a two-digit square.
  const int16_t b = kibo_style == 0 ? 0 : 1;
  for (int16_t i = b; i <= b + 9; ++i)
    show_text(0, s16(row_y(s16(i - b)) - textheight("H") / 2), s16(layout.board_left - textwidth("H") - 2), "%d",
              i % 10);
  // Only the column labels use this size on a Hercules screen; the setting is put back below for
  // the text that follows.
  if (graphics_driver == HERCMONO) settextstyle(SMALL_FONT, HORIZ_DIR, 2);
  for (int16_t i = b; i <= b + 8; ++i)
    show_text(0, layout.board_bottom, s16(column_x(s16(i - b)) - textwidth("H") / 2), "%d ",
              kibo_style == 1 ? 10 * i : i);
  settextstyle(SMALL_FONT, HORIZ_DIR, 0);
}
