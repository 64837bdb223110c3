// Square notation in the three numbering styles ("COM", "NEW", "OLD") chosen
// by the kibo_style setting.
#pragma once
#include <cstdint>

// 0 "COM", 1 "NEW", 2 "OLD".
extern int16_t kibo_style;

int16_t notation_first(int16_t col, int16_t row);
int16_t notation_second(int16_t col, int16_t row);
