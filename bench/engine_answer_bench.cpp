// The time from an engine's bestmove, waiting in the pipe, to its move on
// the board: the line read and checked against the game's rules, the move
// drawn, applied and committed (record, move line, sound). The engine is a
// shell loop that answers every go at once; the answer is given a moment to
// arrive before the clock starts, and the move is taken back after the
// clock stops.
//   build/bin/engine_answer_bench --benchmark_repetitions=20 --benchmark_report_aggregates_only=true
// Argument: slide off (0) or on (1); the slide's own waits pass at once
// here, so with it on only its drawing counts.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/board.h"
#include "core/record.h"
#include "core/settings.h"
#include "game/computer.h"
#include "game/engine_player.h"
#include "game/turn.h"
#include "platform/backend.h"
#include "platform/graph.h"
#include "uci_client/uci_client.h"
#include "ui/board_view.h"
#include "ui/game_state.h"
#include "ui/pictures.h"

namespace {
// Virtual time that never waits, a key never comes.
class QuietBackend : public Backend {
 public:
  uint64_t now_ms() override { return clock_; }
  int64_t calendar_seconds() override { return 1700000000; }
  void present() override {}
  void wait(uint64_t deadline_ms, bool) override {
    if (deadline_ms != UINT64_MAX && deadline_ms > clock_) clock_ = deadline_ms;
  }
  void poll() override {}
  void speaker(uint16_t) override {}

 private:
  uint64_t clock_ = 0;
};

void settle() {
  const timespec t{0, 3 * 1000 * 1000};
  nanosleep(&t, nullptr);
}

void BM_engine_answer_to_board(benchmark::State& state) {
  static QuietBackend quiet;
  set_backend(&quiet);
  if (!record_first) record_init();
  set_default_settings();
  start_graphics("VGA");
  prepare_new_game();
  draw_initial_screen();
  slide = static_cast<int16_t>(state.range(0));
  sound_off = 1;
  cho_player = 0;
  han_player = 0;

  engine_settings.command = "answers at once";
  engine_settings.words = {"sh", "-c",
                           "while read line; do case $line in uci) echo uciok;; isready) echo readyok;; "
                           "go*) echo 'info depth 1'; echo 'bestmove b1c3';; quit) exit;; esac; done"};
  std::string reason;
  if (!start_engine_player(reason)) {
    state.SkipWithError(("the engine did not start: " + reason).c_str());
    return;
  }
  for (auto _ : state) {
    begin_turn(CHO);
    const int16_t prev_col = to_col, prev_row = to_row;
    if (!ask_engine_for_move(CHO, reason)) {
      state.SkipWithError(reason.c_str());
      break;
    }
    settle();
    const auto started = std::chrono::steady_clock::now();
    const EngineAnswer got = take_engine_answer(CHO, 0, reason);
    if (got == EngineAnswer::MOVED) play_computer_move(CHO, prev_col, prev_row);
    backend()->present();
    const auto took = std::chrono::steady_clock::now() - started;
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    if (got != EngineAnswer::MOVED) {
      state.SkipWithError(("no move: " + reason).c_str());
      break;
    }
    take_back_move();
    record_last = record_current;
    record_truncate(record_current);
  }
  engine_quit();
  closegraph();
}
BENCHMARK(BM_engine_answer_to_board)->Arg(0)->Arg(1)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
