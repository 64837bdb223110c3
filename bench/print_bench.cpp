// Printing the move list of a long game: the record text of 30,000 moves,
// and beside it, for reference, looking each move up by its number from the
// current node (record_find), as the move list once did.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/board.h"
#include "core/record.h"
#include "core/settings.h"
#include "records/print_record.h"

namespace {
constexpr int16_t MOVES = 30000;

// A record of MOVES moves with passes, captures and check marks among them,
// standing at its end.
void long_record() {
  reset_board_state();
  if (record_first == nullptr) record_init();
  record_clear();
  kibo_style = 1;
  for (int16_t i = 0; i < MOVES; ++i) {
    const int16_t col = static_cast<int16_t>(i % 9), row = static_cast<int16_t>(i % 10);
    const int16_t from = pack_square(col, row);
    const int16_t to = i % 7 == 0 ? from : pack_square(static_cast<int16_t>((col + 1) % 9), row);
    record_append(from, to, static_cast<int16_t>(i % 5 == 0 ? 0x10 | (i % 15) : 0));
  }
}

void BM_print_30000_moves(benchmark::State& state) {
  long_record();
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = record_text(LETTERS_ROMAN, DIAGRAM_TEXT, PRINT_KIBO);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_print_30000_moves)->Unit(benchmark::kMillisecond);

// Reference: the lookups alone of the per-number walk.
void BM_find_each_of_30000_moves(benchmark::State& state) {
  long_record();
  for (auto _ : state) {
    int32_t sum = 0;
    for (int16_t n = 1; n < record_current->number; ++n) {
      int16_t fc, fr, tc, tr, flags;
      record_find(n, fc, fr, tc, tr, flags);
      sum += fc + fr + tc + tr + flags;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_find_each_of_30000_moves)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
