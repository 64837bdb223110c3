// The game as every screen and file layer sees it: whether the board holds a
// game or an edited setup, the new-game preparation and the redraw of the
// playing screen.
#pragma once
#include <cstdint>

// 1: live_board and the record belong to a game that Continue resumes and
// RePlay replays; 0: the board holds an edited setup.
extern int16_t board_holds_game;

// Empty record, clocks at 0, cursor on the first side's side, setup_board
// copied into live_board. Draws nothing.
void prepare_new_game();
// Board, coordinate labels and upper panel.
void refresh_game_screen();
