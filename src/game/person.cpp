/*
 * Runs one turn of a person at the board. play_person_turn reads keys in a loop, hands command
 * keys to handle_game_command and goes from nothing chosen to a piece chosen to a move made, or to
 * a pass. The move itself travels in shared globals (from_col, from_row, to_col, to_row,
 * captured_piece), while cursor_col and cursor_row hold the square pointed at. Whether a move is
 * allowed is left to the move generator, which runs in one mode to validate a target and in two
 * others to mark and erase the chosen piece's path.
 */
#include "game/person.h"

#include "core/board.h"
#include "core/notation.h"
#include "core/record.h"
#include "core/settings.h"
#include "core/value_stack.h"
#include "engine/check.h"
#include "engine/movegen.h"
#include "game/online_player.h"
#include "game/turn.h"
#include "ui/board_view.h"
#include "ui/effects.h"
#include "ui/input.h"
#include "ui/layout.h"
#include "ui/menu.h"
#include "ui/move_line.h"
#include "ui/pointer_map.h"

namespace {
constexpr int16_t MENU_ITEMS = 8, MENU_FIRST_ROW = 13, OPTION_COL = 12;
// The command letter of each playing-menu item, by index.
constexpr char COMMAND_LETTERS[MENU_ITEMS] = {'p', 'b', 'c', 's', 'l', 'k', 'v', 't'};
// What a click on the rows of the playing screen's panel stands for: the
// "F0 to Menu" line, then each item's letter.
constexpr int16_t PANEL_ROW_KEYS[1 + MENU_ITEMS] = {KEY_F10, 'p', 'b', 'c', 's', 'l', 'k', 'v', 't'};

// Phases of a person's turn.
constexpr int16_t NOTHING_CHOSEN = 0, PIECE_CHOSEN = 1, MOVE_MADE = 2, PASSED = 3;

int16_t s16(int v) { return static_cast<int16_t>(v); }

void show_sound_state() { show_text('w', 16, OPTION_COL, "%s", on_off_text(sound_off == 0)); }
void show_slide_state() { show_text('w', 17, OPTION_COL, "%s", on_off_text(slide == 1)); }
void show_kibo_state() { show_text('w', 18, OPTION_COL, "%s", kibo_style_text(kibo_style)); }
void show_view_path_state() { show_text('w', 19, OPTION_COL, "%s", on_off_text(view_path == 1)); }

// The generator of the piece on the from square in a path mode.
void mark_path() {
  gen_mode = GEN_SHOW_PATH;
  gen_piece_moves();
}
void erase_path() {
  gen_mode = GEN_ERASE_PATH;
  gen_piece_moves();
}

void cursor_to_from_square() {
  cursor_col = from_col;
  cursor_row = from_row;
}

bool is_digit_key(int16_t key) { return key >= '0' && key <= '9'; }

// A digit as the first number of a square in the current numbering.
void set_cursor_from_first_digit(int16_t d) {
  // In style 2 the first digit is the row, and 0 becomes -1 and wraps to row 9. In the other
  // styles it is the column, and 9 leaves column 0 until the second digit is read.
  if (kibo_style == 2)
    cursor_row = s16(d - 1);
  else
    cursor_col = d;
  cursor_col = s16(cursor_col % 9);
  cursor_row = s16((cursor_row + 10) % 10);
}

// A digit as the second number of a square.
void set_cursor_from_second_digit(int16_t e) {
  if (kibo_style == 0) {
    cursor_row = e;
  } else if (kibo_style == 2) {
    cursor_col = s16(e - 1);
  } else {
    // Squares are numbered from 1 along each column: 11 is column 1, row 0. A second digit 0 still
    // belongs to the column before, so 10 is column 0, row 9, and 90 goes from column 0 to -1 and
    // wraps to column 8, row 9.
    cursor_row = s16(e - 1);
    if (e == 0) cursor_col = s16(cursor_col - 1);
  }
  cursor_col = s16((cursor_col + 9) % 9);
  cursor_row = s16((cursor_row + 10) % 10);
}

void redraw_cursor() {
  update_cursor(1);
  update_cursor(0);
}

// The codes 0 and 8 belong to neither side, so choosing a square that holds one is refused.
bool own_piece(PieceCode code, int16_t side) { return side == HAN ? code > 8 : code >= 1 && code <= 7; }

// Takes back the move before record_current and cuts the record there.
void take_back_and_cut() {
  // Replay calls take_back_move alone and can step forward again. Here the moves beyond are
  // dropped, so the take-back must come first and leave record_current at the new end.
  take_back_move();
  record_last = record_current;
  record_truncate(record_current);
}
}  // namespace

void playing_menu() {
  const int16_t side = side_to_move();
  show_text(side == CHO ? 'W' : 'w', 2, 1, "<CHO>");
  show_text(side == HAN ? 'W' : 'w', 6, 1, "<HAN>");
  show_text('w', 2, 7, "%s", side_kind_text(CHO));
  show_text('w', 6, 7, "%s", side_kind_text(HAN));
  clear_panel('d');
  show_text('w', 11, 1, "=>Playing Now !");
  show_text('W', 12, 1, "  F0 to Menu ");
  draw_menu(MENU_ITEMS, MENU_FIRST_ROW, "Pass", "Back Move", "Capture View", "Sound ", "sLide ", "Kibo  ",
            "ViewPath ", "sTop");
  // The clickable rows begin one above the items: row 12 gives F10, row 13 'p' and row 20 't'.
  declare_panel_keys(MENU_FIRST_ROW - 1, 1 + MENU_ITEMS, PANEL_ROW_KEYS);
  show_sound_state();
  show_slide_state();
  show_kibo_state();
  show_view_path_state();
}

// An index from the menu and a letter are both brought to the item's index and then to its letter:
// picking Kibo gives 5, typing 'k' finds 5, and either way key ends as 'k' and 5 is returned. A
// key of 0 to 7 counts as an index even when no menu was opened.
int16_t handle_game_command(int16_t& key, int16_t item) {
  bool menu_opened = false;
  if (key == KEY_F10) {
    menu_opened = true;
    key = choose_menu_item(MENU_ITEMS, MENU_FIRST_ROW, item);
    // Leaving the menu with Esc counts as sTop.
    if (key == KEY_ESC) key = 't';
  }
  int16_t command = -1;
  if (key >= 0 && key < MENU_ITEMS) {
    command = key;
  } else {
    for (int16_t i = 0; i < MENU_ITEMS; ++i)
      if (key == COMMAND_LETTERS[i]) command = i;
  }
  if (command < 0) {
    if (menu_opened) key = 0;
    return item;
  }
  key = COMMAND_LETTERS[command];
  switch (key) {
    case 'c':
      show_captures();
      break;
    case 's':
      sound_off = flag_toggled(sound_off);
      show_sound_state();
      break;
    case 'l':
      slide = flag_toggled(slide);
      show_slide_state();
      break;
    case 'k':
      next_kibo_style();
      show_kibo_state();
      draw_coordinate_labels();
      break;
    case 'v':
      view_path = flag_toggled(view_path);
      show_view_path_state();
      break;
    // Pass, Back Move and sTop do nothing here; the caller acts on the letter left in key.
    default:
      break;
  }
  return command;
}

void show_cursor_square(int16_t phase, int16_t row) {
  const int16_t first = notation_first(cursor_col, cursor_row), second = notation_second(cursor_col, cursor_row);
  if (phase == NOTHING_CHOSEN)
    show_text('w', row, 6, "%d %d : - - ", first, second);
  else
    show_text('w', row, 11, " %d %d ", first, second);
}

// Just a move or a pass reaches commit_move. sTop, a take-back that leaves the other side to move,
// and an online log that takes the turn away return early with nothing committed.
void play_person_turn(int16_t side) {
  clear_values();
  captured_piece = 0;
  locate_kings(side);
  begin_turn(side);
  const int16_t r = side == HAN ? 9 : 5;
  show_move_number(record_current->number, r);
  update_cursor(0);
  int16_t phase = NOTHING_CHOSEN;
  int16_t item = 0;
  const PointerScope board(board_points());

  while (phase < MOVE_MADE) {
    int16_t key = move_cursor_by_key();
    if (is_digit_key(key)) {
      set_cursor_from_first_digit(s16(key - '0'));
      redraw_cursor();
      show_cursor_square(phase, r);
      // If the second key is no digit it is handled below like any other, so one digit and then
      // Enter chooses the square the cursor has reached so far.
      key = move_cursor_by_key();
      if (is_digit_key(key)) {
        set_cursor_from_second_digit(s16(key - '0'));
        redraw_cursor();
        show_cursor_square(phase, r);
        // A complete square chooses at once, as if Space had been pressed on it.
        key = KEY_SPACE;
      }
    }
    // Keys 0 to 7 must stay out: handle_game_command would take 0 for the first item and pass the
    // turn.
    if (key < 0 || key > 7) item = handle_game_command(key, item);

    bool show_square = true;
    if (key == 'p') {
      update_cursor(1);
      // The target of the move before may still be highlighted; this draws it plain again.
      draw_square(to_col, to_row, cell(to_col, to_row));
      if (phase == PIECE_CHOSEN) {
        if (view_path == 1) erase_path();
        draw_square(from_col, from_row, cell(from_col, from_row));
      }
      phase = PASSED;
      show_square = false;
    } else if (key == 'b') {
      update_cursor(1);
      if (phase == PIECE_CHOSEN) {
        if (view_path == 1) erase_path();
        draw_square(from_col, from_row, cell(from_col, from_row));
        cursor_to_from_square();
        phase = NOTHING_CHOSEN;
      }
      if (online_game()) {
        online_back_move();
      } else if (record_current->number >= 2) {
        // One take-back undoes the other side's move, a second this side's own. From number 3 both
        // are done and this person moves again at 1; from number 2 the first already reaches 1.
        take_back_and_cut();
        // The other side is to move now: the turn ends without a commit.
        if (record_current->number <= 1) return;
        take_back_and_cut();
      } else {
        show_message(3, "Can't BackMove !");
      }
      update_cursor(0);
      phase = NOTHING_CHOSEN;
      show_square = false;
    } else if (key == 't') {
      update_cursor(1);
      if (phase == PIECE_CHOSEN && view_path == 1) erase_path();
      if (phase == PIECE_CHOSEN)
        draw_square(from_col, from_row, cell(from_col, from_row));
      else
        draw_square(to_col, to_row, cell(to_col, to_row));
      game_stop = 10;
      return;
    } else if (key == 'r' && online_game()) {
      online_resign();
      show_square = false;
    } else if (key == 'v') {
      // handle_game_command has already toggled view_path, so 1 means it was switched on just now
      // and the path is still to be drawn.
      if (phase == PIECE_CHOSEN) {
        if (view_path == 1) {
          mark_path();
        } else {
          update_cursor(1);
          erase_path();
          update_cursor(0);
        }
      }
      show_square = false;
    } else if (key == KEY_ESC) {
      update_cursor(1);
      if (view_path == 1) erase_path();
      draw_square(from_col, from_row, cell(from_col, from_row));
      cursor_to_from_square();
      update_cursor(0);
      show_text('w', r, 5, " - - : - - ");
      phase = NOTHING_CHOSEN;
      show_square = false;
    } else if ((key == KEY_ENTER || key == KEY_SPACE) && phase == NOTHING_CHOSEN) {
      if (own_piece(cell(cursor_col, cursor_row), side)) {
        from_col = cursor_col;
        from_row = cursor_row;
        update_cursor(1);
        draw_square(to_col, to_row, cell(to_col, to_row));
        highlight_square(from_col, from_row);
        if (view_path == 1) mark_path();
        update_cursor(0);
        phase = PIECE_CHOSEN;
      } else {
        play_sound(SOUND_REFUSED);
      }
    } else if ((key == KEY_ENTER || key == KEY_SPACE) && phase == PIECE_CHOSEN) {
      update_cursor(1);
      if (view_path == 1) erase_path();
      to_col = cursor_col;
      to_row = cursor_row;
      // The generator reports through target_found, which is cleared first so that an earlier
      // search can't pass for a hit.
      gen_mode = GEN_VALIDATE;
      target_found = 0;
      gen_piece_moves();
      if (target_found == 1) {
        // Set again from the cursor, so whatever the generator left in to_col and to_row does not
        // matter.
        to_col = cursor_col;
        to_row = cursor_row;
        captured_piece = move_piece_on_screen(from_col, from_row, to_col, to_row);
        phase = MOVE_MADE;
      } else {
        play_sound(SOUND_REFUSED);
        show_text('w', r, 5, " - - : - - ");
        update_cursor(1);
        draw_square(from_col, from_row, cell(from_col, from_row));
        cursor_to_from_square();
        update_cursor(0);
        phase = NOTHING_CHOSEN;
      }
    }
    // The wake key arrives as a negative int16_t (0xFE00 is -512), so without the cast it would
    // never equal the unsigned constant.
    if (show_square && key != 0 && static_cast<uint16_t>(key) != ONLINE_WAKE_KEY) show_cursor_square(phase, r);
    // Online, the log may take the turn away (the far side's take-back,
    // the end): the choice is given up and the turn loop plays on.
    if (phase < MOVE_MADE && online_game() && online_turn_taken()) {
      update_cursor(1);
      if (phase == PIECE_CHOSEN) {
        if (view_path == 1) erase_path();
        draw_square(from_col, from_row, cell(from_col, from_row));
      }
      return;
    }
  }

  if (phase == PASSED) {
    // Replay knows a pass by its from and to squares being equal, so both are set to 0, 0 before
    // the commit.
    from_col = from_row = to_col = to_row = 0;
    captured_piece = 0;
  }
  commit_move(side);
  if (phase != PASSED) highlight_square(to_col, to_row);
}
