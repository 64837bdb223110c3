/*
 * Runs the settings menu and the board changes chosen from it. The changes are made in live_board,
 * shown at once, and followed by setting board_holds_game to 0; when the menu is left with that
 * flag at 0, live_board is copied to setup_board and becomes the start position. A new kind of
 * board change has to clear the flag as well, or setup_board may not receive it. pozin_change
 * first copies the other way, from setup_board to live_board.
 */
#include "setup/change_set.h"

#include <cstdlib>

#include "core/board.h"
#include "core/settings.h"
#include "platform/graph.h"
#include "setup/board_editor.h"
#include "setup/miscellany.h"
#include "setup/setup_file.h"
#include "ui/board_view.h"
#include "ui/game_state.h"
#include "ui/input.h"
#include "ui/layout.h"
#include "ui/menu.h"
#include "ui/pointer_map.h"

namespace {
constexpr int16_t MISCELLANEOUS = 0, POZIN_CHANGE = 1, ROTATE_BOARD = 2, MODIFY_BOARD = 3, CLEAR_BOARD = 4,
                  RETRIEVE_SETUP = 5, FACTORY_SETUP = 6, SAVE_SETUP = 7, QUIT = 8;
constexpr int16_t MENU_ITEMS = 9, MENU_FIRST_ROW = 13;
// In the order of the item constants, with no letter used twice: r is Rotate Board, so reTrieve
// Setup answers to t.
constexpr char MENU_LETTERS[MENU_ITEMS] = {'m', 'p', 'r', 'e', 'c', 't', 'f', 's', 'q'};

// Sums of int16_t values are int, and the braced initializers below do not accept an int for an
// int16_t member without a cast.
int16_t s16(int v) { return static_cast<int16_t>(v); }

void swap_cells(Board& b, int16_t col_a, int16_t row_a, int16_t col_b, int16_t row_b) {
  const PieceCode t = b.cells[cell_index(col_a, row_a)];
  b.cells[cell_index(col_a, row_a)] = b.cells[cell_index(col_b, row_b)];
  b.cells[cell_index(col_b, row_b)] = t;
}

// The board, its labels and the upper panel, after the options changed.
void redraw_after_options() {
  redraw_board();
  draw_coordinate_labels();
  draw_side_panel();
}
}  // namespace

// Called again after an item that used the lower panel for a screen of its own.
void change_set_menu() {
  clear_panel('d');
  show_text('w', 11, 1, "== Change Set ==");
  draw_menu(MENU_ITEMS, MENU_FIRST_ROW, "Miscellaneous", "Pozin Change", "Rotate Board", "Modify Board",
            "Clear  Board", "reTrieve Setup", "Factoty Setup", "Save Setup", "Quit");
}

// Swaps two neighbours in live_board for each key: columns 1 and 2 or 6 and 7, on row 0 or row 9.
// It begins from the start position, so whatever else live_board held is replaced. Pressing the
// same key twice restores the pair.
void pozin_change() {
  copy_board(live_board, setup_board);
  // Row 12 lies between the menu's title on row 11 and its first item on row 13, so the menu stays
  // on screen and needs no redrawing afterwards.
  show_text('W', 12, 1, " [ESC,ENT] QUIT");
  const int16_t w = textwidth("Hh"), h = textheight("H");
  struct KeyName {
    int16_t x, y;
    const char* text;
    void* under;  // the board as it stood under the name and its bar
  };
  KeyName names[] = {{s16(column_x(1) - w), s16(row_y(1) - h), "Home", nullptr},
                     {s16(column_x(6) - w), s16(row_y(1) - h), "PgUp", nullptr},
                     {s16(column_x(1) - w), row_y(8), "End ", nullptr},
                     {s16(column_x(6) - w), row_y(8), "PgDn", nullptr}};
  // A name's bar reaches past the squares that redraw_board puts back where
  // the squares stand narrower than their columns (the low-resolution
  // modes), so what lay under each name is kept and put back on leaving.
  auto extent = [h](const KeyName& n, int16_t& left, int16_t& top, int16_t& right, int16_t& bottom) {
    left = s16(n.x - 1);
    top = s16(n.y + 1);
    right = s16(n.x + textwidth(n.text) - 1);
    bottom = s16(n.y + h + 2);
  };
  // All four pictures are taken before the first name is drawn, so none of them can contain part
  // of a name.
  for (KeyName& n : names) {
    int16_t left, top, right, bottom;
    extent(n, left, top, right, bottom);
    n.under = std::malloc(imagesize(left, top, right, bottom));
    if (!n.under) out_of_memory();
    getimage(left, top, right, bottom, n.under);
  }
  for (const KeyName& n : names) show_text(0, n.y, n.x, "%s", n.text);
  // The pointer: a key name, or either square of its pair, swaps that pair;
  // the hint leaves.
  const int16_t half_w = s16(layout.square_width / 2), half_h = s16(layout.square_height / 2);
  // Reaches from the left edge of the square at col to the right edge of the one at col + 1, the
  // gap between them included.
  auto pair_spot = [&](int16_t col, int16_t row, int16_t key) {
    return PointerSpot{s16(column_x(col) - half_w), s16(row_y(row) - half_h), s16(column_x(s16(col + 1)) + half_w),
                       s16(row_y(row) + half_h), key};
  };
  const int16_t name_keys[4] = {KEY_HOME, KEY_PGUP, KEY_END, KEY_PGDN};
  const PointerSpot spots[] = {
      text_spot(false, names[0].y, names[0].x, names[0].text, name_keys[0]),
      text_spot(false, names[1].y, names[1].x, names[1].text, name_keys[1]),
      text_spot(false, names[2].y, names[2].x, names[2].text, name_keys[2]),
      text_spot(false, names[3].y, names[3].x, names[3].text, name_keys[3]),
      pair_spot(1, 0, KEY_HOME),
      pair_spot(6, 0, KEY_PGUP),
      pair_spot(1, 9, KEY_END),
      pair_spot(6, 9, KEY_PGDN),
      text_spot(true, 12, 1, " [ESC,ENT] QUIT", KEY_ENTER)};
  const PointerScope pointer(key_spots(spots, 9));
  for (;;) {
    const int16_t key = read_key(1);
    if (key == KEY_ENTER || key == KEY_ESC) break;
    int16_t col, row;
    // The digits stand for the same keypad keys as the named ones, and each key lies toward the
    // corner it changes: 7 is the left pair of row 0, 3 the right pair of row 9.
    if (key == '7' || key == KEY_HOME) {
      col = 1, row = 0;
    } else if (key == '9' || key == KEY_PGUP) {
      col = 6, row = 0;
    } else if (key == '1' || key == KEY_END) {
      col = 1, row = 9;
    } else if (key == '3' || key == KEY_PGDN) {
      col = 6, row = 9;
    } else {
      continue;
    }
    const int16_t next = s16(col + 1);
    swap_cells(live_board, col, row, next, row);
    draw_square(col, row, cell(col, row));
    draw_square(next, row, cell(next, row));
    // The highlight stays until the board is redrawn on leaving; an empty square gets none.
    if (cell(col, row) != 0) highlight_square(col, row);
    if (cell(next, row) != 0) highlight_square(next, row);
  }
  clear_text_row(12, 1);
  for (KeyName& n : names) {
    int16_t left, top, right, bottom;
    extent(n, left, top, right, bottom);
    // The pictures date from before the swaps, so redraw_board has to come after them to show the
    // pieces where they stand now.
    putimage(left, top, n.under, COPY_PUT);
    std::free(n.under);
  }
  redraw_board();
  board_holds_game = 0;
}

void rotate_board() {
  // Each piece keeps its column and goes from row r to row 9 - r: 0 changes with 9, 4 with 5.
  // Going on past row 4 would swap every pair back. Both boards are turned, which keeps them in
  // step.
  for (int16_t col = 0; col < BOARD_COLS; ++col)
    for (int16_t row = 0; row <= 4; ++row) {
      swap_cells(live_board, col, row, col, s16(9 - row));
      swap_cells(setup_board, col, row, col, s16(9 - row));
    }
  redraw_board();
  board_holds_game = 0;
}

void clear_board() {
  // Kings and SA of both sides stay. setup_board is not touched here; it follows when the menu is
  // left.
  for (PieceCode& code : live_board.cells)
    if (code != KING && code != HAN + KING && code != SA && code != HAN + SA) code = 0;
  redraw_board();
  board_holds_game = 0;
}

void change_set_screen() {
  change_set_menu();
  int16_t highlighted = MISCELLANEOUS;
  for (;;) {
    const int16_t item = item_of_menu_key(choose_menu_item(MENU_ITEMS, MENU_FIRST_ROW, highlighted), MENU_ITEMS, MENU_LETTERS);
    // A key that stands for no item moves the highlight back to the first one.
    if (item < 0) {
      highlighted = MISCELLANEOUS;
      continue;
    }
    highlighted = item;
    if (item == QUIT) break;
    switch (item) {
      case MISCELLANEOUS:
        miscellany_screen();
        change_set_menu();
        break;
      case POZIN_CHANGE:
        pozin_change();
        break;
      case ROTATE_BOARD:
        rotate_board();
        break;
      case MODIFY_BOARD:
        // board_editor draws its palette in the lower panel, so the menu is cleared away first and
        // drawn again afterwards.
        clear_panel('d');
        board_editor();
        change_set_menu();
        board_holds_game = 0;
        break;
      case CLEAR_BOARD:
        clear_board();
        break;
      case RETRIEVE_SETUP:
        read_setup_file();
        redraw_after_options();
        board_holds_game = 0;
        break;
      case FACTORY_SETUP:
        set_default_settings();
        redraw_after_options();
        board_holds_game = 0;
        break;
      case SAVE_SETUP:
        write_setup_file();
        break;
      default:
        break;
    }
  }
  // With the flag still nonzero setup_board is left alone, so opening this menu during a game does
  // not turn the current position into the start position.
  if (board_holds_game == 0) copy_board(setup_board, live_board);
}
