#include "game/engine_player.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/board.h"
#include "core/record.h"
#include "core/settings.h"
#include "core/value_stack.h"
#include "engine/fen.h"
#include "engine/perft.h"
#include "engine/play.h"
#include "engine/search.h"
#include "game/computer.h"
#include "game/turn.h"
#include "platform/dos.h"
#include "uci_client/uci_client.h"
#include "ui/input.h"

namespace {
// Real milliseconds between two looks at the keyboard while the engine
// thinks.
constexpr uint32_t POLL_MS = 10;

bool playing = false;

void quit_at_exit() { engine_quit(); }

// The game from its first node to the current one: the position it started
// from (live_board with the moves taken back), the side that moved first,
// and the moves (a pass as (0,0) twice).
void game_so_far(Board& start, int16_t& first_side, std::vector<Move>& moves) {
  moves.clear();
  for (const MoveNode* n = record_first; n != record_current; n = n->next) {
    Move m{};
    int16_t flags = 0;
    record_unpack(n, m.from_col, m.from_row, m.to_col, m.to_row, flags);
    moves.push_back(m);
  }
  start = live_board;
  const MoveNode* n = record_current;
  for (std::size_t i = moves.size(); i-- > 0;) {
    n = n->prev;
    const Move& m = moves[i];
    if (m.from_col == m.to_col && m.from_row == m.to_row) continue;
    start.cells[m.from_col * 10 + m.from_row] = start.cells[m.to_col * 10 + m.to_row];
    start.cells[m.to_col * 10 + m.to_row] = static_cast<PieceCode>(n->flags % 16);
  }
  first_side = side_of_move(record_first->number);
}

// A move of side the game itself would take: one of the generator's
// targets, or a pass (its king's square twice names one too).
bool allowed(int16_t side, const Move& m, bool pass) {
  return (pass && m.from_col == 0 && m.from_row == 0 && m.to_col == 0 && m.to_row == 0) || move_allowed(side, m);
}

// The engine is given up: the reason to standard error, a box on the
// screen, and the built-in computer from now on.
void give_up(const std::string& reason) {
  engine_kill();
  playing = false;
  std::fprintf(stderr, "md: the engine [%s] failed: %s; the computer plays on.\n", engine_settings.command.c_str(),
               reason.c_str());
  std::fflush(stderr);
  show_message(2, "Engine failed ! Computer plays.");
}

// The start of the game and its moves, as the engine was last asked.
Board asked_start{};
}  // namespace

bool ask_engine_for_move(int16_t side, std::string& reason) {
  int16_t first_side = CHO;
  std::vector<Move> moves;
  game_so_far(asked_start, first_side, moves);
  return engine_ask(asked_start, first_side, moves, side, reason);
}

EngineAnswer take_engine_answer(int16_t side, uint32_t wait_ms, std::string& reason) {
  Move m{};
  bool pass = false;
  const EngineWait got = engine_wait(wait_ms, m, pass, reason);
  if (got == EngineWait::FAILED) return EngineAnswer::FAILED;
  if (got == EngineWait::THINKING) return EngineAnswer::THINKING;
  if (!allowed(side, m, pass)) {
    reason = "it answered " + move_name(move_from_engine(asked_start, m)) + ", which this position does not allow";
    return EngineAnswer::FAILED;
  }
  if (pass) m = Move{0, 0, 0, 0};
  from_col = m.from_col;
  from_row = m.from_row;
  to_col = m.to_col;
  to_row = m.to_row;
  return EngineAnswer::MOVED;
}

namespace {
enum class Outcome { MOVED, STOPPED, FAILED };

// The clock and the keyboard looked after while the engine is waited for
// (the keys the computer's turn takes); true when the game is to stop.
bool stop_while_waiting(int16_t side, int32_t& shown_second) {
  if (dos_time() != shown_second) {
    shown_second = dos_time();
    show_running_clock(side);
  }
  if (!kbhit()) return false;
  const int16_t key = read_key(0);
  while (bioskey(1) != 0) bioskey(0);
  if (key != 0 && computer_command(key)) game_stop = 10;
  return game_stop != 0;
}

// Asks the engine and waits for its answer (and, asked before it is ready,
// for the end of its opening dialogue first). MOVED leaves the move in the
// from and to squares.
Outcome ask_engine(int16_t side, std::string& reason) {
  int32_t shown_second = dos_time();
  for (;;) {
    const EngineReady ready = engine_ready(POLL_MS, reason);
    if (ready == EngineReady::FAILED) return Outcome::FAILED;
    if (ready == EngineReady::READY) break;
    if (stop_while_waiting(side, shown_second)) return Outcome::STOPPED;
  }
  if (!ask_engine_for_move(side, reason)) return Outcome::FAILED;
  for (;;) {
    const EngineAnswer got = take_engine_answer(side, POLL_MS, reason);
    if (got == EngineAnswer::FAILED) return Outcome::FAILED;
    if (got == EngineAnswer::MOVED) return Outcome::MOVED;
    if (stop_while_waiting(side, shown_second)) return engine_stop(reason) ? Outcome::STOPPED : Outcome::FAILED;
  }
}

// The opening dialogue goes on in the program's waits (the main menu's
// included) until it ends one way or the other.
bool go_on_with_the_handshake() {
  std::string reason;
  return engine_ready(0, reason) == EngineReady::WAITING;
}
}  // namespace

bool engine_plays() { return playing; }

bool start_engine_player(std::string& reason) {
  static bool registered = false;
  if (!registered) std::atexit(quit_at_exit);
  registered = true;
  playing = engine_start(reason);
  if (playing) dos_add_idle_hook(go_on_with_the_handshake);
  return playing;
}

void stop_engine_player() {
  engine_quit();
  playing = false;
  dos_remove_idle_hook(go_on_with_the_handshake);
}

void engine_turn(int16_t side) {
  search_side = side;
  if (computer_stop_requested()) return;
  begin_turn(side);
  const int16_t prev_col = to_col, prev_row = to_row;
  clear_values();
  std::string reason;
  switch (ask_engine(side, reason)) {
    case Outcome::MOVED:
      play_computer_move(side, prev_col, prev_row);
      return;
    case Outcome::STOPPED:
      to_col = prev_col;
      to_row = prev_row;
      return;
    case Outcome::FAILED:
      break;
  }
  to_col = prev_col;
  to_row = prev_row;
  give_up(reason);
  // A stop chosen before it failed still stops.
  if (game_stop != 0) return;
  play_built_in_move(side);
}
