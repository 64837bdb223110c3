#include "engine/evaluate.h"
#include "engine_fixture.h"

namespace {
using EvaluateTest = EngineTest;

TEST_F(EvaluateTest, MaterialRatio) {
  factory();
  compute_material_ratio(CHO);
  EXPECT_EQ(material_ratio, 1.0f);
  compute_material_ratio(HAN);
  EXPECT_EQ(material_ratio, 1.0f);

  // CHO loses both chariots and both cannons: 74 against 34.
  set_cell(0, 0, 0);
  set_cell(8, 0, 0);
  set_cell(1, 2, 0);
  set_cell(7, 2, 0);
  compute_material_ratio(HAN);
  EXPECT_EQ(material_ratio, 2.0f);
  compute_material_ratio(CHO);
  EXPECT_EQ(material_ratio, 1.0f);

  // 74 against 40 (one cannon back) truncates to 1; 74 against 10 gives 6.
  set_cell(1, 2, PO);
  compute_material_ratio(HAN);
  EXPECT_EQ(material_ratio, 1.0f);
  reset_board_state();
  factory();
  for (int16_t col = 0; col < 9; ++col)
    for (int16_t row = 0; row < 4; ++row)
      if (cell(col, row) != KING && cell(col, row) != ZOL) set_cell(col, row, 0);
  compute_material_ratio(HAN);  // CHO: king + five soldiers = 84 - 74 = 10 without the king
  EXPECT_EQ(material_ratio, 6.0f);

  // Without the opponent's king the divisor would be 0 or less.
  reset_board_state();
  place({{4, 8, HAN + KING}, {0, 9, HAN + CHAR}, {0, 0, ZOL}});
  compute_material_ratio(HAN);
  EXPECT_EQ(material_ratio, 14.0f);  // (87 - 73) over a divisor held at 1

  // Neither king on the board: the margin over 73 is negative, the ratio
  // still never drops below 1.
  reset_board_state();
  place({{0, 9, HAN + CHAR}, {1, 9, HAN + MA}, {2, 6, HAN + ZOL}, {0, 0, PO}, {1, 0, ZOL}});
  compute_material_ratio(HAN);  // 20 against 9
  EXPECT_EQ(material_ratio, 1.0f);
}

TEST_F(EvaluateTest, PositionalScores) {
  struct Case {
    const char* what;
    std::vector<Placed> pieces;
    int16_t x, y, dir, king_col, king_row;
    double expected;
  };
  const Case cases[] = {
      {"soldier with two neighbours", {{4, 5, ZOL}, {3, 5, ZOL}, {5, 5, ZOL}}, 4, 5, 1, 4, 8, 0.66},
      {"soldier on the last row", {{4, 9, ZOL}}, 4, 9, 1, 4, 8, -0.5},
      {"soldier on an edge, f = -1", {{0, 6, HAN + ZOL}, {1, 6, ZOL}}, 0, 6, -1, 4, 1, -0.48 - 0.15 + 0.3},
      {"guard on the centre", {{4, 1, SA}}, 4, 1, 1, 4, 8, 0.3},
      {"guard on a back corner", {{3, 9, HAN + SA}}, 3, 9, -1, 4, 1, 0.05},
      {"elephant on (4,4)", {{4, 4, SANG}}, 4, 4, 1, 4, 8, 0.0},
      {"elephant on (4,5)", {{4, 5, SANG}}, 4, 5, 1, 4, 8, 0.0},
      {"elephant on (0,0)", {{0, 0, SANG}}, 0, 0, 1, 4, 8, -0.4},
      {"horse at home", {{1, 0, MA}}, 1, 0, 1, 4, 8, -0.24 - 0.32},
      {"horse at distance 3", {{4, 5, MA}}, 4, 5, 1, 4, 8, 0.0},
      {"cannon on (4,2)", {{4, 2, PO}}, 4, 2, 1, 4, 8, 0.8},
      {"cannon on (3,0)", {{3, 0, PO}}, 3, 0, 1, 4, 8, 0.4},
      {"cannon on (4,1)", {{4, 1, PO}}, 4, 1, 1, 4, 8, -1.0},
      {"cannon on (4,7), f = -1", {{4, 7, HAN + PO}}, 4, 7, -1, 4, 1, 0.8},
      {"chariot on row 5, f = -1, soldiers on row 4",
       {{0, 5, HAN + CHAR}, {2, 4, ZOL}, {4, 4, HAN + ZOL}, {6, 6, ZOL}}, 0, 5, -1, 4, 1, -0.2 - 0.03 * 8},
      {"chariot on row 3, f = -1 counts none", {{0, 3, HAN + CHAR}, {2, 2, ZOL}}, 0, 3, -1, 4, 1, -0.03 * 6},
      {"king on the back-row centre", {{4, 0, KING}}, 4, 0, 1, 4, 8, 0.2},
      {"king on the palace centre", {{4, 8, HAN + KING}}, 4, 8, -1, 4, 1, 0.1},
      {"empty square", {}, 4, 4, 1, 4, 8, 0.0},
  };
  for (float ratio : {1.0f, 3.0f}) {
    for (const Case& c : cases) {
      reset_board_state();
      for (const Placed& p : c.pieces) set_cell(p.col, p.row, p.code);
      material_ratio = ratio;
      forward_dir = c.dir;
      own_king_col = c.king_col;
      own_king_row = c.king_row;
      EXPECT_NEAR(piece_square_value(c.x, c.y), c.expected * ratio, 1e-6) << c.what << " ratio " << ratio;
    }
  }
}

TEST_F(EvaluateTest, SingleAccumulatorWithDoubleConstants) {
  // The soldier's terms go through a float one by one: the result is the
  // float-rounded sum, not the exact decimal.
  place({{1, 3, ZOL}, {2, 3, ZOL}});
  material_ratio = 1.0f;
  forward_dir = 1;
  float l = 0;
  l -= 0.12 * 3;
  l += 0.1 * 3;
  l += 0.08;
  EXPECT_EQ(piece_square_value(1, 3), static_cast<double>(l));
}
}  // namespace
