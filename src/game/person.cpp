#include "game/person.h"

// Placeholder until the person's turn is built.
void play_person_turn(int16_t) {}
void playing_menu() {}
int16_t handle_game_command(int16_t&, int16_t item) { return item; }
void show_cursor_square(int16_t, int16_t) {}
