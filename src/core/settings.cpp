/*
 * Holds the option globals, their display texts and the turn rule. set_default_settings also
 * resets the boards and cursor kept elsewhere, but not the game record or clocks.
 */
#include "core/settings.h"

#include "core/board.h"
#include "core/notation.h"

int16_t slide = 1;
int16_t sound_off = 0;
int16_t cho_first = 1;
int16_t view_path = 1;
int16_t cho_player = 0;
int16_t han_player = 1;

namespace {
const char PLAYER_KIND[2][9] = {"COMPUTER", "HUMAN   "};
const char KIBO_STYLE[3][4] = {"COM", "NEW", "OLD"};
}  // namespace

// With first = 1, move 1 is CHO's and move 2 HAN's; first = 0 swaps them.
int16_t side_of_move(int16_t number, int16_t first) { return number % 2 == first ? CHO : HAN; }
int16_t side_of_move(int16_t number) { return side_of_move(number, cho_first); }

const char* player_kind_text(int16_t player) { return PLAYER_KIND[player == 1 ? 1 : 0]; }
const char* on_off_text(bool on) { return on ? "On " : "Off"; }
int16_t flag_toggled(int16_t value) { return value == 0 ? 1 : 0; }
void next_kibo_style() { kibo_style = static_cast<int16_t>((kibo_style + 1) % 3); }

// An out-of-range style shows as "COM" instead of indexing past the table.
const char* kibo_style_text(int16_t style) { return KIBO_STYLE[style >= 0 && style <= 2 ? style : 0]; }

void set_default_settings() {
  copy_board(setup_board, factory_board);
  copy_board(live_board, factory_board);
  kibo_style = 1;
  slide = 1;
  sound_off = 0;
  cho_first = 1;
  view_path = 1;
  cho_player = 0;
  han_player = 1;
  cursor_col = 3;
  cursor_row = 7;
}
