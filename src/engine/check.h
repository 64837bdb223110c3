// Check detection: finding both kings, and asking whether a side attacks a
// square of live_board (the check test and the search's recapture test).
#pragma once
#include <cstdint>

// Visits the 18 palace points: own_king_col/row := the king of `side`,
// enemy_king_col/row := the other king; a king on no palace point leaves its
// coordinates as they were. Then forward_dir := -1 when own_king_row >= 5,
// else +1, and the from square := the enemy king's square.
void locate_kings(int16_t side);

// 1 when a piece of `side` attacks T = (from_col, from_row) on live_board,
// else 0; forward_dir must be the advance direction of `side`'s soldiers.
// The to square is left holding scratch values.
int16_t square_attacked(int16_t side);
