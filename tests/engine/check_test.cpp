/*
 * Tests the question "can this side attack this square?" on hand-built positions, on the factory
 * set-up and on random boards. The square and the soldier direction travel through the globals
 * from_col, from_row and forward_dir, while the attacking side is the argument, so each check has
 * to set those globals, directly or through locate_kings, before it asks. The last test also runs
 * the variant that records which cells it read, and uses that record to show that unread cells
 * have no influence on the answer.
 */
#include <cstring>
#include <random>

#include "engine/check.h"
#include "engine_fixture.h"

namespace {
using CheckTest = EngineTest;

// One row of the table below, filled by position, so the order of the fields matters. The target
// is a bare square: a piece stands on it only if the row places one there, as the
// cannon-onto-a-cannon rows do.
struct AttackCase {
  const char* what;
  std::vector<Placed> pieces;
  int16_t col, row;  // T
  int16_t side;      // attacker
  // Soldiers attack towards row + dir. With dir 1 a soldier on (4,3) attacks (4,4), but one on
  // (4,5) does not.
  int16_t dir;       // attacker's soldier direction
  int16_t expected;
};

// Added to a piece type it gives HAN's piece, while CHO's pieces are the bare types. It also
// serves as the side value in the rows where HAN attacks.
constexpr int16_t H = HAN;

// Positive rows are mostly paired with near misses that differ in one blocker, owner or direction,
// so a rule that is too loose fails as well as one that is too strict.
TEST_F(CheckTest, AttackPatternsPositiveAndNegative) {
  const AttackCase cases[] = {
      // soldiers
      {"soldier beside", {{3, 4, ZOL}}, 4, 4, CHO, 1, 1},
      {"soldier beside, right", {{5, 4, ZOL}}, 4, 4, CHO, 1, 1},
      {"soldier behind T in its direction", {{4, 3, ZOL}}, 4, 4, CHO, 1, 1},
      {"soldier ahead of T", {{4, 5, ZOL}}, 4, 4, CHO, 1, 0},
      {"enemy soldier does not count", {{3, 4, H + ZOL}}, 4, 4, CHO, 1, 0},
      {"T on row 0, f=+1: behind is off board", {{4, 1, ZOL}}, 4, 0, CHO, 1, 0},
      {"HAN soldier above, f=-1", {{4, 5, H + ZOL}}, 4, 4, H, -1, 1},
      // horses
      {"horse", {{3, 2, MA}}, 4, 4, CHO, 1, 1},
      {"horse, other leg direction", {{2, 3, MA}}, 4, 4, CHO, 1, 1},
      {"horse blocked at its leg", {{3, 2, MA}, {3, 3, H + ZOL}}, 4, 4, CHO, 1, 0},
      {"horse, far quadrant", {{6, 5, MA}}, 4, 4, CHO, 1, 1},
      // elephants
      {"elephant", {{1, 2, SANG}}, 4, 4, CHO, 1, 1},
      {"elephant, other path", {{2, 1, SANG}}, 4, 4, CHO, 1, 1},
      {"elephant blocked at the first point", {{1, 2, SANG}, {3, 3, ZOL}}, 4, 4, CHO, 1, 0},
      {"elephant blocked at the second point", {{1, 2, SANG}, {2, 2, ZOL}}, 4, 4, CHO, 1, 0},
      // lines
      {"chariot on the file", {{4, 9, CHAR}}, 4, 0, CHO, 1, 1},
      {"chariot blocked", {{4, 9, CHAR}, {4, 5, H + ZOL}}, 4, 0, CHO, 1, 0},
      {"chariot behind a cannon", {{0, 4, CHAR}, {2, 4, H + PO}}, 4, 4, CHO, 1, 0},
      {"cannon over one screen", {{4, 9, PO}, {4, 5, H + ZOL}}, 4, 0, CHO, 1, 1},
      {"cannon over two pieces", {{4, 9, PO}, {4, 5, H + ZOL}, {4, 3, ZOL}}, 4, 0, CHO, 1, 0},
      {"cannon over a cannon", {{4, 9, PO}, {4, 5, H + PO}}, 4, 0, CHO, 1, 0},
      {"cannon onto a cannon", {{4, 9, PO}, {4, 5, H + ZOL}, {4, 0, H + PO}}, 4, 0, CHO, 1, 0},
      {"cannon with no screen", {{8, 4, PO}}, 4, 4, CHO, 1, 0},
      {"enemy chariot does not count", {{4, 9, H + CHAR}}, 4, 0, CHO, 1, 0},
      // palace corners
      {"chariot on the centre", {{4, 8, CHAR}}, 3, 9, CHO, 1, 1},
      {"chariot on the opposite corner, centre empty", {{5, 7, CHAR}}, 3, 9, CHO, 1, 1},
      {"chariot on the opposite corner, centre taken", {{5, 7, CHAR}, {4, 8, H + SA}}, 3, 9, CHO, 1, 0},
      {"cannon on the opposite corner, centre empty", {{5, 7, PO}}, 3, 9, CHO, 1, 0},
      {"cannon over the centre", {{5, 7, PO}, {4, 8, H + SA}}, 3, 9, CHO, 1, 1},
      {"cannon over a cannon on the centre", {{5, 7, PO}, {4, 8, H + PO}}, 3, 9, CHO, 1, 0},
      {"cannon over the centre onto a cannon", {{5, 7, PO}, {4, 8, H + SA}, {3, 9, H + PO}}, 3, 9, CHO, 1, 0},
      {"soldier on the centre, corner ahead", {{4, 8, ZOL}}, 3, 9, CHO, 1, 1},
      {"soldier on the centre, corner behind", {{4, 8, ZOL}}, 3, 7, CHO, 1, 0},
      {"soldier on the centre as a cannon screen", {{4, 8, ZOL}, {5, 9, PO}}, 3, 7, CHO, 1, 1},
      // palace centre
      {"soldiers on the corners behind the centre", {{3, 7, ZOL}}, 4, 8, CHO, 1, 1},
      {"soldier on a corner ahead of the centre", {{3, 9, ZOL}}, 4, 8, CHO, 1, 0},
      {"chariot one diagonal step from the centre", {{5, 9, CHAR}}, 4, 8, CHO, 1, 1},
      {"HAN soldiers behind the centre, f = -1", {{5, 2, H + ZOL}}, 4, 1, H, -1, 1},
      {"HAN soldier on a corner ahead of the centre, f = -1", {{5, 0, H + ZOL}}, 4, 1, H, -1, 0},
      {"edge midpoint: no diagonal pattern", {{3, 1, CHAR}}, 4, 0, CHO, 1, 0},
      // kings and guards
      {"guard on a corner attacks the centre", {{3, 0, SA}}, 4, 1, CHO, 1, 1},
      {"guard on a corner attacks the edge midpoint", {{3, 0, SA}}, 4, 0, CHO, 1, 1},
      {"guard on a midpoint attacks the corner beside it", {{4, 0, SA}}, 3, 0, CHO, 1, 1},
      {"guard on a midpoint attacks the centre", {{4, 0, SA}}, 4, 1, CHO, 1, 1},
      {"guard on a midpoint, the midpoint diagonal to it", {{4, 0, SA}}, 3, 1, CHO, 1, 0},
      {"guard on the centre attacks a corner", {{4, 1, SA}}, 5, 2, CHO, 1, 1},
      {"king on the centre attacks a midpoint", {{4, 1, KING}}, 5, 1, CHO, 1, 1},
      {"guard just outside the palace", {{3, 3, SA}}, 3, 2, CHO, 1, 0},
      {"HAN king on (4,9), CHO guard on (5,0)", {{4, 9, H + KING}, {5, 0, SA}}, 4, 9, CHO, 1, 0},
      {"CHO king on (4,0), HAN guard on (3,9)", {{4, 0, KING}, {3, 9, H + SA}}, 4, 0, H, -1, 0},
      {"T outside the palaces, king beside it", {{2, 2, KING}}, 2, 3, CHO, 1, 0},
      {"nothing at all", {}, 4, 4, CHO, 1, 0},
  };
  for (const AttackCase& c : cases) {
    // Without this, pieces from the previous row would remain and could act as blockers or cannon
    // screens.
    reset_board_state();
    for (const Placed& p : c.pieces) set_cell(p.col, p.row, p.code);
    from_col = c.col;
    from_row = c.row;
    forward_dir = c.dir;
    const Board before = live_board;
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the label tells
    // which one broke.
    EXPECT_EQ(square_attacked(c.side), c.expected) << c.what;
    EXPECT_EQ(from_col, c.col) << c.what;
    EXPECT_EQ(from_row, c.row) << c.what;
    // Compares the bytes of the whole Board, so the query must leave more than just the cells as
    // it found them.
    EXPECT_EQ(0, std::memcmp(&before, &live_board, sizeof before)) << c.what;
  }
}

TEST_F(CheckTest, FactoryKingsAreNotAttacked) {
  factory();
  locate_kings(CHO);
  EXPECT_EQ(own_king_col, 4);
  EXPECT_EQ(own_king_row, 1);
  EXPECT_EQ(enemy_king_col, 4);
  EXPECT_EQ(enemy_king_row, 8);
  EXPECT_EQ(forward_dir, 1);
  EXPECT_EQ(from_col, 4);
  EXPECT_EQ(from_row, 8);
  // locate_kings(CHO) has left the enemy king's square (4,8) in from_col and from_row, so this
  // asks whether CHO gives check to HAN.
  EXPECT_EQ(square_attacked(CHO), 0);

  locate_kings(HAN);
  EXPECT_EQ(forward_dir, -1);
  EXPECT_EQ(from_row, 1);
  EXPECT_EQ(square_attacked(HAN), 0);
}

TEST_F(CheckTest, KingOffThePalaceKeepsItsOldSquare) {
  // The board turned upside down: CHO on rows 6..9 advances with -1.
  place({{4, 8, KING}, {4, 1, HAN + KING}});
  // The direction follows where the king stands, not the side: CHO's king on row 8 yields -1 here,
  // against 1 in the factory set-up.
  locate_kings(CHO);
  EXPECT_EQ(forward_dir, -1);
  EXPECT_EQ(own_king_row, 8);

  // CHO's king moved off the palace: the fields that last held it keep
  // (4, 8), and the check test examines that stale, now empty square.
  locate_kings(HAN);
  // This first call for HAN is what stores (4,8) as the enemy king. The earlier call for CHO had
  // put HAN's king, on (4,1), in those fields.
  EXPECT_EQ(enemy_king_row, 8);
  set_cell(4, 8, 0);
  set_cell(2, 5, KING);
  set_cell(4, 5, HAN + CHAR);
  locate_kings(HAN);
  EXPECT_EQ(enemy_king_col, 4);
  EXPECT_EQ(enemy_king_row, 8);
  EXPECT_EQ(from_col, 4);
  EXPECT_EQ(from_row, 8);
  // The chariot on (4,5) reaches (4,8) along the file through the empty (4,6) and (4,7), so the
  // answer is 1 though no king stands there.
  EXPECT_EQ(square_attacked(HAN), 1);
}
}  // namespace

namespace {
// The noting attack test on random crowded boards: the same answer and
// scratch as the plain one, and no change to a cell it did not read ever
// changes the plain answer.
TEST_F(CheckTest, CellsNotReadNeverChangeTheAnswer) {
  // The fixed seed makes failures repeatable, and the trial number in the message identifies the
  // board. Adding or reordering draws changes every later board.
  std::mt19937 random(7);
  auto pick = [&](int n) { return static_cast<int16_t>(random() % static_cast<unsigned>(n)); };
  // Draws an empty cell or a piece of either side; 8 is stepped over, so a draw of 8 becomes 9 and
  // 14 becomes 15.
  auto random_code = [&] {
    const int16_t c = pick(15);  // 0..14 -> 0..7, 9..15
    return static_cast<PieceCode>(c < 8 ? c : c + 1);
  };
  int changed_cells = 0, attacked = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    reset_board_state();
    const int density = 1 + trial % 4;  // one board in five to four in five occupied
    for (int16_t i = 0; i < BOARD_CELLS; ++i) live_board.cells[i] = pick(5) < density ? random_code() : 0;
    const int16_t side = pick(2) == 0 ? CHO : HAN, dir = pick(2) == 0 ? 1 : -1;
    const int16_t col = pick(9), row = pick(10);
    // Sets all the inputs afresh for each call, so both variants start from the same state.
    auto ask = [&](bool noting, CellsRead* read) {
      from_col = col;
      from_row = row;
      forward_dir = dir;
      // 99 is off the board, so scratch that a call leaves unwritten shows up as 99 and must match
      // between the two variants.
      to_col = to_row = 99;
      return noting ? square_attacked_noting(side, *read) : square_attacked(side);
    };
    CellsRead read{};
    const int16_t noted = ask(true, &read);
    const int16_t noted_to_col = to_col, noted_to_row = to_row;
    ASSERT_EQ(ask(false, nullptr), noted) << trial;
    ASSERT_EQ(to_col, noted_to_col);
    ASSERT_EQ(to_row, noted_to_row);
    ASSERT_TRUE(cell_was_read(read, col, row)) << "the target itself decides the cannon rule";
    attacked += noted;
    for (int16_t c = 0; c < BOARD_COLS; ++c)
      for (int16_t r = 0; r < BOARD_ROWS; ++r) {
        // A cell that was read may rightly change the answer, so only the others are tried.
        if (cell_was_read(read, c, r)) continue;
        const PieceCode before = cell(c, r);
        set_cell(c, r, random_code());
        ASSERT_EQ(ask(false, nullptr), noted) << trial << " cell " << c << "," << r;
        // Restoring the cell means each trial differs from the original board in a single cell.
        set_cell(c, r, before);
        ++changed_cells;
      }
  }
  // Out of 3000 boards, between 10% and 90% must be attacked; a test that nearly always gave one
  // answer would prove little.
  EXPECT_GT(attacked, 300);  // both answers well represented
  EXPECT_LT(attacked, 2700);
  // Requires more than 20 unread cells per board on average. Noting every cell as read would
  // otherwise pass, since the loop would skip them all.
  EXPECT_GT(changed_cells, 3000 * 20);
}
}  // namespace
