#include "game/computer.h"

#include "core/board.h"
#include "core/value_stack.h"
#include "engine/search.h"
#include "game/person.h"
#include "game/turn.h"
#include "platform/dos.h"
#include "ui/board_view.h"
#include "ui/effects.h"
#include "ui/input.h"

namespace {
constexpr int16_t CAPTURE_VIEW_ITEM = 2, STOP_ITEM = 7;

// The details of the last choice; large, so kept out of the stack.
ComputerChoice last_choice;
}  // namespace

bool computer_command(int16_t key) { return handle_game_command(key, CAPTURE_VIEW_ITEM) == STOP_ITEM; }

bool computer_stop_requested() {
  // A key typed while the computer thought earlier is a request: the first
  // one counts, the rest are dropped.
  int16_t key = game_stop != 0 ? KEY_F10 : read_key(0);
  while (bioskey(1) != 0) bioskey(0);
  if (key != 0 && computer_command(key)) game_stop = 10;
  return game_stop != 0;
}

void play_computer_move(int16_t side, int16_t prev_col, int16_t prev_row) {
  if (from_col == to_col && from_row == to_row) {
    captured_piece = 0;
    draw_square(prev_col, prev_row, cell(prev_col, prev_row));
  } else {
    captured_piece = move_piece_on_screen(from_col, from_row, to_col, to_row);
    draw_square(prev_col, prev_row, cell(prev_col, prev_row));
    highlight_square(to_col, to_row);
  }
  commit_move(side);
  clear_values();
}

void play_built_in_move(int16_t side) {
  choose_computer_move(side, last_choice);
  play_computer_move(side, last_choice.prev_col, last_choice.prev_row);
}

void computer_turn(int16_t side) {
  search_side = side;
  if (computer_stop_requested()) return;
  begin_turn(side);
  play_built_in_move(side);
}
