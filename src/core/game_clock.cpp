/*
 * Storage for both sides' clocks, zero at program start.
 */
#include "core/game_clock.h"

int32_t cho_clock = 0;
int32_t han_clock = 0;
