#include "ui/game_state.h"

#include "core/board.h"
#include "core/game_clock.h"
#include "core/record.h"
#include "core/settings.h"
#include "engine/check.h"
#include "ui/board_view.h"
#include "ui/layout.h"

int16_t board_holds_game = 0;

void prepare_new_game() {
  game_stop = 0;
  board_holds_game = 1;
  record_clear();
  // The first side's direction on the board as it stands, before the start
  // position is copied in.
  locate_kings(cho_first == 1 ? CHO : HAN);
  from_col = from_row = to_col = to_row = 0;
  cursor_col = 3;
  cursor_row = forward_dir == 1 ? 2 : 7;
  cho_clock = 0;
  han_clock = 0;
  copy_board(live_board, setup_board);
}

void refresh_game_screen() {
  redraw_board();
  draw_coordinate_labels();
  draw_side_panel();
}
