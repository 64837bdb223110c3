// One rule for the soldiers' direction in the tool's listing and in the
// computer's search: over random positions, many without a king on a palace
// point, every candidate the search weighs and the move it chooses are
// among the targets list_targets gives for the same side.
#include <random>
#include <set>
#include <tuple>

#include "engine/fen.h"
#include "engine/perft.h"
#include "engine/search.h"
#include "engine_fixture.h"

namespace {
Board random_position(std::mt19937& rng) {
  Board b{};
  for (PieceCode& c : b.cells) {
    if (rng() % 7 != 0) continue;
    const PieceCode type = static_cast<PieceCode>(1 + rng() % 6);
    c = static_cast<PieceCode>(rng() % 2 ? type : HAN + type);
  }
  // Each king in its palace, in the other palace, anywhere, or missing.
  for (PieceCode king : {PieceCode(KING), PieceCode(HAN + KING)}) {
    const unsigned where = rng() % 4;
    if (where == 3) continue;
    int16_t col = static_cast<int16_t>(3 + rng() % 3), row = static_cast<int16_t>(rng() % 3);
    if ((where == 0) == (king == HAN + KING)) row = static_cast<int16_t>(9 - row);
    if (where == 2) {
      col = static_cast<int16_t>(rng() % 9);
      row = static_cast<int16_t>(rng() % 10);
    }
    b.cells[cell_index(col, row)] = king;
  }
  return b;
}
}  // namespace

class SoldierDirectionTest : public EngineTest {};

TEST_F(SoldierDirectionTest, SearchAndListingAgree) {
  std::mt19937 rng(15);
  static ComputerChoice choice;
  long without_king = 0;
  for (int i = 0; i < 3000; ++i) {
    const Board board = random_position(rng);
    const int16_t side = rng() % 2 ? CHO : HAN;
    copy_board(live_board, board);
    Move listed[MAX_LISTED_MOVES];
    const int16_t n = list_targets(side, listed);
    without_king += own_king_row < 0;
    std::set<std::tuple<int16_t, int16_t, int16_t, int16_t>> targets;
    for (int16_t k = 0; k < n; ++k)
      targets.emplace(listed[k].from_col, listed[k].from_row, listed[k].to_col, listed[k].to_row);

    copy_board(live_board, board);
    std::srand(static_cast<unsigned>(i));
    prepare_turn(side);
    choose_computer_move(side, choice);
    SCOPED_TRACE(write_fen(board, side));
    const int16_t shown = choice.total_count < MAX_CANDIDATE_TOTALS ? choice.total_count : MAX_CANDIDATE_TOTALS;
    for (int16_t k = 0; k < shown; ++k) {
      const CandidateTotal& t = choice.totals[k];
      ASSERT_TRUE(targets.count({t.from_col, t.from_row, t.to_col, t.to_row}));
    }
    if (choice.from_col != choice.to_col || choice.from_row != choice.to_row) {
      ASSERT_TRUE(targets.count({choice.from_col, choice.from_row, choice.to_col, choice.to_row}));
    }
  }
  EXPECT_GT(without_king, 500);
}
