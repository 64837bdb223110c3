#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/heap.h"
#include "engine/check.h"
#include "engine/evaluate.h"
#include "engine/search.h"
#include "engine_fixture.h"

namespace {
constexpr int16_t H = HAN;
constexpr int16_t TABLED[16] = {0, -2, -4, -3, -5, -7, -13, -74, 0, 2, 4, 3, 5, 7, 13, 74};

int fixed_draw = 0;
int fixed_random() { return fixed_draw; }

class SearchTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    fixed_draw = 0;
    search_random = fixed_random;
  }
  void TearDown() override {
    search_random = [] { return 0; };
    EngineTest::TearDown();
  }

  std::unique_ptr<ComputerChoice> choose(int16_t side) {
    auto choice = std::make_unique<ComputerChoice>();
    choose_computer_move(side, *choice);
    return choice;
  }

  static const CandidateTotal* find(const ComputerChoice& c, int16_t fc, int16_t fr, int16_t tc, int16_t tr) {
    for (int16_t i = 0; i < c.total_count && i < MAX_CANDIDATE_TOTALS; ++i) {
      const CandidateTotal& t = c.totals[i];
      if (t.from_col == fc && t.from_row == fr && t.to_col == tc && t.to_row == tr) return &t;
    }
    return nullptr;
  }

  // Replays the acceptance rule over the weighed totals with the fixed draw
  // and checks the flags and the move chosen.
  static void check_acceptance(const ComputerChoice& c) {
    float best = -37 * c.material_ratio;
    int16_t fc = 0, fr = 0, tc = 0, tr = 0;
    for (int16_t i = 0; i < c.total_count; ++i) {
      const CandidateTotal& t = c.totals[i];
      const bool accept = t.total >= best;
      EXPECT_EQ(t.accepted, accept ? 1 : 0) << "candidate " << i;
      if (accept) {
        const int r1 = fixed_draw % 10, r2 = fixed_draw % 10 + 1;
        best = t.total;
        best = best + r1 * c.material_ratio * r2 / 200.0;
        fc = t.from_col, fr = t.from_row, tc = t.to_col, tr = t.to_row;
      }
    }
    EXPECT_EQ(c.from_col, fc);
    EXPECT_EQ(c.from_row, fr);
    EXPECT_EQ(c.to_col, tc);
    EXPECT_EQ(c.to_row, tr);
  }
};

TEST_F(SearchTest, FactoryTotalsForBothSides) {
  struct Expected {
    int16_t fc, fr, tc, tr;
    float total;
  };
  const Expected cho[] = {{1, 0, 2, 2, 0.36f}, {6, 0, 5, 2, 0.36f}, {0, 3, 1, 3, 0.35f}, {8, 3, 7, 3, 0.35f},
                          {7, 0, 5, 3, 0.25f}, {0, 0, 0, 2, -0.44f}, {8, 0, 8, 2, -0.44f}};
  for (int16_t side : {CHO, HAN}) {
    factory();
    auto choice = choose(side);
    EXPECT_EQ(choice->material_ratio, 1.0f);
    ASSERT_EQ(choice->total_count, 31);
    float highest = -100, lowest = 100;
    for (int16_t i = 0; i < choice->total_count; ++i) {
      highest = std::max(highest, choice->totals[i].total);
      lowest = std::min(lowest, choice->totals[i].total);
    }
    EXPECT_NEAR(highest, 0.36, 1e-5);
    EXPECT_NEAR(lowest, -0.44, 1e-5);
    for (const Expected& e : cho) {
      const int16_t fr = side == CHO ? e.fr : static_cast<int16_t>(9 - e.fr);
      const int16_t tr = side == CHO ? e.tr : static_cast<int16_t>(9 - e.tr);
      const CandidateTotal* t = find(*choice, e.fc, fr, e.tc, tr);
      ASSERT_NE(t, nullptr) << e.fc << "," << fr << " -> " << e.tc << "," << tr;
      EXPECT_NEAR(t->total, e.total, 1e-5) << e.fc << "," << fr << " -> " << e.tc << "," << tr;
    }
    check_acceptance(*choice);
    // The board, the signs and the stack are as before the choice.
    EXPECT_EQ(0, std::memcmp(&live_board, &factory_board, sizeof(Board)));
    EXPECT_EQ(0, std::memcmp(piece_value, TABLED, sizeof TABLED));
    EXPECT_EQ(value_stack, nullptr);
    EXPECT_EQ(gen_mode, GEN_SEARCH);
  }
}

TEST_F(SearchTest, RandomMarginDecidesBetweenCloseTotals) {
  for (int draw : {0, 9, 13, 32767}) {
    fixed_draw = draw;
    factory();
    auto choice = choose(CHO);
    check_acceptance(*choice);
  }
  // With the largest margin (r1 = 9, r2 = 10: 0.45) the very first candidate,
  // the chariot's (0,0) -> (0,1) at 0.03, holds against every later total
  // (at most 0.36).
  fixed_draw = 9;
  factory();
  auto choice = choose(CHO);
  EXPECT_NEAR(choice->totals[0].total, 0.03, 1e-5);
  EXPECT_EQ(choice->to_col, 0);
  EXPECT_EQ(choice->to_row, 1);
  EXPECT_NEAR(choice->best_score, 0.48, 1e-5);
  // With no margin an equal total replaces the best. The two horse moves
  // both come to 0.36, but summed term by term in single precision the
  // second, (6,0) -> (5,2), lands one step below the first, (1,0) -> (2,2),
  // which therefore stays; the mirror holds for HAN.
  fixed_draw = 0;
  for (int16_t side : {CHO, HAN}) {
    factory();
    choice = choose(side);
    const int16_t home = side == CHO ? 0 : 9, out = side == CHO ? 2 : 7;
    const CandidateTotal* first = find(*choice, 1, home, 2, out);
    const CandidateTotal* second = find(*choice, 6, home, 5, out);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_LT(second->total, first->total);
    EXPECT_EQ(second->accepted, 0);
    EXPECT_EQ(choice->best_score, first->total);
    EXPECT_EQ(choice->from_col, 1);
    EXPECT_EQ(choice->from_row, home);
    EXPECT_EQ(choice->to_col, 2);
    EXPECT_EQ(choice->to_row, out);
  }
}

// The value stack holds 2 entries for the turn, 11 more per candidate and 6
// more per examined take-back: 13 at most on the factory position (no
// captures), 19 once a reply's take-back is tested. Empty afterwards.
int16_t deepest_stack = 0;
void* measuring_allocate(std::size_t size) {
  int16_t depth = 1;
  for (const ValueEntry* e = value_stack; e != nullptr; e = e->below) ++depth;
  if (depth > deepest_stack) deepest_stack = depth;
  return std::malloc(size);
}

TEST_F(SearchTest, ValueStackDepthPerCandidateAndReply) {
  void* (*saved)(std::size_t) = heap_allocate;
  heap_allocate = measuring_allocate;
  deepest_stack = 0;
  factory();
  choose(CHO);
  EXPECT_EQ(deepest_stack, 13);
  EXPECT_EQ(value_stack, nullptr);

  // A CHO soldier that a HAN chariot can take and CHO can take back.
  deepest_stack = 0;
  reset_board_state();
  place({{4, 1, KING}, {4, 8, H + KING}, {2, 4, ZOL}, {1, 4, ZOL}, {2, 9, H + CHAR}});
  choose(CHO);
  EXPECT_EQ(deepest_stack, 19);
  EXPECT_EQ(value_stack, nullptr);
  heap_allocate = saved;
}

TEST_F(SearchTest, PreviousDestinationAndPass) {
  // CHO's lone king on the palace centre, HAN chariots on the three palace
  // files: every move leaves the king capturable, so none reaches the bound.
  place({{4, 1, KING}, {3, 5, H + CHAR}, {4, 5, H + CHAR}, {5, 5, H + CHAR}, {4, 8, H + KING}});
  to_col = 6;
  to_row = 7;
  auto choice = choose(CHO);
  EXPECT_EQ(choice->total_count, 0);
  EXPECT_EQ(choice->from_col, 0);
  EXPECT_EQ(choice->from_row, 0);
  EXPECT_EQ(choice->to_col, 0);
  EXPECT_EQ(choice->to_row, 0);
  EXPECT_EQ(from_col, 0);
  EXPECT_EQ(to_row, 0);
  EXPECT_EQ(choice->prev_col, 6);
  EXPECT_EQ(choice->prev_row, 7);
  EXPECT_EQ(value_stack, nullptr);
}

TEST_F(SearchTest, HanChoiceRestoresPieceValues) {
  // HAN's king alone against three chariots, and the factory position.
  place({{4, 1, KING}, {4, 8, H + KING}, {3, 0, CHAR}, {5, 3, CHAR}, {3, 3, CHAR}});
  auto choice = choose(HAN);
  EXPECT_EQ(0, std::memcmp(piece_value, TABLED, sizeof TABLED));
  factory();
  choice = choose(HAN);
  EXPECT_EQ(0, std::memcmp(piece_value, TABLED, sizeof TABLED));
  EXPECT_EQ(value_stack, nullptr);
}

// One candidate through examine_candidate with the turn's set-up done by
// hand: the material gain, check bonus and repetition penalty land in
// move_gain, the worst reply in worst_reply.
struct CandidateCase {
  const char* what;
  std::vector<Placed> pieces;
  int16_t side;
  float ratio;
  int16_t fc, fr, tc, tr;
  float gain, worst;
};

TEST_F(SearchTest, CaptureRecaptureAndCheckWeighting) {
  const CandidateCase cases[] = {
      {"quiet move", {{8, 3, ZOL}}, CHO, 1, 8, 3, 8, 4, 0, 0},
      {"capture of a cannon, ratio 2", {{0, 5, CHAR}, {0, 7, H + PO}}, CHO, 2, 0, 5, 0, 7, 14, 0},
      {"check, ratio 2", {{0, 5, CHAR}}, CHO, 2, 0, 5, 4, 5, 1.0f, 0},
      {"check and capture, ratio 1", {{0, 5, CHAR}, {4, 5, H + MA}}, CHO, 1, 0, 5, 4, 5, 5.5f, 0},
      {"lost cannon still -7 at ratio 2", {{2, 5, PO}, {2, 9, H + CHAR}, {8, 3, ZOL}}, CHO, 2, 8, 3, 8, 4, 0, -7},
      {"chariot lost to a soldier, even with a take-back",
       {{2, 4, CHAR}, {2, 5, H + ZOL}, {1, 4, ZOL}, {8, 3, ZOL}}, CHO, 1, 8, 3, 8, 4, 0, -13},
      {"soldier lost to a chariot, taken back",
       {{2, 4, ZOL}, {2, 9, H + CHAR}, {1, 4, ZOL}, {8, 3, ZOL}}, CHO, 1, 8, 3, 8, 4, 0, 0},
      {"soldier lost to a chariot, no take-back", {{2, 4, ZOL}, {2, 9, H + CHAR}, {8, 3, ZOL}}, CHO, 1, 8, 3, 8, 4, 0,
       -2},
      {"king left capturable", {{3, 1, SA}, {3, 7, H + CHAR}, {5, 1, SA}, {4, 2, ZOL}, {4, 6, H + CHAR}}, CHO, 1, 4, 2, 3,
       2, 0, -74},
      {"HAN captures a CHO chariot", {{0, 6, H + CHAR}, {0, 2, CHAR}, {8, 6, H + ZOL}}, H, 1, 0, 6, 0, 2, 13, 0},
      {"HAN soldier lost to a CHO chariot, no take-back", {{2, 6, H + ZOL}, {2, 0, CHAR}, {8, 6, H + ZOL}}, H, 1, 8, 6,
       8, 5, 0, -2},
  };
  for (const CandidateCase& c : cases) {
    reset_board_state();
    place({{4, 1, KING}, {4, 8, H + KING}});
    for (const Placed& p : c.pieces) set_cell(p.col, p.row, p.code);
    const Board before = live_board;
    search_side = c.side;
    material_ratio = c.ratio;
    if (c.side == HAN) flip_piece_values();
    locate_kings(c.side);
    const int16_t dir = forward_dir;
    gen_mode = GEN_SEARCH;
    best_score = 1000;  // no candidate passes the bound: no evaluation, no draw
    repeat_flag = 0;
    from_col = c.fc, from_row = c.fr, to_col = c.tc, to_row = c.tr;
    examine_candidate();
    if (c.side == HAN) flip_piece_values();
    EXPECT_NEAR(move_gain, c.gain, 1e-6) << c.what;
    EXPECT_NEAR(worst_reply, c.worst, 1e-6) << c.what;
    // The callback contract: board, squares, mode and king fields restored.
    EXPECT_EQ(0, std::memcmp(&before, &live_board, sizeof before)) << c.what;
    EXPECT_EQ(from_col, c.fc) << c.what;
    EXPECT_EQ(from_row, c.fr) << c.what;
    EXPECT_EQ(to_col, c.tc) << c.what;
    EXPECT_EQ(to_row, c.tr) << c.what;
    EXPECT_EQ(gen_mode, GEN_SEARCH) << c.what;
    EXPECT_EQ(forward_dir, dir) << c.what;
    EXPECT_EQ(value_stack, nullptr) << c.what;
  }
}

TEST_F(SearchTest, CapturingTheKingGains74TimesTheRatio) {
  place({{4, 1, KING}, {4, 8, H + KING}, {4, 5, CHAR}});
  search_side = CHO;
  material_ratio = 2;
  locate_kings(CHO);
  gen_mode = GEN_SEARCH;
  best_score = 1000;
  repeat_flag = 0;
  from_col = 4, from_row = 5, to_col = 4, to_row = 8;
  examine_candidate();
  // The check test then looks at the king's old square, which now holds the
  // chariot itself: no other CHO piece attacks it, so no check bonus.
  EXPECT_NEAR(move_gain, 148, 1e-4);
  EXPECT_EQ(cell(4, 8), H + KING);
}

TEST_F(SearchTest, RepetitionPenaltyAndItsMoveNumberLimit) {
  // Moves 1..8: a CHO chariot and a HAN chariot shuttling; N1..N3 repeat
  // N5..N7, so the move of N4 would close the cycle again.
  const int16_t a = pack_square(0, 0), b = pack_square(0, 1), c = pack_square(8, 9), d = pack_square(8, 8);
  const int16_t moves[8][2] = {{a, b}, {c, d}, {b, a}, {d, c}, {a, b}, {c, d}, {b, a}, {d, c}};
  auto play_record = [&](int count) {
    record_clear();
    for (int i = 0; i < count; ++i) record_append(moves[i][0], moves[i][1], 0);
  };
  auto gain_of = [&](int16_t captured) {
    reset_board_state();
    place({{4, 1, KING}, {4, 8, H + KING}, {0, 0, CHAR}, {8, 9, H + CHAR}});
    if (captured) set_cell(0, 1, captured);
    search_side = CHO;
    material_ratio = 2;
    locate_kings(CHO);
    gen_mode = GEN_SEARCH;
    best_score = 1000;
    compute_repeat_flag();
    from_col = 0, from_row = 0, to_col = 0, to_row = 1;
    examine_candidate();
    return move_gain;
  };

  play_record(8);  // current node number 9
  compute_repeat_flag();
  EXPECT_EQ(repeat_flag, 1);
  EXPECT_NEAR(gain_of(0), -1.2, 1e-6);
  EXPECT_NEAR(gain_of(H + ZOL), 2 * 2.0, 1e-6);  // same squares, another capture: no penalty

  play_record(7);  // current node number 8: the smallest number that looks back
  compute_repeat_flag();
  EXPECT_EQ(repeat_flag, 1);

  // At move number 7 or less the flag is 0 whatever the record holds.
  play_record(6);
  compute_repeat_flag();
  EXPECT_EQ(repeat_flag, 0);

  // A different capture mark on one of the three breaks the cycle.
  play_record(7);
  record_current->prev->prev->flags = 16;
  compute_repeat_flag();
  EXPECT_EQ(repeat_flag, 0);
}

TEST_F(SearchTest, TrialMoveReturnsTheCapturedValue) {
  place({{0, 0, CHAR}, {0, 5, H + PO}});
  from_col = 0, from_row = 0, to_col = 0, to_row = 5;
  EXPECT_EQ(make_trial_move(), 7);
  EXPECT_EQ(cell(0, 5), CHAR);
  EXPECT_EQ(cell(0, 0), 0);
  flip_piece_values();
  from_col = 0, from_row = 5, to_col = 0, to_row = 0;
  EXPECT_EQ(make_trial_move(), 0);
  flip_piece_values();
}
}  // namespace
