// Check detection: finding both kings, and asking whether a side attacks a
// square of live_board (the check test and the search's recapture test).
#pragma once
#include <cstdint>

#include "core/board.h"

// Visits the 18 palace points: own_king_col/row := the king of `side`,
// enemy_king_col/row := the other king; a king on no palace point leaves its
// coordinates as they were. Then forward_dir := -1 when own_king_row >= 5,
// else +1, and the from square := the enemy king's square.
void locate_kings(int16_t side);

// 1 when a piece of `side` attacks T = (from_col, from_row) on live_board,
// else 0; forward_dir must be the advance direction of `side`'s soldiers.
// The to square is left holding scratch values.
int16_t square_attacked(int16_t side);

// The cells of live_board one attack test read, as a set of cell indexes.
struct CellsRead {
  uint64_t low;   // cells 0..63
  uint64_t high;  // cells 64..89
};
inline bool cell_was_read(const CellsRead& read, int16_t col, int16_t row) {
  const int i = cell_index(col, row);
  return i < 64 ? (read.low >> i & 1) != 0 : (read.high >> (i - 64) & 1) != 0;
}

// square_attacked, noting in `read` every cell it looked at. The answer
// depends on nothing else on the board: after a change to cells it did not
// read, square_attacked with the same target, side and direction answers
// the same.
int16_t square_attacked_noting(int16_t side, CellsRead& read);

// The square of side's king anywhere on live_board (not only in its
// palace); false when that side has none.
bool find_king(int16_t side, int16_t& col, int16_t& row);
