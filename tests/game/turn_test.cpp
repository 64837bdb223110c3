// The turn loop's steps in-process: commit with its check and game-end
// tests, take-back, the dialogue after a win, the clocks, and the computer's
// turn with its stop request and pass.
#include "core/game_clock.h"
#include "core/value_stack.h"
#include "engine/fen.h"
#include "engine/search.h"
#include "game/computer.h"
#include "game/person.h"
#include "game/start.h"
#include "game/turn.h"
#include "game_fixture.h"
#include "ui/game_state.h"
#include "ui/input.h"
#include "ui/layout.h"

namespace {
constexpr uint16_t ENTER = 0x1C0D, ESC = 0x011B, F10 = 0x4400, KEY_B = 0x3062, KEY_T = 0x1474, KEY_N = 0x316E,
                   KEY_Y = 0x1579, KEY_X = 0x2D78;

bool same(const Board& a, const Board& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Row 0 is CHO's back rank in a FEN's last rank; FEN squares as (col, row).
void load(const char* fen) {
  int16_t side = 0;
  ASSERT_TRUE(read_fen(fen, live_board, side)) << fen;
  copy_board(setup_board, live_board);
}

int record_length() { return record_last->number - 1; }

// Text drawn where it already stands changes no pixel: a way to read a cell.
bool text_stands(int16_t row, int16_t col, const char* text) {
  const std::vector<uint8_t> before = screen_test::snapshot();
  show_text('w', row, col, "%s", text);
  const bool same_pixels = screen_test::snapshot() == before;
  return same_pixels;
}
}  // namespace

class TurnTest : public GameTest {
 protected:
  // Makes the move on live_board as the effects would and commits it.
  void move_and_commit(int16_t side, int16_t fc, int16_t fr, int16_t tc, int16_t tr) {
    from_col = fc;
    from_row = fr;
    to_col = tc;
    to_row = tr;
    captured_piece = 0;
    if (fc != tc || fr != tr) {
      captured_piece = cell(tc, tr);
      set_cell(tc, tr, cell(fc, fr));
      set_cell(fc, fr, 0);
    }
    commit_move(side);
  }
};

// What one committed move leaves: the record's flags, the check mark and the
// game's end, all from the position after the move.
TEST_F(TurnTest, CommitTestsCheckAndTheMoversOwnKing) {
  struct Case {
    const char* name;
    const char* fen;
    int16_t side, fc, fr, tc, tr;
    int16_t flags, stop, winner;
  };
  const Case cases[] = {
      {"quiet move", "4k4/9/9/9/9/9/9/9/4K4/R8 w", CHO, 0, 0, 0, 4, 0, 0, 0},
      {"capture", "4k4/9/9/9/9/9/r8/9/4K4/R8 w", CHO, 0, 0, 0, 3, HAN + CHAR, 0, 0},
      {"check by the chariot on the king's file", "3k5/9/9/9/9/9/9/9/4K4/R8 w", CHO, 0, 0, 3, 0, 16, 0, 0},
      {"capture with check", "3k5/9/9/9/9/9/9/9/4K4/R2r5 w", CHO, 0, 0, 3, 0, 16 + HAN + CHAR, 0, 0},
      // The chariot leaves the king's file open to the HAN chariot.
      {"own king left attacked", "3kr4/9/9/9/9/9/9/9/4R4/4K4 w", CHO, 4, 1, 0, 1, 0, 1, HAN},
      {"check and own king attacked", "3k1r3/9/9/9/9/9/9/9/5R3/5K3 w", CHO, 5, 1, 3, 1, 16, 1, HAN},
      // The attack test of the own king runs with the other side's soldier direction.
      {"own king next to a HAN soldier", "3k5/9/9/9/9/9/9/4p4/4K4/R8 w", CHO, 0, 0, 0, 4, 0, 1, HAN},
      {"pass while attacked", "3kr4/9/9/9/9/9/9/9/9/4K4 w", CHO, 0, 0, 0, 0, 0, 1, HAN},
      {"HAN pass, safe", "3k5/9/9/9/9/9/9/9/9/4K4 b", HAN, 0, 0, 0, 0, 0, 0, 0},
      {"HAN opens its king's file", "3k5/3r5/9/9/9/9/9/9/9/3RK4 b", HAN, 3, 8, 0, 8, 0, 1, CHO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    record_clear();
    load(c.fen);
    game_stop = 0;
    winner = 0;
    move_and_commit(c.side, c.fc, c.fr, c.tc, c.tr);
    EXPECT_EQ(record_length(), 1);
    EXPECT_EQ(record_first->from, pack_square(c.fc, c.fr));
    EXPECT_EQ(record_first->to, pack_square(c.tc, c.tr));
    EXPECT_EQ(record_first->flags, c.flags);
    EXPECT_EQ(check_flag, c.flags / 16);
    EXPECT_EQ(game_stop, c.stop);
    if (c.stop) {
      EXPECT_EQ(winner, c.winner);
    }
    // The move's squares survive the tests.
    EXPECT_EQ(from_col * 100 + from_row * 10 + to_col, c.fc * 100 + c.fr * 10 + c.tc);
    EXPECT_EQ(to_row, c.tr);
    EXPECT_EQ(value_stack, nullptr);
  }
}

// In replay the recorded move is not written again: only the current node moves.
TEST_F(TurnTest, CommitInReplayOnlyAdvances) {
  record_append(pack_square(1, 0), pack_square(2, 2), 0);
  record_append(pack_square(1, 9), pack_square(2, 7), 0);
  record_rewind();
  MoveNode* second = record_first->next;
  move_and_commit(CHO, 1, 0, 2, 2);
  EXPECT_EQ(record_current, second);
  EXPECT_EQ(record_length(), 2);
  EXPECT_EQ(second->from, pack_square(1, 9));
}

TEST_F(TurnTest, TakeBackRestoresTheCaptureAndRefusesAtTheStart) {
  load("4k4/9/9/9/9/9/r8/9/4K4/R8 w");
  const Board start = live_board;
  move_and_commit(CHO, 0, 0, 0, 3);
  move_and_commit(HAN, 4, 9, 4, 8);
  take_back_move();
  take_back_move();
  EXPECT_TRUE(same(live_board, start));
  EXPECT_EQ(record_current, record_first);
  EXPECT_EQ(record_length(), 2) << "the record is not cut";

  script_keys({KEY_X});
  take_back_move();  // "Can't Back Move !" takes the key
  EXPECT_EQ(screen_test::test_backend().next, 1u);
  EXPECT_EQ(record_current, record_first);
  EXPECT_TRUE(same(live_board, start));
}

// A pass is taken back as the side the turn rule gives; nothing moves.
TEST_F(TurnTest, TakeBackOfAPass) {
  load("4k4/9/9/9/9/9/9/9/9/4K4 w");
  const Board start = live_board;
  move_and_commit(CHO, 0, 0, 0, 0);
  take_back_move();
  EXPECT_TRUE(same(live_board, start));
  EXPECT_EQ(record_current->number, 1);
}

// After a win: Esc leaves; Back Move takes back two moves (one when only one
// was made) and play goes on; t asks "Go to Main ?", n reopens the menu.
TEST_F(TurnTest, DialogueAfterAWin) {
  struct Case {
    const char* name;
    int moves;
    std::vector<uint16_t> keys;
    int16_t result;
    int16_t number_after;
  };
  const Case cases[] = {
      {"Esc", 3, {ESC}, 1, 4},
      {"Back Move", 3, {KEY_B}, 0, 2},
      {"Back Move after one move", 1, {KEY_B}, 0, 1},
      {"Back Move from the menu", 3, {F10, 0x5000, 0x5000, ENTER}, 0, 2},
      {"sTop, yes", 3, {KEY_T, KEY_Y}, 1, 4},
      {"sTop, no, then Esc in the menu and yes", 3, {KEY_T, KEY_N, ESC, ENTER}, 1, 4},
      {"a key without meaning opens the menu", 3, {KEY_X, ESC, KEY_Y}, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    record_clear();
    load("4k4/9/9/9/9/9/9/9/9/4K4 w");
    playing_menu();
    // Kings shuffle in their palaces; the last move is declared lost.
    const int16_t moves[3][4] = {{4, 0, 4, 1}, {4, 9, 4, 8}, {4, 1, 3, 1}};
    for (int i = 0; i < c.moves; ++i)
      move_and_commit(i % 2 == 0 ? CHO : HAN, moves[i][0], moves[i][1], moves[i][2], moves[i][3]);
    game_stop = 1;
    winner = HAN;
    script_keys(c.keys);
    EXPECT_EQ(settle_game_end(), c.result);
    EXPECT_EQ(screen_test::test_backend().next, c.keys.size()) << "every key was taken";
    EXPECT_EQ(record_current->number, c.number_after);
    EXPECT_EQ(record_last, record_current) << "taken-back moves are cut";
    EXPECT_EQ(game_stop, c.result);
  }
}

// The clocks charge the side that was on move; hours are not cut to two digits.
TEST_F(TurnTest, BeginTurnChargesTheClocksAndShowsThem) {
  draw_side_panel();
  turn_start_time = dos_time() - 3725;
  begin_turn(HAN);
  EXPECT_EQ(cho_clock, 3725);
  EXPECT_EQ(han_clock, 0);
  EXPECT_EQ(turn_start_time, dos_time());
  EXPECT_TRUE(text_stands(3, 6, "01:02:05"));
  EXPECT_TRUE(text_stands(7, 6, "00:00:00"));
  EXPECT_FALSE(text_stands(3, 6, "01:02:06")) << "the reading check can fail";

  turn_start_time = dos_time() - 360000;
  begin_turn(CHO);
  EXPECT_EQ(han_clock, 360000);
  EXPECT_TRUE(text_stands(7, 6, "100:00:00"));
}

// While an engine thinks, its side's clock shows the turn so far added,
// and nothing is charged until the next turn begins.
TEST_F(TurnTest, TheRunningClockAddsTheTurnSoFar) {
  draw_side_panel();
  cho_clock = 60;
  han_clock = 7;
  turn_start_time = dos_time() - 5;
  show_running_clock(CHO);
  EXPECT_TRUE(text_stands(3, 6, "00:01:05"));
  show_running_clock(HAN);
  EXPECT_TRUE(text_stands(7, 6, "00:00:12"));
  EXPECT_EQ(cho_clock, 60);
  EXPECT_EQ(han_clock, 7);
}

TEST_F(TurnTest, ComputerStopRequestDropsTheOtherKeys) {
  struct Case {
    const char* name;
    std::vector<uint16_t> typed_ahead, then;
    int16_t stop;
  };
  const Case cases[] = {
      {"t", {KEY_T, KEY_X, KEY_B}, {}, 10},
      {"F10, Esc in the menu", {F10, KEY_X, KEY_T}, {ESC}, 10},
      // The menu opens on "Capture View"; five rows down is sTop.
      {"F10, sTop chosen", {F10}, {0x5000, 0x5000, 0x5000, 0x5000, 0x5000, ENTER}, 10},
      {"p and b do nothing: the computer moves", {0x1970, KEY_T}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    record_clear();
    copy_board(live_board, factory_board);
    playing_menu();
    game_stop = 0;
    const Board before = live_board;
    for (uint16_t k : c.typed_ahead) dos_push_key(k);
    script_keys(c.then);
    computer_turn(CHO);
    EXPECT_EQ(game_stop, c.stop);
    EXPECT_EQ(dos_keys_waiting(), 0);
    EXPECT_EQ(screen_test::test_backend().next, c.then.size());
    EXPECT_EQ(same(live_board, before), c.stop != 0);
    EXPECT_EQ(record_length(), c.stop != 0 ? 0 : 1);
    EXPECT_EQ(value_stack, nullptr);
  }
}

// The computer plays the move the search chooses, with the same random draws,
// and leaves piece_value as tabled, also for HAN.
TEST_F(TurnTest, ComputerPlaysTheSearchesChoice) {
  for (int16_t side : {CHO, HAN}) {
    SCOPED_TRACE(side);
    record_clear();
    load(side == CHO ? "4k4/9/9/9/9/9/r8/9/4K4/R8 w" : "4k4/9/9/9/9/9/r8/9/4K4/R8 b");
    if (side == HAN) record_append(0, 0, 0);  // HAN plays the even numbers
    const Board start = live_board;
    const int16_t saved_values[16] = {0, -2, -4, -3, -5, -7, -13, -74, 0, 2, 4, 3, 5, 7, 13, 74};
    std::srand(7);
    static ComputerChoice expected;
    choose_computer_move(side, expected);
    copy_board(live_board, start);
    std::srand(7);
    computer_turn(side);
    ASSERT_NE(record_current, record_first);
    const MoveNode* m = record_current->prev;
    EXPECT_EQ(m->from, pack_square(expected.from_col, expected.from_row));
    EXPECT_EQ(m->to, pack_square(expected.to_col, expected.to_row));
    EXPECT_EQ(m->flags % 16, HAN + CHAR - side) << "the chariot takes the chariot";
    EXPECT_EQ(std::memcmp(piece_value, saved_values, sizeof saved_values), 0);
    EXPECT_EQ(value_stack, nullptr);
  }
}

// With no candidate that reaches the threshold the computer passes, and with
// its king attacked that loses.
TEST_F(TurnTest, ComputerPassesWhenNothingReachesTheThreshold) {
  load("4k4/9/9/9/9/3rrr3/9/9/4K4/9 w");
  const Board start = live_board;
  computer_turn(CHO);
  EXPECT_TRUE(same(live_board, start));
  EXPECT_EQ(record_first->from, record_first->to);
  EXPECT_EQ(game_stop, 1);
  EXPECT_EQ(winner, HAN);
}

// A whole game of the computer against itself through the turn loop, stopped
// by a key that falls due during play (the menu's Esc, then "Go to Main ?").
TEST_F(TurnTest, TurnLoopRunsTheComputerUntilStopped) {
  cho_player = han_player = 0;
  prepare_new_game();
  refresh_game_screen();
  // Keys typed ahead are found by the first computer turn.
  dos_push_key(F10);
  script_keys({ESC});
  run_turn_loop();
  EXPECT_EQ(game_stop, 10);
  EXPECT_EQ(record_length(), 0);
  EXPECT_EQ(board_holds_game, 1);
  EXPECT_TRUE(same(final_board, live_board));

  // Continue: a person (HAN) after one computer move stops with t.
  han_player = 1;
  script_keys({KEY_T});
  run_turn_loop();
  EXPECT_EQ(game_stop, 10);
  EXPECT_EQ(record_length(), 1);
  EXPECT_EQ(side_to_move(), HAN);
}

// At the record's end (the next move would be number 32767) the game stops
// as sTop stops it, with "Not enough memory !": the record and the board
// stay for Save, RePlay and Print. Continue there shows the box again.
TEST_F(TurnTest, RecordsEndStopsTheGameAndKeepsIt) {
  // The box as show_message draws it over the same screen.
  cho_player = han_player = 0;
  load("4k4/9/9/9/9/9/9/9/9/4K4 w");
  playing_menu();
  script_keys({ENTER});
  show_message(2, "Not enough memory !");
  const std::vector<uint8_t> box_shot = test_backend_shots().at(0);
  const MessageBounds b = message_bounds(2, "Not enough memory !");
  auto box_of = [&](const std::vector<uint8_t>& shot) {
    std::vector<uint8_t> pixels;
    const int width = graph_frame().width;
    for (int y = b.top; y <= b.bottom; ++y)
      for (int x = b.left; x <= b.right; ++x) pixels.push_back(shot[static_cast<size_t>(y) * width + x]);
    return pixels;
  };

  // One move short of the end: the computer (HAN, move 32766) plays it, then
  // CHO's turn finds the record full.
  for (int i = 2; i < RECORD_LAST_NUMBER; ++i) record_append(0, 0, 0);
  script_keys({ENTER});
  run_turn_loop();
  EXPECT_EQ(game_stop, 10);
  ASSERT_TRUE(record_full());
  EXPECT_EQ(record_length(), RECORD_LAST_NUMBER - 1);
  EXPECT_NE(record_current->prev->from, record_current->prev->to) << "HAN's king moved";
  ASSERT_EQ(test_backend_shots().size(), 1u) << "one box, closed by one key";
  EXPECT_TRUE(box_of(test_backend_shots()[0]) == box_of(box_shot));
  const Board after = live_board;
  EXPECT_TRUE(same(final_board, after));
  EXPECT_EQ(board_holds_game, 1);

  // Continue: the box again, and back with nothing changed.
  script_keys({ENTER});
  run_turn_loop();
  EXPECT_EQ(game_stop, 10);
  EXPECT_EQ(record_length(), RECORD_LAST_NUMBER - 1);
  EXPECT_TRUE(same(live_board, after));
  ASSERT_EQ(test_backend_shots().size(), 1u);
  EXPECT_TRUE(box_of(test_backend_shots()[0]) == box_of(box_shot));
}
