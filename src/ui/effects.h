// Effects that accompany play: the capture view over the middle of the
// board, the slide of a piece from square to square (which also makes the
// move on live_board) and the PC-speaker signals of the five events.
#pragma once
#include <cstdint>

#include "core/board.h"

constexpr int16_t SOUND_REFUSED = 1;
constexpr int16_t SOUND_MOVE = 2;
constexpr int16_t SOUND_PASS = 3;  // silent
constexpr int16_t SOUND_CAPTURE = 4;
constexpr int16_t SOUND_CHECK = 5;

// Every piece captured up to the current position, until a key is pressed;
// "Empty Data !" before the first move.
void show_captures();
// Draws the move (gliding when slide is on), then applies it to live_board;
// returns the code that stood on the destination (0 for the same square,
// when nothing is drawn or changed).
PieceCode move_piece_on_screen(int16_t from_col, int16_t from_row, int16_t to_col, int16_t to_row);
// The signal of an event; returns when it has finished. Silent when
// sound_off is non-zero, and for event 3 and unknown codes.
void play_sound(int16_t event);
