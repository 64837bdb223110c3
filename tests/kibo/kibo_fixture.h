// Shared set-up for the converter's tests: a clean board state, games made
// by playing random legal moves with the game's own rules (passes, captures
// and checks included, and now and then a losing last move), and files.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/board.h"
#include "engine/fen.h"
#include "kibo/kibo_game.h"

inline std::string slurp_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class KiboTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_board_state(); }

  static Board board_of(const std::string& fen, int16_t* side = nullptr) {
    Board b{};
    int16_t s = CHO;
    EXPECT_TRUE(read_fen(fen, b, s)) << fen;
    if (side) *side = s;
    return b;
  }

  // A game of up to `plies` random plies from start: legal moves, a pass
  // one time in `pass_one_in`, captures preferred one time in three, and
  // with losing_end a last move that leaves its own king attacked when one
  // is there.
  // With no_double_pass, never two passes in a row.
  static KiboGame random_game(const Board& start, int16_t first_side, unsigned seed, int plies, int pass_one_in = 12,
                              bool losing_end = false, bool no_double_pass = false) {
    std::mt19937 rng(seed);
    KiboGame game;
    game.start = start;
    game.first_side = first_side;
    begin_moves(game);
    for (int i = 0; i < plies; ++i) {
      const int16_t side = game.side_of_ply(game.moves.size());
      const bool last = i + 1 == plies;
      std::vector<KiboMove> safe, losing, captures;
      for (const KiboMove& m : side_moves(side)) {
        (move_is_safe(side, m) ? safe : losing).push_back(m);
        if (move_is_safe(side, m) && cell(m.to_col, m.to_row) != 0) captures.push_back(m);
      }
      PlyRequest r{0, 0, 0, 0};
      const std::vector<KiboMove>* pool = &safe;
      if (last && losing_end && !losing.empty()) pool = &losing;
      else if (!captures.empty() && rng() % 3 == 0) pool = &captures;
      const bool last_passed = !game.moves.empty() && game.moves.back().is_pass();
      const bool can_pass = !has_no_legal_move(side) && !(pool == &losing) && !(no_double_pass && last_passed);
      if (pool->empty() || (can_pass && rng() % pass_one_in == 0 && pool != &losing)) {
        if (!can_pass) break;
        int16_t c = 0, rr = 0;
        find_king(side, c, rr);
        r = PlyRequest{c, rr, c, rr};
      } else {
        const KiboMove& m = (*pool)[rng() % pool->size()];
        r = PlyRequest{m.from_col, m.from_row, m.to_col, m.to_row};
      }
      const std::string wrong = add_checked_ply(game, r, last);
      if (!wrong.empty()) break;  // a pass in check: the game is over
    }
    end_moves(game);
    return game;
  }
};
