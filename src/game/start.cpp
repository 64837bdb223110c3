/*
 * Takes the program from its command line to its exit. maru_main reads the options, starts an
 * engine or an online game while errors can still go to the terminal, then opens the graphics,
 * reads the setup and enters the main menu loop, from which games, replays, files and printing are
 * reached. The options land in globals (engine_settings, online_options, chosen_level), and
 * board_holds_game tells the menu whether Continue has a game to go on with. Quit in the menu and
 * the closing of the window both end with the same banner.
 */
#include "game/start.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/board.h"
#include "core/game_clock.h"
#include "core/record.h"
#include "core/settings.h"
#include "engine/check.h"
#include "online_client/game_code.h"
#include "game/engine_player.h"
#include "game/online_player.h"
#include "game/levels.h"
#include "game/replay.h"
#include "game/turn.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/program_folder.h"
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
#include "uci_client/uci_client.h"

namespace {
// These values are the order of the items in main_menu's draw_menu call and the indexes of
// MENU_LETTERS; an item added or moved has to change in the three places together.
constexpr int16_t NEW_GAME = 0, CONTINUE = 1, REPLAY = 2, CHANGE_SET = 3, SAVE_GAME = 4, LOAD_GAME = 5,
                  PRINT_GAME = 6, QUIT = 7;
constexpr int16_t MENU_ITEMS = 8, MENU_FIRST_ROW = 13;

// The letter of each item, by index.
constexpr char MENU_LETTERS[MENU_ITEMS] = {'n', 'c', 'r', 'h', 's', 'l', 'p', 'q'};

// Closing the window asks no question, unlike Quit in the main menu.
void on_window_closed() { quit_program(); }

#ifndef MARU_DOC_FROM_BIN
#define MARU_DOC_FROM_BIN ""
#endif
#ifndef MARU_BUILD_BIN_DIR
#define MARU_BUILD_BIN_DIR ""
#define MARU_BUILD_MAN_PAGE ""
#define MARU_SOURCE_README ""
#endif

// Where the manual and README are for the program that runs: the installed
// ones (found from the program's own folder, as the pictures are); for the
// program in its build folder, the build's manual page and the source's
// README, both by full path, so that they work from any working folder;
// else the names a packager's system gives them.
struct ManualPlaces {
  // man is a command to type, not a path; readme is a file name or a full path.
  std::string man, readme;
};

// Both paths are resolved first, so a symbolic link or a relative path to the same folder still
// matches. A folder that can't be resolved counts as different.
bool same_folder(const char* a, const char* b) {
  char ra[4096], rb[4096];
  return realpath(a, ra) != nullptr && realpath(b, rb) != nullptr && std::strcmp(ra, rb) == 0;
}

ManualPlaces manual_places() {
  char folder[4096];
  const bool known = program_folder(folder, sizeof folder);
  if (known && MARU_DOC_FROM_BIN[0] != '\0') {
    // The parts are joined without a separator, so MARU_DOC_FROM_BIN must bring its own closing
    // slash. realpath fails when the README is not there, and the search then goes on to the build
    // folder.
    const std::string path = std::string(folder) + MARU_DOC_FROM_BIN + "README.md";
    char resolved[4096];
    if (realpath(path.c_str(), resolved) != nullptr) return {"man md", resolved};
  }
  if (known && MARU_BUILD_BIN_DIR[0] != '\0' && same_folder(folder, MARU_BUILD_BIN_DIR))
    return {std::string("man -l ") + MARU_BUILD_MAN_PAGE, MARU_SOURCE_README};
  return {"man md", "README.md"};
}

void print_help() {
  const ManualPlaces manual = manual_places();
  // The whole text is a printf format: its two %s near the end take the manual command and the
  // README place, and a percent sign added elsewhere must be doubled.
  std::printf(
      "Usage: md [OPTION]... [ADAPTER]\n"
      "Maru-do, Korean chess (janggi) in the manner of a DOS game.\n"
      "\n"
      "Adapters: detect (the default), CGA, CGALO, MCGA, MCGALO, EGA, HERC, PC3270,\n"
      "ATT, VGA, in any case. An adapter that holds a '?' prints the old usage line.\n"
      "\n"
      "Options (before the adapter; each also takes its value as the next word):\n"
      "  --engine=COMMAND      a UCI janggi engine plays the sides the setup gives\n"
      "                        the computer, e.g. --engine=fairy-stockfish; COMMAND\n"
      "                        is split into words as a shell splits them and run\n"
      "                        without a shell\n"
      "  --engine-option=NAME=VALUE\n"
      "                        sent as setoption name NAME value VALUE after uciok\n"
      "                        (repeatable, in the order given)\n"
      "  --engine-go=ARGS      what follows go for each move (default: movetime 1000)\n"
      "  --host                host an online game: its code is shown (and printed as\n"
      "                        \"Game code: XXXXX-XXXXX\") for the other player to join\n"
      "  --join=CODE           join the online game CODE, or come back to it (either\n"
      "                        seat: the seat is kept in a .MDS file in this folder)\n"
      "  --server=URL[,URL...] the message server (default nats://127.0.0.1:4222;\n"
      "                        md-server runs one)\n"
      "  --side=cho|han        the side the host plays (default han); the joiner\n"
      "                        plays the other\n"
      "  --level=N             Fairy-Stockfish (or --engine) plays at level N: 1 a\n"
      "                        beginner's opponent ... 8 its full search; 0 the\n"
      "                        built-in computer (the default)\n"
      "  --help                this text\n"
      "  --version             the version\n"
      "\n"
      "Keys:\n"
      "  arrows, Home, End, PgUp, PgDn\n"
      "                        move the cursor\n"
      "  two digits            a square in the board's numbering (NEW: 1 to 90,\n"
      "                        column by column)\n"
      "  Enter or Space        choose a piece, then the point it goes to\n"
      "  Esc                   give up the chosen piece; leave a menu\n"
      "  F10                   the playing menu: Pass, Back Move, Capture View, Sound,\n"
      "                        sLide, Kibo, ViewPath, sTop (p b c s l k v t work\n"
      "                        without it)\n"
      "  in every menu         the capital letter of an item chooses it\n"
      "  online: r             resign (a question box); Back Move asks the other\n"
      "                        player\n"
      "\n"
      "Mouse and touch:\n"
      "  click (tap)           a board point: the cursor goes there and chooses; a\n"
      "                        menu item or a panel line: its key; a box: Enter\n"
      "  right click (long press)\n"
      "                        Esc; on a question (\"Quit to DOS ?\") No, as does a\n"
      "                        click outside the box\n"
      "  wheel                 up and down a menu; the pages of the load browser\n"
      "\n"
      "Files, in the current folder:\n"
      "  MARU.INI              the start position and the options (Save Setup)\n"
      "  *.GAM                 saved games (Save Game, Load Game)\n"
      "  *.KBO                 records printed to a file (Print Game)\n"
      "  PRN.TXT               the printer (MARU_PRN names another file)\n"
      "  CGAHI.BIT, EGA.BIT, ...\n"
      "                        piece pictures: here, else the installed ones\n"
      "\n"
      "The manual: %s\n"
      "README: %s\n",
      manual.man.c_str(), manual.readme.c_str());
  std::fflush(stdout);
}

// What the command line asks for besides the adapter.
struct CommandLine {
  // Points into argv, so nothing is copied or freed. It stays null when no adapter was named, and
  // maru_main then uses "detect".
  const char* adapter = nullptr;
  bool help = false, version = false;
};

// Callers rely on this not returning: after a refusal they go straight on to use the value. It
// runs while the command line is read, before the graphics start, so there is no screen to close.
[[noreturn]] void refuse_option(const std::string& message) {
  std::fprintf(stderr, "md: %s\nTry md --help.\n", message.c_str());
  dos_exit(1);
}

// Options come first, GNU style (--name=value or --name value); the first
// word that is not one is the adapter, and the words after it are not
// looked at, as they never were. "--" ends the options.
CommandLine read_command_line(int argc, char** argv) {
  // Only the adapter, --help and --version come back in the result; the other options are written
  // straight into the globals as they are read.
  CommandLine line;
  bool go_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") {
      // The word after "--" is the adapter even if it begins with dashes itself.
      if (i + 1 < argc) line.adapter = argv[i + 1];
      break;
    }
    // An option needs two dashes and at least one more character, so a word like "-h" is taken as
    // an adapter name and ends the options.
    if (word.size() <= 2 || word.compare(0, 2, "--") != 0) {
      line.adapter = argv[i];
      break;
    }
    // The split is at the first equals sign, so --engine-option=Hash=64 gives the value "Hash=64".
    // Without one, substr takes the whole word as the name.
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const bool takes_value = name == "--engine" || name == "--engine-option" || name == "--engine-go" ||
                             name == "--level" || name == "--join" || name == "--server" || name == "--side";
    if (name == "--help" || name == "--version" || name == "--host") {
      if (equals != std::string::npos) refuse_option(name + " takes no value");
      if (name == "--host")
        online_options.host = true;
      else
        (name == "--help" ? line.help : line.version) = true;
      continue;
    }
    if (!takes_value) {
      // Any first word with a '?' has always asked for the usage line.
      if (word.find('?') != std::string::npos) {
        line.adapter = argv[i];
        break;
      }
      refuse_option("unknown option " + name);
    }
    std::string value;
    if (equals != std::string::npos) {
      // The value can be empty here, as in "--server=", so each option has to check its own.
      value = word.substr(equals + 1);
    } else if (i + 1 < argc) {
      // The next word is taken whatever it looks like: "--level --help" makes "--help" the level's
      // value and does not print the help.
      value = argv[++i];
    } else {
      refuse_option(name + " needs a value");
    }
    std::string error;
    if (name == "--engine") {
      if (!split_command_words(value, engine_settings.words, error)) refuse_option("--engine: " + error);
      // A command that is not empty is what later tells maru_main to start an engine.
      engine_settings.command = value;
    } else if (name == "--join") {
      // The code is only checked here; what is stored is the word as typed.
      if (read_game_code(value).empty()) refuse_option("--join: " + value + " is no game code (XXXXX-XXXXX)");
      online_options.join = value;
    } else if (name == "--server") {
      if (value.empty()) refuse_option("--server needs a URL");
      online_options.servers = value;
      online_options.servers_given = true;
    } else if (name == "--side") {
      std::string lower;
      // Folds the ASCII capitals, so "HAN" and "Han" pass as "han".
      for (char c : value) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      if (lower != "cho" && lower != "han") refuse_option("--side: " + value + " is neither cho nor han");
      online_options.host_side = lower == "cho" ? CHO : HAN;
      online_options.side_given = true;
    } else if (name == "--engine-option") {
      std::string option, setting;
      if (!read_engine_option(value, option, setting, error))
        refuse_option("--engine-option " + value + ": " + error);
      // Engine options pile up in the order given, while a repeated --server or --engine-go keeps
      // just the last value.
      engine_settings.options.emplace_back(option, setting);
    } else if (name == "--level") {
      if (!read_level(value, chosen_level, error)) refuse_option("--level " + value + ": " + error);
    } else {
      // This branch is --engine-go because it is the one name left over. A new name added to
      // takes_value needs a branch of its own above, or its value would be read as go words.
      if (!check_go_words(value, error)) refuse_option("--engine-go " + value + ": " + error);
      engine_settings.go = value;
      go_given = true;
    }
  }
  // The options are checked against each other after the loop, so their order is free: "--side cho
  // --host" is as good as the reverse. The checks also come before maru_main looks at --help, so a
  // bad combination is refused even beside it.
  if (chosen_level == 0 && engine_settings.command.empty() && (!engine_settings.options.empty() || go_given))
    refuse_option("--engine-option and --engine-go need --engine or --level");
  if (online_options.host && !online_options.join.empty()) refuse_option("--host and --join exclude each other");
  if (online_options.side_given && !online_options.host) refuse_option("--side needs --host");
  // servers has a default, so the text alone can't tell whether --server was given; the flag does.
  if (online_options.servers_given && !online_wanted()) refuse_option("--server needs --host or --join");
  if (online_wanted() && !engine_settings.command.empty())
    refuse_option("--engine plays the computer's sides; an online game has none");
  if (online_wanted() && chosen_level != 0)
    refuse_option("--level plays the computer's sides; an online game has none");
  // Comes after the checks, so that they judge what was typed and not what the level may set.
  // go_given tells it whether the go words are the user's.
  apply_level(go_given);
  return line;
}
}  // namespace

void print_exit_banner() {
  const ManualPlaces manual = manual_places();
  std::printf("Maru-do " MARU_VERSION " -- thanks for playing. The manual: %s, and %s.\n", manual.man.c_str(),
              manual.readme.c_str());
  std::fflush(stdout);
}

// Ends the program from wherever it is, without returning to the menu loop. What is unsent in an
// online game gets its chance first, while the window is still open.
void quit_program() {
  if (online_game()) finish_online();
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
    // The menu may answer with an index or a letter, and item_of_menu_key makes an index of
    // either. A negative result, a key that names no item, opens the choice again on the same
    // highlight.
    const int16_t item = item_of_menu_key(choose_menu_item(MENU_ITEMS, MENU_FIRST_ROW, highlight), MENU_ITEMS,
                                          MENU_LETTERS);
    if (item >= 0) return item;
  }
}

void main_menu_loop() {
  for (;;) {
    // Answering No to the quit question comes back here, so the menu starts again on New Game;
    // after any other item the highlight stays on the one last chosen.
    int16_t highlight = NEW_GAME;
    for (;;) {
      const int16_t choice = main_menu(highlight);
      highlight = choice;
      if (choice == QUIT) break;
      switch (choice) {
        case NEW_GAME:
          // New Game only marks the board as empty and falls into Continue, which sets up a game
          // when none is held. Continue chosen with no game therefore starts a new one, and with a
          // game it goes straight to the turn loop.
          board_holds_game = 0;
          [[fallthrough]];
        case CONTINUE:
          if (board_holds_game == 0) {
            prepare_new_game();
            take_level_choice();
            refresh_game_screen();
            notice_level_fallback();
            engine_new_game();
          }
          run_turn_loop();
          break;
        case REPLAY:
          // Replay needs moves ahead of the current one: an empty record is refused, and so is a
          // game standing at its last move.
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
          engine_new_game();
          break;
        case PRINT_GAME:
          print_menu();
          break;
        default:
          break;
      }
    }
    // Any answer but 'n' leaves the loop, and maru_main then closes down.
    if (show_message(3, "Quit to DOS ?") != 'n') return;
  }
}

int maru_main(int argc, char** argv) {
  select_backend();  // the clock, the keys and the screen are the backend's
  // Needs the backend chosen above, since dos_time reads its clock.
  std::srand(static_cast<unsigned>(dos_time()));
  record_init();
  const CommandLine line = read_command_line(argc, argv);
  if (line.help) {
    print_help();
    return 0;
  }
  if (line.version) {
    std::printf("md (Maru-do) " MARU_VERSION "\n");
    std::fflush(stdout);
    return 0;
  }
  // --help and --version are answered first, so they win over an adapter with a '?'.
  if (line.adapter != nullptr && std::strchr(line.adapter, '?')) {
    std::printf("%s", USAGE_LINE);
    std::fflush(stdout);
    return 0;
  }
  if (!engine_settings.command.empty()) {
    std::string reason;
    // level_falls_back is asked only after a failed start. If it accepts the reason, the program
    // goes on without that engine and the player is told once there is a screen; otherwise it ends
    // here with status 1.
    if (!start_engine_player(reason) && !level_falls_back(reason)) {
      std::fprintf(stderr, "Maru-do can't start the engine [%s]: %s\n", engine_settings.command.c_str(),
                   reason.c_str());
      std::fflush(stderr);
      return 1;
    }
  }
  // An online game never meets an engine from the block above: read_command_line refuses --engine
  // and --level beside --host or --join.
  if (online_wanted()) {
    std::string message;
    if (!start_online(message)) {
      std::fprintf(stderr, "%s\n", message.c_str());
      std::fflush(stderr);
      return 1;
    }
  }
  out_of_memory_handler = out_of_memory;
  // Set before the graphics start, so the window is not open for a moment without its handler.
  dos_set_close_handler(on_window_closed);
  start_graphics(line.adapter != nullptr ? line.adapter : "detect");
  // The file holds the start position and the options, so it must be read before prepare_new_game
  // sets up the board.
  read_setup_file();
  prepare_new_game();
  draw_initial_screen();
  // Tells of a failed engine start from above, which had to wait for a screen to show it on.
  notice_level_fallback();
  // An online game opens at once; the main menu follows it as after sTop.
  if (online_game()) run_turn_loop();
  main_menu_loop();
  // The same order as in quit_program: the network first, then the screen, then the banner on the
  // terminal.
  if (online_game()) finish_online();
  closegraph();
  print_exit_banner();
  engine_quit();
  return 0;
}
