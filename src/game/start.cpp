#include "game/start.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/board.h"
#include "core/game_clock.h"
#include "core/record.h"
#include "core/settings.h"
#include "engine/check.h"
#include "game/replay.h"
#include "game/turn.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "records/game_file.h"
#include "records/print_record.h"
#include "setup/change_set.h"
#include "setup/setup_file.h"
#include "ui/board_view.h"
#include "ui/game_state.h"
#include "ui/input.h"
#include "ui/layout.h"
#include "ui/menu.h"
#include "ui/pictures.h"

namespace {
constexpr int16_t NEW_GAME = 0, CONTINUE = 1, REPLAY = 2, CHANGE_SET = 3, SAVE_GAME = 4, LOAD_GAME = 5,
                  PRINT_GAME = 6, QUIT = 7;
constexpr int16_t MENU_ITEMS = 8, MENU_FIRST_ROW = 13;

// The letter of each item, by index.
constexpr char MENU_LETTERS[MENU_ITEMS] = {'n', 'c', 'r', 'h', 's', 'l', 'p', 'q'};

void on_window_closed() { quit_program(); }
}  // namespace

void print_exit_banner() {
  std::printf("Maru-do " MARU_VERSION " -- thanks for playing. The manual: man md, and README.md.\n");
  std::fflush(stdout);
}

void quit_program() {
  closegraph();
  print_exit_banner();
  dos_exit(0);
}

int16_t main_menu(int16_t highlight) {
  clear_panel('d');
  show_text('w', 11, 1, "== Main Menu ==");
  draw_menu(MENU_ITEMS, MENU_FIRST_ROW, "New Game", "Continue", "RePlay  ", "cHange Set", "Save Game", "Load Game",
            "Print Game", "Quit");
  for (;;) {
    const int16_t item = item_of_menu_key(choose_menu_item(MENU_ITEMS, MENU_FIRST_ROW, highlight), MENU_ITEMS,
                                          MENU_LETTERS);
    if (item >= 0) return item;
  }
}

void main_menu_loop() {
  for (;;) {
    int16_t highlight = NEW_GAME;
    for (;;) {
      const int16_t choice = main_menu(highlight);
      highlight = choice;
      if (choice == QUIT) break;
      switch (choice) {
        case NEW_GAME:
          board_holds_game = 0;
          [[fallthrough]];
        case CONTINUE:
          if (board_holds_game == 0) {
            prepare_new_game();
            refresh_game_screen();
          }
          run_turn_loop();
          break;
        case REPLAY:
          if (record_last == record_first || record_last == record_current)
            show_message(3, "Can't RePlay !");
          else if (board_holds_game == 1)
            run_replay();
          break;
        case CHANGE_SET:
          change_set_screen();
          break;
        case SAVE_GAME:
          save_game();
          break;
        case LOAD_GAME:
          load_game();
          break;
        case PRINT_GAME:
          print_menu();
          break;
        default:
          break;
      }
    }
    if (show_message(3, "Quit to DOS ?") != 'n') return;
  }
}

int maru_main(int argc, char** argv) {
  select_backend();  // the clock, the keys and the screen are the backend's
  std::srand(static_cast<unsigned>(dos_time()));
  record_init();
  if (argc > 1 && std::strchr(argv[1], '?')) {
    std::printf("%s", USAGE_LINE);
    std::fflush(stdout);
    return 0;
  }
  out_of_memory_handler = out_of_memory;
  dos_set_close_handler(on_window_closed);
  start_graphics(argc > 1 ? argv[1] : "detect");
  read_setup_file();
  prepare_new_game();
  draw_initial_screen();
  main_menu_loop();
  closegraph();
  print_exit_banner();
  return 0;
}
