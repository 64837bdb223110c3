// New-game preparation and the main menu: letters, the highlight, the
// "Can't RePlay !" test and the quit question.
#include "../ui/screen_fixture.h"
#include "core/game_clock.h"
#include "core/record.h"
#include "game/start.h"
#include "ui/game_state.h"
#include "ui/input.h"

namespace {
constexpr uint16_t ENTER = 0x1C0D, ESC = 0x011B, DOWN = 0x5000;

Board rotated(const Board& b) {
  Board r{};
  for (int c = 0; c < 9; ++c)
    for (int row = 0; row < 10; ++row) r.cells[c * 10 + row] = b.cells[(8 - c) * 10 + (9 - row)];
  return r;
}

bool same(const Board& a, const Board& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
}  // namespace

class StartTest : public ScreenTest {};

TEST_F(StartTest, PrepareNewGameResetsTheGame) {
  record_append(pack_square(1, 0), pack_square(2, 2), 0);
  record_append(pack_square(1, 9), pack_square(2, 7), 0);
  cho_clock = 100;
  han_clock = 50;
  game_stop = 10;
  board_holds_game = 0;
  from_col = from_row = to_col = to_row = 4;
  prepare_new_game();
  EXPECT_EQ(record_first, record_current);
  EXPECT_EQ(record_first, record_last);
  EXPECT_EQ(record_first->number, 1);
  EXPECT_EQ(record_first->next, record_first);
  EXPECT_EQ(cho_clock, 0);
  EXPECT_EQ(han_clock, 0);
  EXPECT_EQ(game_stop, 0);
  EXPECT_EQ(board_holds_game, 1);
  EXPECT_EQ(from_col + from_row + to_col + to_row, 0);
  EXPECT_EQ(cursor_col, 3);
  EXPECT_TRUE(same(live_board, setup_board));
}

// The cursor row follows the first side's direction on the board as it was
// before the start position is copied in.
TEST_F(StartTest, CursorRowFollowsTheBoardBeforeTheCopy) {
  struct Case {
    bool live_rotated;
    int16_t cho_first;
    int16_t want_row;
  };
  for (const Case& c : {Case{false, 1, 2}, Case{false, 0, 7}, Case{true, 1, 7}, Case{true, 0, 2}}) {
    SCOPED_TRACE(testing::Message() << c.live_rotated << " " << c.cho_first);
    copy_board(setup_board, rotated(factory_board));
    copy_board(live_board, c.live_rotated ? rotated(factory_board) : factory_board);
    cho_first = c.cho_first;
    prepare_new_game();
    EXPECT_EQ(cursor_row, c.want_row);
    EXPECT_TRUE(same(live_board, setup_board));
  }
}

TEST_F(StartTest, MainMenuLettersAndHighlight) {
  open_with_board("EGA");
  struct Case {
    std::vector<uint16_t> keys;
    int16_t highlight, want;
  };
  const Case cases[] = {
      {{0x316E}, 0, 0},   {{0x2E63}, 0, 1},        {{0x1372}, 0, 2},  {{0x2348}, 0, 3},  {{0x1F73}, 0, 4},
      {{0x266C}, 0, 5},   {{0x1970}, 0, 6},        {{0x1071}, 0, 7},  {{ESC}, 0, 7},     {{ENTER}, 5, 5},
      {{0x2D78, 0x2E63}, 0, 1},  // an unknown letter is ignored
      {{DOWN, 0x2D78, ENTER}, 2, 2},  // ... and puts the highlight back where it was
      {{0x4400, 0x0F09, DOWN, ENTER}, 6, 7},
  };
  for (const Case& c : cases) {
    script_keys(c.keys);
    EXPECT_EQ(main_menu(c.highlight), c.want);
    EXPECT_EQ(screen_test::test_backend().next, c.keys.size()) << "every key was read";
  }
}

// The loop ends only when the quit question is answered with anything but
// n; the script checks which keys the boxes take.
TEST_F(StartTest, MainMenuLoopFlows) {
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    void (*before)();
  };
  auto nothing = [] {};
  const Case cases[] = {
      {"Quit, yes", {0x1071, 0x1579}, nothing},
      {"Quit with Esc in the menu, Enter in the box", {ESC, ENTER}, nothing},
      {"n and N go back to the menu", {0x1071, 0x316E, 0x1071, 0x314E, 0x1071, ESC}, nothing},
      // The box takes the key after r; with nothing recorded there is nothing to replay.
      {"Can't RePlay with an empty record", {0x1372, 0x1071, 0x1071, 0x1579}, nothing},
      {"Can't RePlay at the end of the record",
       {0x1372, 0x1071, 0x1071, 0x1579},
       [] { record_append(pack_square(1, 0), pack_square(2, 2), 0); }},
      // Moves ahead of the current node: no box, the r leads on at once.
      {"RePlay possible",
       {0x1372, 0x1071, 0x1579},
       [] {
         record_append(pack_square(1, 0), pack_square(2, 2), 0);
         record_rewind();
       }},
      // Continue plays until t (sTop) in the person's turn; cHange Set is
      // left with q, Save Game with Esc at the name, Print Game with q.
      {"the other items come back to the menu",
       {0x2E63, 0x1474, 0x2348, 0x1071, 0x1F73, ESC, 0x1970, 0x1071, 0x1071, 0x1579},
       nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_with_board("EGA");
    record_clear();
    board_holds_game = 0;  // as at start-up, whatever a test before left
    c.before();
    script_keys(c.keys);
    main_menu_loop();
    EXPECT_EQ(screen_test::test_backend().next, c.keys.size());
    EXPECT_EQ(kbhit(), 0);
    screen_test::release_screen();
  }
}

// After n the menu opens on "New Game": Enter then prepares a new game (a
// person stops it with t before any move).
TEST_F(StartTest, NewGameAfterNoToQuit) {
  open_with_board("VGA");
  board_holds_game = 1;
  cho_player = 1;
  std::memset(&live_board, 0, sizeof live_board);
  script_keys({0x1071, 0x316E, ENTER, 0x1474, 0x1071, ESC});
  main_menu_loop();
  EXPECT_TRUE(same(live_board, setup_board));
  EXPECT_EQ(board_holds_game, 1);
}

// Continue with a game on the board leaves it as it is (the person to move
// stops at once with t).
TEST_F(StartTest, ContinueKeepsAGameOnTheBoard) {
  open_with_board("VGA");
  cho_player = han_player = 1;
  board_holds_game = 1;
  set_cell(0, 4, 9);
  const Board before = live_board;
  script_keys({0x2E63, 0x1474, 0x1071, 0x1579});
  main_menu_loop();
  EXPECT_TRUE(same(live_board, before));

  board_holds_game = 0;
  script_keys({0x2E63, 0x1474, 0x1071, 0x1579});
  main_menu_loop();
  EXPECT_TRUE(same(live_board, setup_board));
  EXPECT_EQ(board_holds_game, 1);
}
