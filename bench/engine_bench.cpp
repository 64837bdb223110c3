// The computer's choice of move on the factory position and on a crowded
// middle game, and legal perft to depth 4 from the factory position.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/board.h"
#include "core/record.h"
#include "engine/fen.h"
#include "engine/perft.h"
#include "engine/search.h"

namespace {
// Both sides developed, chariots and cannons in contact, soldiers advanced.
constexpr const char* MIDDLE_GAME = "r1ba1abr1/4k4/1cn3nc1/p1p1p1p1p/2R3P2/4P4/P1P3C1P/1C2N1N2/4K4/R1BA1AB2 w";

void load(const char* fen) {
  Board board{};
  int16_t side = 0;
  if (!read_fen(fen, board, side)) std::abort();
  copy_board(live_board, board);
}

void setup() {
  reset_board_state();
  if (record_first == nullptr) record_init();
  std::srand(1);
}

void BM_choose_factory(benchmark::State& state) {
  setup();
  ComputerChoice* choice = new ComputerChoice;
  for (auto _ : state) {
    load("startpos");
    choose_computer_move(CHO, *choice);
    benchmark::DoNotOptimize(choice->best_score);
  }
  delete choice;
}
BENCHMARK(BM_choose_factory);

void BM_choose_middle_game(benchmark::State& state) {
  setup();
  ComputerChoice* choice = new ComputerChoice;
  for (auto _ : state) {
    load(MIDDLE_GAME);
    choose_computer_move(CHO, *choice);
    benchmark::DoNotOptimize(choice->best_score);
  }
  delete choice;
}
BENCHMARK(BM_choose_middle_game);

void BM_perft_legal_4(benchmark::State& state) {
  setup();
  int64_t nodes = 0;
  for (auto _ : state) {
    load("startpos");
    nodes = perft_legal(CHO, 4);
    benchmark::DoNotOptimize(nodes);
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["nodes_per_second"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_perft_legal_4)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
