// The options that survive from one run to the next, as globals, and the
// built-in defaults. The numbering style (kibo_style) lives with the notation
// and the cursor square with the shared move state.
#pragma once
#include <cstdint>

extern int16_t slide;       // non-zero: a moved piece glides
extern int16_t sound_off;   // 0: sounds play
extern int16_t cho_first;   // 1: CHO moves first; 0: HAN
extern int16_t view_path;   // non-zero: reachable points are marked
extern int16_t cho_player;  // 1 a person; 0 (or any other value) the computer
extern int16_t han_player;

// "HUMAN   " (padded to the width of "COMPUTER") for 1, "COMPUTER" for every
// other value: the computer plays a side whose field is not 1.
const char* player_kind_text(int16_t player);
// The side (CHO 0, HAN 8) that plays move `number` by the turn rule: CHO when
// number mod 2 equals cho_first.
int16_t side_of_move(int16_t number);
// The same rule for a game whose first side is given: first as cho_first.
int16_t side_of_move(int16_t number, int16_t first);
// "COM", "NEW", "OLD" by kibo_style (0..2).
const char* kibo_style_text(int16_t style);
// "On " or "Off", as every screen shows an option.
const char* on_off_text(bool on);
// How a menu flips an option: 1 for 0, 0 for any other value.
int16_t flag_toggled(int16_t value);
// The next numbering style: COM, NEW, OLD, then COM again.
void next_kibo_style();

// Factory position into setup_board and live_board; every option to its
// default. Touches no file and draws nothing.
void set_default_settings();
