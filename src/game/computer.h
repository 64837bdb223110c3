// The computer's turn: the stop request, the move choice, the slide and
// highlights, the commit. Its pieces also serve the engine's turn
// (engine_player.h), so a move comes to the board the same way whoever
// chose it.
#pragma once
#include <cstdint>

void computer_turn(int16_t side);

// The stop request at the start of a computer's turn: F10 when game_stop is
// set, else the first key waiting (the rest are dropped), through the
// command handler. True when the game stops (game_stop is then non-zero).
bool computer_stop_requested();
// One key typed while the computer's side is to move, as the stop request
// takes it (the command handler opening on Capture View); true for sTop.
bool computer_command(int16_t key);
// Shows, applies and commits the move of the from and to squares (a pass
// when they are equal); prev is the to square before the turn, whose
// highlight goes. Leaves the value stack empty.
void play_computer_move(int16_t side, int16_t prev_col, int16_t prev_row);
// The built-in choice for side, played as above (after begin_turn).
void play_built_in_move(int16_t side);
