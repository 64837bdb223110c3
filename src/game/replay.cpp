#include "game/replay.h"

#include <cstdlib>
#include <cstring>

#include "core/board.h"
#include "core/game_clock.h"
#include "core/record.h"
#include "core/settings.h"
#include "game/start.h"
#include "game/turn.h"
#include "platform/dos.h"
#include "ui/board_view.h"
#include "ui/effects.h"
#include "ui/game_state.h"
#include "ui/input.h"
#include "ui/layout.h"
#include "ui/menu.h"
#include "ui/pointer_map.h"

namespace {
constexpr int16_t ITEMS = 11, FIRST_ROW = 13;
constexpr int16_t PRIME = 0, NEXT = 1, BACK = 2, AUTO = 3, SOUND = 4, SLIDE = 5, KIBO = 6, DELAY = 7, CAPTURES = 8,
                  FINAL = 9, STOP = 10;
// The letter of each item, by index.
constexpr char LETTERS[ITEMS + 1] = "pnbaslkdcft";
// The same letters for the pointer: a click on an item while the moves play
// by themselves is its letter.
constexpr int16_t ROW_KEYS[ITEMS] = {'p', 'n', 'b', 'a', 's', 'l', 'k', 'd', 'c', 'f', 't'};

void show_board_until_key(const Board& board) {
  for (int16_t col = 0; col < BOARD_COLS; ++col)
    for (int16_t row = 0; row < BOARD_ROWS; ++row) draw_square(col, row, board.cells[cell_index(col, row)]);
  {
    const PointerScope wait(any_key());
    read_key(1);
  }
  redraw_board();
}

// The side that made the recorded move now to be played or taken back: the
// side of the piece on square (col, row), or for a pass the turn rule's.
int16_t mover_side(bool pass, int16_t col, int16_t row) {
  if (pass) return side_to_move();
  return cell(col, row) > 8 ? HAN : CHO;
}

void next_move() {
  if (record_current == record_last) {
    show_message(3, "Game End !");
    return;
  }
  const int16_t marked_col = to_col, marked_row = to_row;
  int16_t flags = 0;
  record_find(record_current->number, from_col, from_row, to_col, to_row, flags);
  const bool pass = from_col == to_col && from_row == to_row;
  begin_turn(mover_side(pass, from_col, from_row));
  captured_piece = move_piece_on_screen(from_col, from_row, to_col, to_row);
  if (on_board(marked_col, marked_row)) draw_square(marked_col, marked_row, cell(marked_col, marked_row));
  if (!pass) highlight_square(to_col, to_row);
  commit_move(mover_side(pass, to_col, to_row));
}

void show_on_off(int16_t row, bool on) { show_text('w', row, 7, "%s", on_off_text(on)); }
}  // namespace

void replay_menu() {
  clear_panel('d');
  show_text('W', 11, 1, " == RePlay == ");
  show_text('w', 2, 6, " RePlay  ");
  show_text('w', 6, 6, " RePlay  ");
  draw_menu(ITEMS, FIRST_ROW, "Prime Board", "Next  Move ", "Back  Move ", "Auto  Off  ", "Sound      ",
            "sLide      ", "Kibo       ", "Delay  5 dsec", "Capture View", "Final Board", "sTop");
  show_on_off(17, sound_off == 0);
  show_on_off(18, slide == 1);
  show_text('w', 19, 7, "%s", kibo_style_text(kibo_style));
  declare_panel_keys(FIRST_ROW, ITEMS, ROW_KEYS);
}

void run_replay() {
  bool auto_play = false;
  int16_t replay_delay = 5;
  int16_t selection = 0;
  char delay_text[3] = "";

  cho_clock = 0;
  han_clock = 0;
  turn_start_time = dos_time();

  // Which side made move 1 shows on the board at the start of the record.
  // Entered again after leaving early, the board is further on and the side
  // that moved first stays as it was. A pass leaves nothing to look at: the
  // first real move tells whose it was, and the sides alternate up to it.
  if (record_current == record_first) {
    int16_t flags = 0;
    int16_t k = 1;
    for (const MoveNode* n = record_first; n != record_last && n->from == n->to; n = n->next) ++k;
    if (k >= record_last->number) k = 1;  // passes only
    record_find(k, from_col, from_row, to_col, to_row, flags);
    const bool cho_made_k = cell(from_col, from_row) < 8;
    cho_first = cho_made_k == (k % 2 == 1) ? 1 : 0;
    record_find(1, from_col, from_row, to_col, to_row, flags);
  }
  draw_side_panel();
  redraw_board();
  replay_menu();

  while (selection != STOP) {
    if (auto_play) {
      if (kbhit() || record_current == record_last) {
        auto_play = false;
        show_text('w', 16, 7, "Off");
        selection = read_key(0);
        while (kbhit()) read_key(0);
      } else {
        delay(static_cast<uint16_t>(replay_delay * 100));
      }
    }
    if (!auto_play && selection >= 0 && selection <= STOP) selection = choose_menu_item(ITEMS, FIRST_ROW, selection);
    if (selection == KEY_ESC) selection = STOP;
    if (selection > STOP) {
      const char* letter = selection < 0x80 ? std::strchr(LETTERS, selection) : nullptr;
      selection = letter && *letter ? static_cast<int16_t>(letter - LETTERS) : int16_t{-1};
    }
    switch (selection) {
      case PRIME:
        show_board_until_key(setup_board);
        break;
      case NEXT:
        next_move();
        break;
      case BACK:
        take_back_move();
        break;
      case AUTO:
        auto_play = true;
        show_text('w', 16, 7, "On ");
        selection = NEXT;
        break;
      case SOUND:
        sound_off = flag_toggled(sound_off);
        show_on_off(17, sound_off == 0);
        break;
      case SLIDE:
        slide = flag_toggled(slide);
        show_on_off(18, slide == 1);
        break;
      case KIBO:
        next_kibo_style();
        show_text('w', 19, 7, "%s", kibo_style_text(kibo_style));
        draw_coordinate_labels();
        break;
      case DELAY: {
        clear_text_row(20, 8);
        read_line(20, 7, 2, delay_text);
        const size_t n = std::strlen(delay_text);
        bool digits = n >= 1 && n <= 2;
        for (size_t i = 0; i < n; ++i) digits = digits && delay_text[i] >= '0' && delay_text[i] <= '9';
        replay_delay = digits ? static_cast<int16_t>(std::atoi(delay_text)) : int16_t{5};
        show_text('w', 20, 7, "%d dsec", replay_delay);
        break;
      }
      case CAPTURES:
        show_captures();
        break;
      case FINAL:
        show_board_until_key(final_board);
        break;
      case STOP:
        selection = show_message(3, "Go to Main ?") == 'n' ? NEXT : STOP;
        break;
      default:
        selection = NEXT;
        break;
    }
  }
  if (on_board(to_col, to_row)) draw_square(to_col, to_row, cell(to_col, to_row));
  game_stop = 0;
  board_holds_game = 1;
}
