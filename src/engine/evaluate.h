// Position evaluation for the computer player: the material ratio that
// weights every search term, and the positional score of one piece on one
// square.
#pragma once
#include <cstdint>

// Whole number >= 1, set at the start of each computer turn.
extern float material_ratio;

// Sets material_ratio for side (0 CHO, 8 HAN), with piece_value as tabled.
void compute_material_ratio(int16_t side);

// Positional score of the piece on (x, y) of live_board times material_ratio;
// 0 for an empty square. Reads forward_dir (the direction of the piece's
// side) and own_king_col/row (the king that side plays against).
double piece_square_value(int16_t x, int16_t y);
