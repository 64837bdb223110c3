// play_ply judges a move as the game's commit does; where the mover's king
// stands on no palace point, the two ways of finding its soldiers'
// direction give different check marks.
#include <string>
#include <vector>

#include "engine/play.h"
#include "engine_fixture.h"

namespace {
struct PlyCase {
  std::string name;
  std::vector<Placed> pieces;
  Move move;
  KinglessWay way;
  PlyOutcome expected;
};
}  // namespace

class PlayTest : public EngineTest {};

TEST_F(PlayTest, OutcomeOfOnePly) {
  const std::vector<PlyCase> cases = {
      {"a capture that gives check",
       {{4, 1, KING}, {4, 8, HAN + KING}, {0, 8, CHAR}, {3, 8, HAN + SA}},
       {0, 8, 3, 8},
       KinglessWay::TOWARDS_ROW_9,
       {HAN + SA, 1, false}},
      {"a pass in check leaves the mover's king attacked",
       {{4, 1, KING}, {4, 8, HAN + KING}, {4, 5, HAN + CHAR}},
       {4, 1, 4, 1},
       KinglessWay::AS_TURN,
       {0, 0, true}},
      // CHO's king on a5, on no palace point: its soldier on e8 attacks e9
      // going towards row 9, but not going the way HAN's soldiers go.
      {"a kingless mover's soldier goes towards row 9",
       {{0, 4, KING}, {4, 8, HAN + KING}, {4, 6, ZOL}},
       {4, 6, 4, 7},
       KinglessWay::TOWARDS_ROW_9,
       {0, 1, false}},
      {"a kingless mover's soldier goes as the turn finds it",
       {{0, 4, KING}, {4, 8, HAN + KING}, {4, 6, ZOL}},
       {4, 6, 4, 7},
       KinglessWay::AS_TURN,
       {0, 0, false}},
  };
  for (const PlyCase& c : cases) {
    SCOPED_TRACE(c.name);
    live_board = Board{};
    for (const Placed& p : c.pieces) set_cell(p.col, p.row, p.code);
    const PieceCode moved = cell(c.move.from_col, c.move.from_row);
    const PlyOutcome got = play_ply(CHO, c.move, c.way);
    EXPECT_EQ(got.captured, c.expected.captured);
    EXPECT_EQ(got.check, c.expected.check);
    EXPECT_EQ(got.mover_lost, c.expected.mover_lost);
    EXPECT_EQ(cell(c.move.to_col, c.move.to_row), moved);
  }
}
