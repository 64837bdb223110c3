// md-kibo's work on many files: 10,000 game files converted to PGN (each
// read and checked move by move, then written with its SAN), and the same
// files through .gib. The files are 500 random legal games of 100 plies
// from the factory position (captures, checks and passes among them), each
// converted 20 times.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "core/board.h"
#include "kibo/gib.h"
#include "kibo/kibo_game.h"
#include "kibo/pgn.h"

namespace {
constexpr int DISTINCT = 500, COPIES = 20, PLIES = 100;

// Plays the games by drawing random moves. The move helpers get only the side, not the game, so
// they depend on shared board state: the reset, begin_moves, the plies and end_moves must keep
// this order, one game at a time.
std::vector<std::vector<uint8_t>> make_files() {
  reset_board_state();
  std::vector<std::vector<uint8_t>> files;
  // A fixed seed gives the same draws on every run, so timings of two builds compare like with
  // like.
  std::mt19937 rng(2026);
  for (int g = 0; g < DISTINCT; ++g) {
    KiboGame game;
    game.start = factory_board;
    begin_moves(game);
    for (int i = 0; i < PLIES; ++i) {
      const int16_t side = game.side_of_ply(game.moves.size());
      std::vector<KiboMove> safe;
      for (const KiboMove& m : side_moves(side))
        if (move_is_safe(side, m)) safe.push_back(m);
      PlyRequest r{0, 0, 0, 0};
      // An empty list must land here, since the other branch takes a remainder by its size;
      // otherwise about one ply in 20 is a pass.
      if (safe.empty() || rng() % 20 == 0) {
        if (has_no_legal_move(side)) break;
        // A pass is written as the king moving onto its own square.
        find_king(side, r.from_col, r.from_row);
        r.to_col = r.from_col;
        r.to_row = r.from_row;
      } else {
        const KiboMove& m = safe[rng() % safe.size()];
        r = PlyRequest{m.from_col, m.from_row, m.to_col, m.to_row};
      }
      // A non-empty answer is a refusal; the game then ends with the plies it already has.
      if (!add_checked_ply(game, r, false).empty()) break;
    }
    end_moves(game);
    files.push_back(game_file_of(game));
  }
  return files;
}

const std::vector<std::vector<uint8_t>>& files() {
  // Built on the first call, ahead of the timed loop, and shared by both benchmarks.
  static const std::vector<std::vector<uint8_t>> made = make_files();
  return made;
}

void BM_game_files_to_pgn(benchmark::State& state) {
  const auto& all = files();
  size_t bytes = 0;
  for (auto _ : state) {
    for (int copy = 0; copy < COPIES; ++copy)
      for (const auto& file : all) {
        const KiboGame game = game_from_game_file(file.data(), file.size());
        const std::string pgn = write_pgn(game);
        bytes += pgn.size();
        benchmark::DoNotOptimize(pgn.data());
      }
  }
  state.counters["files"] = DISTINCT * COPIES;
  // The sum runs over all iterations: 3 of them divide it by 3 * 500 * 20 = 30,000.
  state.counters["pgn_bytes_per_file"] = static_cast<double>(bytes) / (static_cast<double>(state.iterations()) * DISTINCT * COPIES);
}
// One iteration is all 10,000 conversions, so the time shown is for the whole batch.
BENCHMARK(BM_game_files_to_pgn)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_game_files_to_gib(benchmark::State& state) {
  const auto& all = files();
  for (auto _ : state) {
    for (int copy = 0; copy < COPIES; ++copy)
      for (const auto& file : all) {
        const KiboGame game = game_from_game_file(file.data(), file.size());
        const std::string gib = write_gib(game);
        benchmark::DoNotOptimize(gib.data());
      }
  }
  state.counters["files"] = DISTINCT * COPIES;
}
BENCHMARK(BM_game_files_to_gib)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace

BENCHMARK_MAIN();
