// The Change Set screen: a menu in the lower panel that edits the start
// position (formation swaps, rotation, clearing, the board editor), sets the
// options (the Miscellany screen) and reads, resets or stores them through
// the setup file. Leaving it makes an edited live_board the start position.
#pragma once
#include <cstdint>

// Clears the lower panel and shows the title and the nine items.
void change_set_menu();
// Runs the screen until "Quit" (q or Esc). Called from the main menu.
void change_set_screen();


// The commands, each on live_board and setup_board as the screen runs them.
void pozin_change();
void rotate_board();
void clear_board();
