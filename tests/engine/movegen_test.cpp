#include <map>

#include "engine/check.h"
#include "engine_fixture.h"

namespace {
using MovegenTest = EngineTest;

TEST_F(MovegenTest, FactoryPositionHas31TargetsPerSideSplitByPiece) {
  factory();
  for (int16_t side : {CHO, HAN}) {
    locate_kings(side);
    const int16_t dir = forward_dir;
    std::map<int16_t, int> by_type;
    int total = 0;
    for (int16_t col = 0; col < 9; ++col)
      for (int16_t row = 0; row < 10; ++row) {
        const PieceCode code = cell(col, row);
        if (code == 0 || side_of(code) != side) continue;
        const int n = static_cast<int>(targets(col, row, dir).size());
        by_type[type_of(code)] += n;
        total += n;
      }
    EXPECT_EQ(total, 31) << "side " << side;
    EXPECT_EQ(by_type[KING], 6);
    EXPECT_EQ(by_type[SA], 4);
    EXPECT_EQ(by_type[ZOL], 13);
    EXPECT_EQ(by_type[CHAR], 4);
    EXPECT_EQ(by_type[MA], 3);
    EXPECT_EQ(by_type[SANG], 1);
    EXPECT_EQ(by_type[PO], 0);
  }
}

TEST_F(MovegenTest, GenSideMovesVisitsColumnsThenRows) {
  factory();
  locate_kings(CHO);
  collected_targets.clear();
  show_path_square = collect_target;
  gen_mode = GEN_SHOW_PATH;
  gen_side_moves(CHO);
  ASSERT_EQ(collected_targets.size(), 31u);
  // Chariot (0,0) first, then the soldier (0,3), the horse (1,0), ...
  EXPECT_EQ(collected_targets[0], Square(0, 1));
  EXPECT_EQ(collected_targets[1], Square(0, 2));
  EXPECT_EQ(collected_targets[2], Square(1, 3));
  EXPECT_EQ(collected_targets[3], Square(0, 4));
  EXPECT_EQ(collected_targets[4], Square(0, 2));
  EXPECT_EQ(collected_targets[5], Square(2, 2));
}

TEST_F(MovegenTest, CannonNeedsOneScreenThatIsNotACannon) {
  // Cannon on (0,0): a screen on (0,3), an enemy on (0,6), nothing sideways.
  place({{0, 0, PO}, {0, 3, ZOL}, {0, 6, HAN + CHAR}});
  EXPECT_EQ(targets(0, 0), (Squares{{0, 4}, {0, 5}, {0, 6}}));

  // A cannon as the screen blocks the ray.
  set_cell(0, 3, HAN + PO);
  EXPECT_EQ(targets(0, 0), Squares{});

  // A cannon beyond the screen is never a target, of either side.
  place({{0, 3, ZOL}, {0, 5, HAN + PO}});
  EXPECT_EQ(targets(0, 0), (Squares{{0, 4}}));
  set_cell(0, 5, PO);
  EXPECT_EQ(targets(0, 0), (Squares{{0, 4}}));

  // A screen on the last square of a ray gives nothing.
  reset_board_state();
  place({{0, 0, PO}, {8, 0, ZOL}});
  EXPECT_EQ(targets(0, 0), Squares{});
}

TEST_F(MovegenTest, CannonPalaceDiagonal) {
  // Corner (3,0), centre (4,1), opposite corner (5,2).
  place({{3, 0, PO}, {4, 1, SA}});
  EXPECT_EQ(targets(3, 0), (Squares{{5, 2}}));
  set_cell(5, 2, HAN + ZOL);
  EXPECT_EQ(targets(3, 0), (Squares{{5, 2}}));
  set_cell(5, 2, HAN + PO);  // never lands on a cannon
  EXPECT_EQ(targets(3, 0), Squares{});
  set_cell(5, 2, 0);
  set_cell(4, 1, HAN + PO);  // a cannon is no screen
  EXPECT_EQ(targets(3, 0), Squares{});
  set_cell(4, 1, 0);  // no screen at all
  EXPECT_EQ(targets(3, 0), Squares{});
}

TEST_F(MovegenTest, HorseAndElephantLegsBlock) {
  place({{4, 4, MA}});
  EXPECT_EQ(targets(4, 4), (Squares{{3, 2}, {5, 2}, {3, 6}, {5, 6}, {2, 3}, {2, 5}, {6, 3}, {6, 5}}));
  set_cell(4, 3, HAN + ZOL);  // leg of the two targets behind row 3, enemy or not
  EXPECT_EQ(targets(4, 4), (Squares{{3, 6}, {5, 6}, {2, 3}, {2, 5}, {6, 3}, {6, 5}}));

  reset_board_state();
  place({{4, 4, SANG}});
  EXPECT_EQ(targets(4, 4), (Squares{{2, 1}, {6, 1}, {2, 7}, {6, 7}, {1, 2}, {1, 6}, {7, 2}, {7, 6}}));
  set_cell(3, 2, ZOL);  // second point of the (2,1) path
  set_cell(5, 4, HAN + ZOL);  // first point of both rightward paths
  EXPECT_EQ(targets(4, 4), (Squares{{6, 1}, {2, 7}, {6, 7}, {1, 2}, {1, 6}}));
}

TEST_F(MovegenTest, ChariotPalaceDiagonals) {
  // Corner (3,7): centre (4,8), opposite corner (5,9).
  place({{3, 7, CHAR}, {3, 8, ZOL}, {4, 7, ZOL}, {3, 6, ZOL}, {2, 7, ZOL}});
  EXPECT_EQ(targets(3, 7), (Squares{{4, 8}, {5, 9}}));
  set_cell(4, 8, HAN + SA);  // enemy on the centre: capture it, nothing beyond
  EXPECT_EQ(targets(3, 7), (Squares{{4, 8}}));
  set_cell(4, 8, SA);
  EXPECT_EQ(targets(3, 7), Squares{});

  // On the centre: one step to each corner, after the four rays.
  reset_board_state();
  place({{4, 1, CHAR}, {3, 1, ZOL}, {5, 1, ZOL}, {4, 0, ZOL}, {4, 2, ZOL}});
  EXPECT_EQ(targets(4, 1), (Squares{{5, 2}, {5, 0}, {3, 0}, {3, 2}}));

  // On an edge midpoint: no diagonal.
  reset_board_state();
  place({{4, 0, CHAR}, {3, 0, ZOL}, {5, 0, ZOL}, {4, 1, ZOL}});
  EXPECT_EQ(targets(4, 0), Squares{});
}

TEST_F(MovegenTest, SoldierSidewaysForwardAndPalace) {
  place({{4, 8, ZOL}});
  EXPECT_EQ(targets(4, 8, 1), (Squares{{3, 8}, {5, 8}, {5, 9}, {3, 9}, {4, 9}}));
  reset_board_state();
  place({{3, 7, ZOL}});
  EXPECT_EQ(targets(3, 7, 1), (Squares{{2, 7}, {4, 7}, {4, 8}, {3, 8}}));
  reset_board_state();
  place({{4, 7, ZOL}});  // the centre is offered twice
  EXPECT_EQ(targets(4, 7, 1), (Squares{{3, 7}, {5, 7}, {4, 8}, {4, 8}}));
  reset_board_state();
  place({{2, 9, ZOL}});  // last row: sideways only
  EXPECT_EQ(targets(2, 9, 1), (Squares{{1, 9}, {3, 9}}));
  reset_board_state();
  place({{4, 1, HAN + ZOL}});
  EXPECT_EQ(targets(4, 1, -1), (Squares{{3, 1}, {5, 1}, {5, 0}, {3, 0}, {4, 0}}));
  EXPECT_EQ(targets(4, 1, 0), (Squares{{3, 1}, {5, 1}}));  // no direction: no forward move
}

TEST_F(MovegenTest, GuardAndKingStepsWithDuplicates) {
  const struct {
    int16_t col, row;
    Squares expected;
  } cases[] = {
      {4, 0, {{4, 1}, {3, 0}, {5, 0}, {4, 1}}},
      {3, 1, {{4, 1}, {4, 1}, {3, 0}, {3, 2}}},
      {3, 0, {{4, 1}, {4, 0}, {3, 1}}},
      {4, 1, {{5, 2}, {5, 0}, {3, 2}, {3, 0}, {3, 1}, {5, 1}, {4, 0}, {4, 2}}},
      {5, 9, {{4, 8}, {4, 9}, {5, 8}}},
      {2, 1, {{4, 1}, {3, 1}, {2, 0}, {2, 2}}},  // outside the palace, followed literally
      {4, 4, {{3, 4}, {5, 4}, {4, 5}}},
  };
  for (PieceCode code : {SA, KING}) {
    for (const auto& c : cases) {
      reset_board_state();
      set_cell(c.col, c.row, code);
      EXPECT_EQ(targets(c.col, c.row), c.expected) << c.col << "," << c.row;
    }
  }
}

TEST_F(MovegenTest, NeverLandsOnOwnPieceAndValidateFindsTheCursor) {
  place({{0, 0, CHAR}, {0, 2, ZOL}, {3, 0, HAN + ZOL}});
  EXPECT_EQ(targets(0, 0), (Squares{{1, 0}, {2, 0}, {3, 0}, {0, 1}}));

  const struct {
    int16_t col, row, found;
  } cursors[] = {{3, 0, 1}, {0, 1, 1}, {0, 2, 0}, {4, 0, 0}, {1, 1, 0}};
  for (const auto& c : cursors) {
    from_col = 0;
    from_row = 0;
    cursor_col = c.col;
    cursor_row = c.row;
    gen_mode = GEN_VALIDATE;
    target_found = 0;
    gen_piece_moves();
    EXPECT_EQ(target_found, c.found) << c.col << "," << c.row;
  }

  // Guard on (4,0): the centre, offered twice, validates like once.
  reset_board_state();
  place({{4, 0, SA}});
  from_col = 4;
  from_row = 0;
  cursor_col = 4;
  cursor_row = 1;
  gen_mode = GEN_VALIDATE;
  target_found = 0;
  gen_piece_moves();
  EXPECT_EQ(target_found, 1);
}

TEST_F(MovegenTest, PathModesCallTheHooks) {
  place({{4, 0, SA}});
  Squares shown, erased;
  static Squares* shown_p;
  static Squares* erased_p;
  shown_p = &shown;
  erased_p = &erased;
  show_path_square = [](int16_t c, int16_t r) { shown_p->emplace_back(c, r); };
  erase_path_square = [](int16_t c, int16_t r) { erased_p->emplace_back(c, r); };
  from_col = 4;
  from_row = 0;
  gen_mode = GEN_SHOW_PATH;
  gen_piece_moves();
  gen_mode = GEN_ERASE_PATH;
  gen_piece_moves();
  EXPECT_EQ(shown, (Squares{{4, 1}, {3, 0}, {5, 0}, {4, 1}}));
  EXPECT_EQ(erased, shown);
  // Unused modes and missing hooks do nothing.
  show_path_square = erase_path_square = nullptr;
  for (int16_t mode : {2, 3, 4, 6, 7, 8}) {
    gen_mode = mode;
    gen_piece_moves();
  }
  EXPECT_EQ(cell(4, 0), SA);
}
}  // namespace
