#include "ui/effects.h"

// Placeholder until the effects are built: moves on live_board only.
void show_captures() {}

PieceCode move_piece_on_screen(int16_t from_col, int16_t from_row, int16_t to_col, int16_t to_row) {
  if (from_col == to_col && from_row == to_row) return 0;
  const PieceCode captured = cell(to_col, to_row);
  set_cell(to_col, to_row, cell(from_col, from_row));
  set_cell(from_col, from_row, 0);
  return captured;
}

void play_sound(int16_t) {}
