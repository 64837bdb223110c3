/*
 * Shows and changes the game's options in the lower panel. The screen loops: it prints the current
 * values, waits for a menu choice, changes the matching global and prints the values again, so a
 * change is seen at once. Nothing is written to disk here.
 */
#include "setup/miscellany.h"

#include <cstdint>

#include "core/board.h"
#include "core/notation.h"
#include "core/settings.h"
#include "ui/board_view.h"
#include "ui/game_state.h"
#include "ui/input.h"
#include "ui/layout.h"
#include "ui/menu.h"

namespace {
constexpr int16_t SOUND = 0, SLIDE = 1, KIBO = 2, VIEW_PATH = 3, FIRST = 4, CHO_PLAYER = 5, HAN_PLAYER = 6,
                  QUIT = 7;
constexpr int16_t MENU_ITEMS = 8, MENU_FIRST_ROW = 13;
constexpr char MENU_LETTERS[MENU_ITEMS] = {'s', 'l', 'k', 'v', 'f', 'c', 'h', 'q'};

// Any value but 1 becomes 1, so a player byte of 5 taken from a setup file turns to 1 and then
// alternates with 0.
int16_t player_toggled(int16_t value) { return value == 1 ? 0 : 1; }

void show_values() {
  // The flag is stored the other way round: sound_off 0 is shown as on.
  show_text('w', 13, 7, "%s", on_off_text(sound_off == 0));
  show_text('w', 14, 7, "%s", on_off_text(slide != 0));
  show_text('w', 15, 7, "%s", kibo_style_text(kibo_style));
  show_text('w', 16, 11, "%s", on_off_text(view_path != 0));
  show_text('w', 17, 9, "%s", cho_first != 0 ? "CHO" : "HAN");
  show_text('w', 18, 7, "%s", player_kind_text(cho_player));
  show_text('w', 19, 7, "%s", player_kind_text(han_player));
}
}  // namespace

void miscellany_screen() {
  clear_panel('d');
  show_text('w', 11, 1, "== Miscellany ==");
  draw_menu(MENU_ITEMS, MENU_FIRST_ROW, "Sound ", "sLide ", "Kibo: ", "View Path", "First : ", "CHO : ", "HAN : ",
            "Quit");
  int16_t highlighted = SOUND;
  for (;;) {
    show_values();
    const int16_t item = item_of_menu_key(choose_menu_item(MENU_ITEMS, MENU_FIRST_ROW, highlighted), MENU_ITEMS, MENU_LETTERS);
    // A negative item changes nothing; the highlight goes back to the top.
    if (item < 0) {
      highlighted = SOUND;
      continue;
    }
    highlighted = item;
    if (item == QUIT) break;
    switch (item) {
      case SOUND:
        sound_off = flag_toggled(sound_off);
        break;
      case SLIDE:
        slide = flag_toggled(slide);
        break;
      case KIBO:
        next_kibo_style();
        // The labels beside the board follow the numbering style, so they are drawn again.
        draw_coordinate_labels();
        break;
      case VIEW_PATH:
        view_path = flag_toggled(view_path);
        break;
      case FIRST:
        cho_first = flag_toggled(cho_first);
        // The only option that touches the board: both boards end up with the same position and
        // board_holds_game is cleared.
        copy_board(live_board, setup_board);
        redraw_board();
        board_holds_game = 0;
        break;
      case CHO_PLAYER:
        cho_player = player_toggled(cho_player);
        show_text('w', 2, 7, "%s", panel_player_text(cho_player));
        break;
      case HAN_PLAYER:
        han_player = player_toggled(han_player);
        show_text('w', 6, 7, "%s", panel_player_text(han_player));
        break;
      default:
        break;
    }
  }
}
