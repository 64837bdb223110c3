// Check detection: finding both kings and asking whether a side's king is
// attacked on live_board.
#pragma once
#include <cstdint>

// Sets own_king_col/row to the king of `side` and enemy_king_col/row to the
// other king, searching the palaces. A king that is not found leaves its
// coordinates as they were.
void locate_kings(int16_t side);

// 1 when the king of `side` (at own_king_col/row, from locate_kings) is
// attacked by any enemy piece on live_board, else 0.
int16_t square_attacked(int16_t side);
