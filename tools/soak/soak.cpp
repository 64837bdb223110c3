// md-soak: the computer plays itself, game after game, through the game's own
// turn functions on a backend of virtual time (slide and sound off), and after
// every move the game record and the boards are checked. At the end of each
// game every move is taken back again, with the same checks after each.
// See "Soak" in README.md.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/board.h"
#include "core/record.h"
#include "core/settings.h"
#include "core/value_stack.h"
#include "damaged_files.h"
#include "game/computer.h"
#include "game/person.h"
#include "game/start.h"
#include "game/turn.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "ui/board_view.h"
#include "ui/game_state.h"
#include "ui/input.h"
#include "ui/pictures.h"

namespace {

struct Options {
  long games = 1000;
  long move_limit = 400;
  long first_seed = 1;
  const char* adapter = "VGA";
  long damage = 0;      // damaged copies of each game's file tried
  bool edited = false;  // games start from edited positions
};

int usage() {
  std::fputs("usage: md-soak [--games N] [--moves LIMIT] [--seed FIRST] [--adapter NAME] [--edited 0|1] [--damage M]\n",
             stderr);
  return 2;
}

bool parse_options(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return false;
    char* end = nullptr;
    const char* v = argv[++i];
    if (a == "--adapter") {
      o.adapter = v;
      continue;
    }
    const long n = std::strtol(v, &end, 10);
    if (!end || *end || n < 0) return false;
    if (a == "--games")
      o.games = n;
    else if (a == "--moves")
      o.move_limit = n;
    else if (a == "--seed")
      o.first_seed = n;
    else if (a == "--damage")
      o.damage = n;
    else if (a == "--edited")
      o.edited = n != 0;
    else
      return false;
  }
  return o.move_limit > 0 && o.move_limit < INT16_MAX;  // the record numbers moves in 16 bits
}

int16_t saved_piece_value[16];
Board game_start;
long failures = 0;
long game_number = 0;

void fail(const char* what) {
  if (++failures <= 10)
    std::fprintf(stderr, "game %ld, node %d: %s\n", game_number, record_current ? record_current->number : -1, what);
}

bool valid_code(PieceCode c) { return c >= 0 && c <= 15 && c != 8; }

// The ring: links both ways, numbers from 1 in steps of 1, current and last
// on it, last just before the first node.
void check_record() {
  int16_t expected = 1;
  bool current_seen = false, last_seen = false;
  const MoveNode* n = record_first;
  long steps = 0;
  do {
    if (n->number != expected) return fail("record numbers are not consecutive");
    if (n->next->prev != n || n->prev->next != n) return fail("record links disagree");
    current_seen = current_seen || n == record_current;
    last_seen = last_seen || n == record_last;
    ++expected;
    n = n->next;
    if (++steps > 32767) return fail("record ring does not close");
  } while (n != record_first);
  if (!current_seen || !last_seen) return fail("current or last node is not in the ring");
  if (record_first->prev != record_last) return fail("the last node does not close the ring");
}

// live_board holds valid codes and is the start position with every move up
// to record_current made on it, each capture as the record says.
void check_boards() {
  Board b;
  copy_board(b, setup_board);
  for (const MoveNode* n = record_first; n != record_current; n = n->next) {
    const int16_t fc = n->from / 16, fr = n->from % 16, tc = n->to / 16, tr = n->to % 16;
    if (fc == tc && fr == tr) {
      if (n->flags % 16 != 0) return fail("a pass records a capture");
      continue;
    }
    if (!on_board(fc, fr) || !on_board(tc, tr)) return fail("a recorded square is off the board");
    const PieceCode mover = b.cells[cell_index(fc, fr)];
    const int16_t side = side_of_move(n->number);
    if (mover == 0 || side_of(mover) != side) return fail("a move of a piece that was not the mover's");
    if (b.cells[cell_index(tc, tr)] != n->flags % 16) return fail("recorded capture differs from the board");
    b.cells[cell_index(tc, tr)] = mover;
    b.cells[cell_index(fc, fr)] = 0;
  }
  for (int16_t i = 0; i < BOARD_CELLS; ++i)
    if (!valid_code(live_board.cells[i])) return fail("live_board holds a code that is no piece");
  if (std::memcmp(&b, &live_board, sizeof b) != 0) return fail("live_board differs from the replayed record");
  if (std::memcmp(&setup_board, &game_start, sizeof setup_board) != 0) return fail("setup_board changed");
  if (std::memcmp(saved_piece_value, piece_value, sizeof saved_piece_value) != 0)
    fail("piece_value is not as tabled after the turn");
  if (value_stack != nullptr) fail("value stack not empty after the turn");
}

// The factory position as the board editor may change it: pieces taken off
// and put on, and now and then a king moved, inside its palace or out.
Board edited_start(std::mt19937& rng) {
  Board b = factory_board;
  auto any_cell = [&] { return static_cast<int16_t>(rng() % BOARD_CELLS); };
  for (int i = static_cast<int>(rng() % 10); i > 0; --i) {
    const int16_t at = any_cell();
    if (b.cells[at] % 8 != KING) b.cells[at] = 0;
  }
  for (int i = static_cast<int>(rng() % 6); i > 0; --i) {
    const int16_t at = any_cell();
    const PieceCode type = static_cast<PieceCode>(1 + rng() % 6);
    if (b.cells[at] % 8 != KING) b.cells[at] = static_cast<PieceCode>(rng() % 2 ? type : HAN + type);
  }
  for (PieceCode king : {PieceCode(KING), PieceCode(HAN + KING)}) {
    if (rng() % 4 != 0) continue;
    const int16_t to = any_cell();
    if (b.cells[to] != 0) continue;
    for (PieceCode& c : b.cells)
      if (c == king) c = 0;
    b.cells[to] = king;
  }
  return b;
}

void check_all() {
  check_record();
  check_boards();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse_options(argc, argv, o)) return usage();

  record_init();
  set_backend(make_soak_backend());
  // The damaged files go to a folder of their own under TMPDIR (or /tmp).
  const char* tmp = std::getenv("TMPDIR");
  std::string folder_name = std::string(tmp && *tmp ? tmp : "/tmp") + "/md_soak_XXXXXX";
  char* folder = folder_name.data();
  if (o.damage > 0 && !mkdtemp(folder)) {
    std::perror("mkdtemp");
    return 2;
  }
  DamageTally damage;
  out_of_memory_handler = out_of_memory;
  start_graphics(o.adapter);
  set_default_settings();
  slide = 0;
  sound_off = 1;
  cho_player = han_player = 0;
  std::memcpy(saved_piece_value, piece_value, sizeof saved_piece_value);
  draw_initial_screen();

  long ended = 0, cho_wins = 0, han_wins = 0, at_limit = 0, total_moves = 0, longest = 0, longest_game = 0;
  long take_backs = 0, longest_ended = 0;
  double play_seconds = 0;
  for (game_number = 1; game_number <= o.games; ++game_number) {
    std::srand(static_cast<unsigned>(o.first_seed + game_number - 1));
    std::mt19937 rng(static_cast<uint32_t>(o.first_seed + game_number - 1));
    copy_board(setup_board, o.edited ? edited_start(rng) : factory_board);
    cho_first = o.edited ? static_cast<int16_t>(rng() % 2) : 1;
    game_start = setup_board;
    prepare_new_game();
    refresh_game_screen();
    playing_menu();
    turn_start_time = dos_time();
    game_stop = 0;

    const auto start = std::chrono::steady_clock::now();
    long moves = 0;
    while (moves < o.move_limit && game_stop == 0) {
      computer_turn(side_to_move());
      ++moves;
      check_all();
    }
    play_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total_moves += moves;
    if (moves > longest) {
      longest = moves;
      longest_game = game_number;
    }
    if (game_stop == 1) {
      ++ended;
      if (moves > longest_ended) longest_ended = moves;
      ++(winner == CHO ? cho_wins : han_wins);
    } else {
      ++at_limit;
    }

    if (o.damage > 0) {
      try_damaged_files(folder, static_cast<uint32_t>(o.first_seed + game_number - 1), o.damage, damage);
      check_all();
    }

    // Take every move back: the board must follow the record down to the
    // start position.
    while (record_current->number > 1) {
      take_back_move();
      ++take_backs;
      check_all();
    }
    if (std::memcmp(&live_board, &setup_board, sizeof live_board) != 0) fail("take-backs did not reach the start");
    if (failures > 10) break;
  }
  const long games = game_number > o.games ? o.games : game_number;
  std::printf("games %ld: %ld ended (CHO won %ld, HAN won %ld), %ld stopped at the limit of %ld moves\n", games, ended,
              cho_wins, han_wins, at_limit, o.move_limit);
  std::printf("longest game %ld moves (game %ld), longest that ended %ld moves; %ld moves in all, %ld taken back\n",
              longest, longest_game, longest_ended, total_moves, take_backs);
  std::printf("%.0f moves per second (play only, slide and sound off, %s)\n",
              play_seconds > 0 ? total_moves / play_seconds : 0.0, o.adapter);
  if (o.damage > 0) {
    std::printf("damaged files: %ld tried, %ld loaded, %ld of those replayed to a position the rules cannot reach; "
                "%ld files the game wrote refused\n",
                damage.damaged, damage.taken, damage.impossible, damage.sound_refused);
    if (damage.impossible == 0 && damage.sound_refused == 0) std::filesystem::remove_all(folder);
    failures += damage.impossible + damage.sound_refused;
  }
  std::printf("%ld failures\n", failures);
  closegraph();
  shutdown_backend();
  return failures == 0 ? 0 : 1;
}
