/*
 * Runs a game from its first turn to the moment it stops. run_turn_loop gives each side its turn
 * by the number of the current record entry, and after each turn asks settle_game_end whether to
 * go on. The state is shared through globals: the from and to squares, the record pointers, the
 * two clocks and game_stop, where 0 means play on. A move must already stand on the board when
 * commit_move tests and records it. Taking back walks the same record the other way.
 */
#include "game/turn.h"

#include "core/board.h"
#include "core/game_clock.h"
#include "core/record.h"
#include "core/settings.h"
#include "core/value_stack.h"
#include "engine/check.h"
#include "game/computer.h"
#include "game/engine_player.h"
#include "game/online_player.h"
#include "game/person.h"
#include "game/start.h"
#include "platform/dos.h"
#include "ui/board_view.h"
#include "ui/effects.h"
#include "ui/game_state.h"
#include "ui/input.h"
#include "ui/layout.h"
#include "ui/move_line.h"

int32_t turn_start_time = 0;

namespace {
constexpr int16_t STOP_ITEM = 7;  // "sTop" in the playing-now menu

// A turn of side, or at the record's end the game stops as sTop stops it:
// the record and the board stay, to be saved, replayed or printed.
void play_turn_of(int16_t side) {
  if (record_full()) {
    show_message(2, "Not enough memory !");
    // settle_game_end hands 10 straight back, so the loop ends without a win dialogue.
    game_stop = 10;
    return;
  }
  if (online_game())
    online_turn(side);
  else if ((side == CHO ? cho_player : han_player) == 1)
    play_person_turn(side);
  else if (engine_plays())
    engine_turn(side);
  else
    computer_turn(side);
}


// Takes back the move before record_current and cuts the record there.
void take_back_and_cut() {
  // The step back must come first, as the cut is made at the new record_current. With record_last
  // equal to it, the next commit_move appends instead of stepping through old moves.
  take_back_move();
  record_last = record_current;
  record_truncate(record_current);
}
}  // namespace

// Example: 3725 seconds show as 01:02:05.
void show_clock(int16_t row, int32_t clock) {
  show_text('w', row, 6, "%02ld:%02ld:%02ld", static_cast<long>(clock / 3600), static_cast<long>(clock % 3600 / 60),
            static_cast<long>(clock % 60));
}

void show_running_clock(int16_t side) {
  // Nothing is stored here, so repeated calls do not count the same seconds twice.
  const int32_t running = dos_time() - turn_start_time;
  if (side == CHO)
    show_clock(3, cho_clock + running);
  else
    show_clock(7, han_clock + running);
}

int16_t side_to_move() { return side_of_move(record_current->number); }

void run_turn_loop() {
  if (online_game()) enter_online_game();
  playing_menu();
  turn_start_time = dos_time();
  game_stop = 0;
  record_truncate(record_current);
  record_last = record_current;
  for (;;) {
    // The side is worked out afresh before each half, so HAN may begin, and a take-back in
    // settle_game_end may return the move to either side.
    if (side_to_move() == CHO) play_turn_of(CHO);
    if (settle_game_end() != 0) break;
    if (side_to_move() == HAN) play_turn_of(HAN);
    if (settle_game_end() != 0) break;
  }
  draw_square(to_col, to_row, cell(to_col, to_row));
  board_holds_game = 1;
  copy_board(final_board, live_board);
  clear_text_row(12, 1);
  leave_online_game();
}

void begin_turn(int16_t side) {
  const int32_t now = dos_time();
  // The seconds since turn_start_time belong to the opponent of side, whose turn has just ended.
  if (side == HAN)
    cho_clock += now - turn_start_time;
  else
    han_clock += now - turn_start_time;
  turn_start_time = dos_time();
  show_clock(3, cho_clock);
  show_clock(7, han_clock);
  show_text(side == CHO ? 'W' : 'w', 2, 1, "<CHO>");
  show_text(side == HAN ? 'W' : 'w', 6, 1, "<HAN>");
  if (record_current->number > 2) {
    const int16_t r = side == CHO ? 4 : 8;
    show_move_line(static_cast<int16_t>(record_current->number - 2), r);
    show_move_number(record_current->number, static_cast<int16_t>(r + 1));
    show_text('w', static_cast<int16_t>(r + 1), 6, "- - : - - ");
  }
}

void commit_move(int16_t side) {
  const int16_t other = static_cast<int16_t>(HAN - side);
  // The attack tests work on the shared from and to squares, so the move is saved here and popped
  // below in reverse order.
  push_values(4, from_col, from_row, to_col, to_row);
  locate_kings(side);
  check_flag = square_attacked(side) == 1 ? 1 : 0;
  from_col = own_king_col;
  from_row = own_king_row;
  forward_dir = static_cast<int16_t>(-forward_dir);
  // Asked with the mover's own king in from and forward_dir turned round: if the other side
  // attacks it, the mover has lost. forward_dir stays turned afterwards.
  if (square_attacked(other) == 1) {
    game_stop = 1;
    winner = other;
  }
  pop_values(4, to_row, to_col, from_row, from_col);

  // At the record's end the move is appended; otherwise it is a replay and the pointer just
  // advances. Flags pack both facts: check with captured piece 13 gives 29, and 29 % 16 is 13
  // again.
  if (record_current == record_last)
    record_append(pack_square(from_col, from_row), pack_square(to_col, to_row),
                  static_cast<int16_t>(check_flag * 16 + captured_piece));
  else
    record_current = record_current->next;
  show_move_line(record_current->prev->number, side == CHO ? 5 : 9);

  if (check_flag == 1)
    play_sound(SOUND_CHECK);
  else if (from_col == to_col && from_row == to_row)
    play_sound(SOUND_PASS);
  else if (captured_piece != 0)
    play_sound(SOUND_CAPTURE);
  else
    play_sound(SOUND_MOVE);
}

void take_back_move() {
  if (record_current->number < 2) {
    show_message(3, "Can't Back Move !");
    return;
  }
  record_current = record_current->prev;
  const int16_t n = record_current->number;
  int16_t flags = 0;
  record_find(n, from_col, from_row, to_col, to_row, flags);
  move_piece_on_screen(to_col, to_row, from_col, from_row);
  const bool pass = from_col == to_col && from_row == to_row;
  // A pass has one square for from and to, so writing the captured piece there would overwrite the
  // piece standing on it.
  if (!pass) {
    set_cell(to_col, to_row, static_cast<PieceCode>(flags % 16));
    if (flags % 16 != 0) draw_square(to_col, to_row, cell(to_col, to_row));
  }

  int16_t s;
  if (pass)
    s = side_of_move(n);
  else
    s = cell(from_col, from_row) > 8 ? HAN : CHO;
  // Needs record_current already moved back; it charges the side that was thinking when the move
  // was undone.
  begin_turn(s);

  const int16_t r = s == CHO ? 4 : 8;
  if (n < 3) {
    show_text('w', r, 1, "     - - : - -");
    show_move_number(n, static_cast<int16_t>(r + 1));
    show_text('w', static_cast<int16_t>(r + 1), 6, "- - : - -");
  }
  // q is the opponent's first row. With CHO to move at n = 5, rows 8 and 9 show moves 2 and 4.
  const int16_t q = s == CHO ? 8 : 4;
  if (n > 3)
    show_move_line(static_cast<int16_t>(n - 3), q);
  else
    show_text('w', q, 1, "     - - : - -");
  if (n > 1)
    show_move_line(static_cast<int16_t>(n - 1), static_cast<int16_t>(q + 1));
  else
    show_text('w', static_cast<int16_t>(q + 1), 1, "     - - : - -");
}

int16_t settle_game_end() {
  if (game_stop == 0 || game_stop == 10) return game_stop;
  int16_t key = show_message(3, winner == HAN ? "HAN Win !" : "CHO Win !");
  if (key == KEY_ESC) return 1;
  int16_t item = STOP_ITEM;
  for (;;) {
    item = handle_game_command(key, item);
    if (key == 'b') {
      // An online game's end is the log's: nothing is taken back.
      if (record_current->number < 2 || online_game()) {
        show_message(3, "Can't BackMove !");
      } else {
        // Clearing game_stop lets run_turn_loop continue. Up to two moves go, so from entry 8 play
        // resumes at 6, with the same side to move.
        game_stop = 0;
        take_back_and_cut();
        if (record_current->number > 1) take_back_and_cut();
      }
      break;
    }
    if (key == 't') {
      if (show_message(3, "Go to Main ?") == 'n') {
        key = KEY_F10;
        continue;
      }
      break;
    }
    key = KEY_F10;
  }
  return game_stop;
}
