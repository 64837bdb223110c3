// The two game clocks: seconds charged to each side since the game was
// prepared.
#pragma once
#include <cstdint>

extern int32_t cho_clock;
extern int32_t han_clock;
