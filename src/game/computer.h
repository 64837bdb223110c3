// The computer's turn: the stop request, the move choice, the slide and
// highlights, the commit.
#pragma once
#include <cstdint>

void computer_turn(int16_t side);
