// One recorded move on a side-panel row: its number and the two squares in
// the current numbering style, with the capture and check marks.
#pragma once
#include <cstdint>

// Move n of the game record on text row `row` of the side panel.
void show_move_line(int16_t n, int16_t row);
