// A person's turn in-process: digit entry in the three numberings, refusals,
// giving up a piece, Back Move, Pass, sTop, the View Path marks and the
// toggles of the playing-now menu.
#include "game_fixture.h"
#include "core/value_stack.h"
#include "game/person.h"
#include "game/turn.h"
#include "ui/input.h"
#include "ui/layout.h"

namespace {
constexpr uint16_t ENTER = 0x1C0D, ESC = 0x011B, F10 = 0x4400, RIGHT = 0x4D00, DOWN = 0x5000, KEY_B = 0x3062,
                   KEY_T = 0x1474, KEY_P = 0x1970, KEY_V = 0x2F76, KEY_K = 0x256B, KEY_X = 0x2D78;

uint16_t digit(char d) {
  static const uint16_t CODES[10] = {0x0B30, 0x0231, 0x0332, 0x0433, 0x0534, 0x0635, 0x0736, 0x0837, 0x0938, 0x0A39};
  return CODES[d - '0'];
}
// "1123" -> the four digit keys.
std::vector<uint16_t> digits(const char* text) {
  std::vector<uint16_t> keys;
  for (const char* p = text; *p; ++p) keys.push_back(digit(*p));
  return keys;
}
std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool same(const Board& a, const Board& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
int record_length() { return record_last->number - 1; }

// The pixels around one board point in a screen copy.
std::vector<uint8_t> point_pixels(const std::vector<uint8_t>& screen, int16_t col, int16_t row) {
  const GraphFrame& f = graph_frame();
  std::vector<uint8_t> out;
  const int hx = layout.square_width / 3, hy = layout.square_height / 3;
  for (int y = row_y(row) - hy; y <= row_y(row) + hy; ++y)
    for (int x = column_x(col) - hx; x <= column_x(col) + hx; ++x) out.push_back(screen[y * f.width + x]);
  return out;
}
}  // namespace

class PersonTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    view_path = 1;
    cursor_col = 4;
    cursor_row = 5;
    playing_menu();
  }
  void play(int16_t side, const std::vector<uint16_t>& keys) {
    script_keys(keys);
    game_stop = 0;
    play_person_turn(side);
    EXPECT_EQ(screen_test::test_backend().next, keys.size()) << "every key was read";
    EXPECT_EQ(value_stack, nullptr);
  }
  static void expect_move(const MoveNode* m, int16_t fc, int16_t fr, int16_t tc, int16_t tr) {
    EXPECT_EQ(m->from, pack_square(fc, fr));
    EXPECT_EQ(m->to, pack_square(tc, tr));
  }
};

// The horse of (1, 0) to (2, 2), typed as two squares in each numbering; the
// pair of digits acts as Enter. k switches the numbering first.
TEST_F(PersonTest, TwoDigitSquaresInEachNumbering) {
  struct Case {
    const char* name;
    int16_t kibo;
    std::vector<uint16_t> keys;
  };
  const Case cases[] = {
      {"COM", 0, digits("1022")},
      {"NEW", 1, digits("1123")},
      {"OLD", 2, digits("1233")},
      {"k from NEW to OLD, then OLD", 1, std::vector<uint16_t>{KEY_K} + digits("1233")},
      {"k from OLD to COM", 2, std::vector<uint16_t>{KEY_K} + digits("1022")},
      // 1 puts the cursor on (1, 9), Down wraps it to (1, 0).
      {"a digit, an arrow and Enter", 1, std::vector<uint16_t>{digit('1'), DOWN, ENTER} + digits("23")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    record_clear();
    copy_board(live_board, factory_board);
    kibo_style = c.kibo;
    cursor_col = 1;
    cursor_row = 9;
    play(CHO, c.keys);
    ASSERT_EQ(record_length(), 1);
    expect_move(record_first, 1, 0, 2, 2);
    EXPECT_EQ(cell(2, 2), CHO + MA);
    EXPECT_EQ(cell(1, 0), 0);
  }
}

// Where two digits put the cursor (t then stops the turn).
TEST_F(PersonTest, DigitsLandTheCursor) {
  struct Case {
    int16_t kibo;
    const char* keys;
    int16_t col, row;
  };
  const Case cases[] = {
      {1, "90", 8, 9}, {1, "10", 0, 9}, {1, "00", 8, 9}, {1, "55", 5, 4}, {2, "09", 8, 9},
      {2, "01", 0, 9}, {2, "12", 1, 0}, {0, "95", 0, 5}, {0, "00", 0, 0}, {0, "89", 8, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kibo << " " << c.keys);
    record_clear();
    copy_board(live_board, factory_board);
    kibo_style = c.kibo;
    play(CHO, digits(c.keys) + std::vector<uint16_t>{KEY_T});
    EXPECT_EQ(cursor_col, c.col);
    EXPECT_EQ(cursor_row, c.row);
    EXPECT_EQ(game_stop, 10);
    EXPECT_EQ(record_length(), 0);
  }
}

// A digit then an arrow: the cursor moves by the digit, then by the arrow,
// and nothing is chosen.
TEST_F(PersonTest, ADigitThenAnArrowOnlyMovesTheCursor) {
  cursor_col = 0;
  cursor_row = 5;
  play(CHO, {digit('3'), RIGHT, KEY_T});
  EXPECT_EQ(cursor_col, 4);
  EXPECT_EQ(cursor_row, 5);
  EXPECT_TRUE(same(live_board, factory_board));
}

// Refusals change nothing but the cursor's return; the turn then goes on.
TEST_F(PersonTest, RefusedPieceAndTargetAndGivingUp) {
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    int16_t cursor_col, cursor_row;  // after the turn was stopped
  };
  const Case cases[] = {
      {"empty square", {ENTER, KEY_T}, 4, 5},
      {"opposing piece", digits("20") + std::vector<uint16_t>{KEY_T}, 1, 9},
      {"target out of reach gives up the piece", digits("1112") + std::vector<uint16_t>{KEY_T}, 1, 0},
      {"own piece as target", digits("1111") + std::vector<uint16_t>{KEY_T}, 1, 0},
      {"Esc gives up the piece", digits("11") + std::vector<uint16_t>{DOWN, DOWN, ESC, KEY_T}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    record_clear();
    copy_board(live_board, factory_board);
    cursor_col = 4;
    cursor_row = 5;
    play(CHO, c.keys);
    EXPECT_EQ(record_length(), 0);
    EXPECT_TRUE(same(live_board, factory_board));
    EXPECT_EQ(cursor_col, c.cursor_col);
    EXPECT_EQ(cursor_row, c.cursor_row);
  }
  // After a refusal the same turn still makes a move.
  record_clear();
  copy_board(live_board, factory_board);
  play(CHO, digits("1112") + std::vector<uint16_t>{ENTER} + digits("23"));
  ASSERT_EQ(record_length(), 1);
  expect_move(record_first, 1, 0, 2, 2);
}

TEST_F(PersonTest, PassAndStop) {
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    int16_t stop, moves;
  };
  const Case cases[] = {
      {"p", {KEY_P}, 0, 1},
      {"p with a piece chosen", digits("11") + std::vector<uint16_t>{KEY_P}, 0, 1},
      {"t", {KEY_T}, 10, 0},
      {"F10 then Esc", {F10, ESC}, 10, 0},
      {"F10, Pass chosen", {F10, ENTER}, 0, 1},
      {"F10, a key without meaning closes the menu", {F10, KEY_X, KEY_T}, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    record_clear();
    copy_board(live_board, factory_board);
    play(CHO, c.keys);
    EXPECT_EQ(game_stop, c.stop);
    EXPECT_EQ(record_length(), c.moves);
    EXPECT_TRUE(same(live_board, factory_board));
    if (c.moves == 1) {
      EXPECT_EQ(record_first->from, 0);
      EXPECT_EQ(record_first->to, 0);
    }
  }
}

TEST_F(PersonTest, BackMove) {
  // Second player before the first player's second move: one move goes, and
  // the turn ends without a commit.
  record_clear();
  copy_board(live_board, factory_board);
  play(CHO, digits("1123"));
  play(HAN, {KEY_B});
  EXPECT_EQ(record_length(), 0);
  EXPECT_EQ(record_current, record_first);
  EXPECT_TRUE(same(live_board, factory_board));
  EXPECT_EQ(side_to_move(), CHO);

  // With two moves made, both go and the same side moves again in the same turn.
  play(CHO, digits("1123"));
  play(HAN, digits("2028"));
  play(CHO, std::vector<uint16_t>{KEY_B} + digits("6153"));
  ASSERT_EQ(record_length(), 1);
  expect_move(record_first, 6, 0, 5, 2);

  // Nothing to take back: the box takes a key and the turn goes on.
  record_clear();
  copy_board(live_board, factory_board);
  play(CHO, {KEY_B, KEY_X, KEY_T});
  EXPECT_EQ(record_length(), 0);
  EXPECT_EQ(game_stop, 10);
}

// v flips View Path and, with a piece chosen, shows or removes its marks at once.
TEST_F(PersonTest, ViewPathMarksComeAndGo) {
  view_path = 0;
  play(CHO, digits("11") + std::vector<uint16_t>{KEY_V, KEY_V, KEY_T});
  const auto& shots = test_backend_shots();
  ASSERT_EQ(shots.size(), 5u);
  // shots[2]: chosen, no marks; [3]: after v; [4]: after the second v.
  for (auto [col, row] : {std::pair<int16_t, int16_t>{2, 2}, {0, 2}}) {
    SCOPED_TRACE(testing::Message() << col << "," << row);
    EXPECT_NE(point_pixels(shots[3], col, row), point_pixels(shots[2], col, row));
    EXPECT_EQ(point_pixels(shots[4], col, row), point_pixels(shots[2], col, row));
  }
  EXPECT_EQ(point_pixels(shots[3], 1, 1), point_pixels(shots[2], 1, 1)) << "no mark where the horse can't go";
  EXPECT_EQ(view_path, 0);

  // With View Path on, choosing marks at once.
  view_path = 1;
  play(CHO, digits("11") + std::vector<uint16_t>{KEY_T});
  const auto& on = test_backend_shots();
  EXPECT_NE(point_pixels(on[2], 2, 2), point_pixels(on[1], 2, 2));
}

// The toggles flip their settings; c, s and l leave the turn going.
TEST_F(PersonTest, TogglesChangeTheSettings) {
  play(CHO, {0x1F73, 0x266C, KEY_K, KEY_K, KEY_V, 0x2E63, KEY_X, KEY_T});
  EXPECT_EQ(sound_off, 0);  // it was 1
  EXPECT_EQ(slide, 1);
  EXPECT_EQ(kibo_style, 0);
  EXPECT_EQ(view_path, 0);
}

TEST_F(PersonTest, HandleGameCommandMapsItemsAndLetters) {
  struct Case {
    int16_t key;
    std::vector<uint16_t> menu_keys;
    int16_t item_in, item_out, key_out;
  };
  const Case cases[] = {
      {'p', {}, 5, 0, 'p'},       {'t', {}, 0, 7, 't'},        {3, {}, 0, 3, 's'},
      {'x', {}, 4, 4, 'x'},       {KEY_ENTER, {}, 4, 4, KEY_ENTER},
      {KEY_F10, {ENTER}, 6, 6, 'v'}, {KEY_F10, {ESC}, 2, 7, 't'}, {KEY_F10, {KEY_X}, 2, 2, 0},
      {KEY_F10, {DOWN, ENTER}, 7, 0, 'p'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.key);
    int16_t key = c.key;
    script_keys(c.menu_keys);
    EXPECT_EQ(handle_game_command(key, c.item_in), c.item_out);
    EXPECT_EQ(key, c.key_out);
  }
}
