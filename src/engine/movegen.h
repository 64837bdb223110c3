// Move generation: every target of the piece on the from square of
// live_board, in a fixed try order, each passed through the shared to square
// to on_move_generated, whose action depends on gen_mode.
#pragma once
#include <cstdint>

constexpr int16_t GEN_SEARCH = 0;      // the computer's candidate: examine_candidate
constexpr int16_t GEN_REPLY = 1;       // the opponent's capture of a search_side piece: examine_reply
constexpr int16_t GEN_VALIDATE = 5;    // target_found := 1 when the target is the cursor square
constexpr int16_t GEN_ERASE_PATH = 6;  // erase_path_square(target)
constexpr int16_t GEN_SHOW_PATH = 7;   // show_path_square(target)

// Board drawing for the two path modes, installed by the screen layer
// (draw_square with the code on the square, and highlight_square). Null: the
// mode does nothing.
extern void (*erase_path_square)(int16_t col, int16_t row);
extern void (*show_path_square)(int16_t col, int16_t row);

// 1 when the to square is empty or holds a piece of the other side than the
// piece on the from square.
int16_t can_land();
// 1 when the to square is not empty.
int16_t target_occupied();

void on_move_generated();

void gen_soldier_moves();
void gen_palace_moves();  // guard and king
void gen_elephant_moves();
void gen_horse_moves();
void gen_cannon_moves();
void gen_chariot_moves();

// The generator of the piece on the from square (nothing for an empty square).
void gen_piece_moves();
// Every piece of side (0 CHO, 8 HAN), column by column, row by row.
void gen_side_moves(int16_t side);
