// A person's turn at the keyboard: the cursor and two-digit squares, the
// choice of a piece and its target, and the in-game commands of the
// playing-now menu (also used by the computer's turn and after a win).
#pragma once
#include <cstdint>

void play_person_turn(int16_t side);
// Side labels, player kinds and the playing-now menu in the lower panel.
void playing_menu();
// Carries out the command that key names (F10 opens the menu first) and
// returns the item to highlight next; key comes back as the command's
// letter, 0 when the menu was closed without one, else unchanged.
int16_t handle_game_command(int16_t& key, int16_t item);
// The cursor square's notation on the entry row.
void show_cursor_square(int16_t phase, int16_t row);
