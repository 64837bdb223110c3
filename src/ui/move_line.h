// One recorded move on a side-panel row: its number and the two squares in
// the current numbering style, with the capture and check marks.
#pragma once
#include <cstdint>

// The move number n in the four columns before a move's text (columns 1 to
// 4 of the row): left-aligned, and from 10000 on its last four digits, so
// that the move text at column 6 stays apart from it.
void show_move_number(int16_t n, int16_t row);
// Move n of the game record on text row `row` of the side panel.
void show_move_line(int16_t n, int16_t row);
