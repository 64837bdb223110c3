// The turn loop: the move goes to CHO and HAN in turn (a person or the
// computer each), every move is committed through one step that tests for
// check and the end of the game, records, shows and sounds it; the two
// clocks, the take-back of one move and the dialogue after a win.
#pragma once
#include <cstdint>

// Calendar second at which the running turn began.
extern int32_t turn_start_time;

// New Game and Continue: plays until a side wins (and the player leaves) or
// the game is stopped.
void run_turn_loop();
// Charges the clock of the side that moved before and shows the clocks, the
// side labels and the side's previous move.
void begin_turn(int16_t side);
// After a move made on live_board (from, to and captured_piece describe it):
// check mark, game end, record (or advance in replay), move line, sound.
void commit_move(int16_t side);
// A clock on its row of the panel, "%02ld:%02ld:%02ld" (CHO row 3, HAN 7).
void show_clock(int16_t row, int32_t clock);
// The clock of side with the time of the turn running now added, as the
// next begin_turn will charge it.
void show_running_clock(int16_t side);
// Undoes the move before record_current (the record is not cut).
void take_back_move();
// The win dialogue when game_stop is 1; returns game_stop.
int16_t settle_game_end();
// The side to move by the turn rule: CHO when record_current's number mod 2
// equals cho_first.
int16_t side_to_move();
