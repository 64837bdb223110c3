#include "ui/effects.h"

#include <cstdlib>

#include "core/record.h"
#include "core/settings.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "ui/board_view.h"
#include "ui/input.h"
#include "ui/layout.h"
#include "ui/pictures.h"

namespace {

int16_t s16(int v) { return static_cast<int16_t>(v); }

bool is_piece(int16_t code) { return (code > 0 && code < 8) || (code > 8 && code < 16); }

// The extents of the size class whose mask slot is m (16 large, 17 medium, 18 small).
const PictureExtent& extent_of_mask(int16_t m) {
  if (m == LARGE_MASK) return large_extent;
  if (m == MEDIUM_MASK) return medium_extent;
  return small_extent;
}

// Draws a captured piece unmasked at a board square of the capture window.
void put_captured(int16_t col, int16_t row, int16_t piece) {
  int16_t x = col, y = row;
  if (place_piece_picture(x, y, piece) == 0) return;
  putimage(x, y, picture_table[piece], COPY_PUT);
}

// Glides the picture of the piece on the origin to the destination, one
// exclusive-or sprite put and taken away per frame.
void slide_piece(int16_t from_col, int16_t from_row, int16_t to_col, int16_t to_row) {
  const int16_t piece = cell(from_col, from_row);
  if (!is_piece(piece)) return;  // nothing to glide
  int16_t x1 = from_col, y1 = from_row, x2 = to_col, y2 = to_row;
  const int16_t m = place_piece_picture(x1, y1, piece);
  place_piece_picture(x2, y2, piece);
  const int16_t dx = s16(x2 - x1), dy = s16(y2 - y1);

  // The major axis moves 4 pixels a frame, the other in proportion.
  float sx, sy;
  int16_t n;
  if (std::abs(dx) > std::abs(dy)) {
    sx = dx < 0 ? -4.0f : 4.0f;
    sy = static_cast<float>(dy) * sx / static_cast<float>(dx);
    n = s16(static_cast<int>(static_cast<float>(dx) / sx - 1.0f));
  } else {
    sy = dy < 0 ? -4.0f : 4.0f;
    sx = static_cast<float>(dx) * sy / static_cast<float>(dy);
    n = s16(static_cast<int>(static_cast<float>(dy) / sy - 1.0f));
  }

  const PictureExtent& e = extent_of_mask(m);
  void* sprite = std::malloc(imagesize(0, 0, e.dx, e.dy));
  if (!sprite) out_of_memory();
  // Built over the piece's own square: inside the figure the board colour
  // exclusive-or the picture, 0 around it.
  putimage(x1, y1, picture_table[m], NOT_PUT);
  putimage(x1, y1, picture_table[m + 6], AND_PUT);
  putimage(x1, y1, picture_table[piece], XOR_PUT);
  getimage(x1, y1, s16(x1 + e.dx), s16(y1 + e.dy), sprite);
  draw_square(from_col, from_row, 0);

  for (int16_t i = 0; i < n; ++i) {
    const int16_t x = s16(static_cast<int>(static_cast<float>(i) * sx + static_cast<float>(x1)));
    const int16_t y = s16(static_cast<int>(static_cast<float>(i) * sy + static_cast<float>(y1)));
    putimage(x, y, sprite, XOR_PUT);
    delay(30);
    putimage(x, y, sprite, XOR_PUT);
  }
  std::free(sprite);
}

}  // namespace

void show_captures() {
  if (record_current == record_first) {
    show_message(3, "Empty Data !");
    return;
  }
  const int16_t left = s16((column_x(0) + column_x(1)) / 2 - 2);
  const int16_t top = s16((row_y(2) + row_y(3)) / 2 - 2);
  const int16_t right = s16((column_x(7) + column_x(8)) / 2 + 2);
  const int16_t bottom = s16((row_y(6) + row_y(7)) / 2 + 2);

  // Every capture from the first move up to the current position, in
  // playing order. A game holds at most 30; a longer list (a damaged
  // record) is cut at 32.
  PieceCode captured[32];
  int16_t count = 0;
  for (const MoveNode* node = record_first; node && node != record_current && count < 32; node = node->next) {
    const int16_t code = s16(node->flags % 16);
    if (code != 0) captured[count++] = static_cast<PieceCode>(code);
    if (node->next == record_first) break;  // the ring ends before the current node: a fault, stop
  }

  void* saved = std::malloc(imagesize(left, top, right, bottom));
  if (!saved) out_of_memory();
  getimage(left, top, right, bottom, saved);
  setfillstyle(SOLID_FILL, 0);
  bar(left, top, right, bottom);
  setcolor(15);
  rectangle(s16(left + 2), s16(top + 2), s16(right - 2), s16(bottom - 2));

  // Each side fills its first row, columns 1 to 7, then its second row;
  // further pieces start that second row again.
  int16_t cho_col = 1, cho_row = 4, han_col = 1, han_row = 5;
  for (int16_t i = 0; i < count; ++i) {
    const int16_t piece = captured[i];
    if (piece > 0 && piece < 8) {
      put_captured(cho_col, cho_row, piece);
      if (++cho_col == 8) {
        cho_col = 1;
        cho_row = 3;
      }
    } else if (piece > 8 && piece < 16) {
      put_captured(han_col, han_row, piece);
      if (++han_col == 8) {
        han_col = 1;
        han_row = 6;
      }
    }
  }

  wait_console_key();
  putimage(left, top, saved, COPY_PUT);
  std::free(saved);
}

PieceCode move_piece_on_screen(int16_t from_col, int16_t from_row, int16_t to_col, int16_t to_row) {
  if (from_col == to_col && from_row == to_row) return 0;
  if (slide != 0) slide_piece(from_col, from_row, to_col, to_row);
  draw_square(from_col, from_row, 0);
  draw_square(to_col, to_row, cell(from_col, from_row));
  const PieceCode captured = cell(to_col, to_row);
  set_cell(to_col, to_row, cell(from_col, from_row));
  set_cell(from_col, from_row, 0);
  return captured;
}

void play_sound(int16_t event) {
  if (sound_off != 0) return;
  switch (event) {
    case SOUND_REFUSED:
      for (uint16_t f = 1000; f >= 502; f = static_cast<uint16_t>(f - 2)) {
        sound(f);
        delay(1);
      }
      break;
    case SOUND_MOVE:
      sound(800);
      delay(5);
      break;
    case SOUND_CAPTURE:
      sound(80);
      delay(80);
      sound(79);
      delay(79);
      sound(78);
      delay(78);
      break;
    case SOUND_CHECK:
      sound(400);
      delay(50);
      sound(600);
      delay(100);
      break;
    default:
      return;  // a pass and unknown codes are silent
  }
  nosound();
}
