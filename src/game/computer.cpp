#include "game/computer.h"

// Placeholder until the computer's turn is built.
void computer_turn(int16_t) {}
