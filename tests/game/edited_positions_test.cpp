// Positions the board editor or a MARU.INI can hold, which no game reaches:
// kings anywhere (or, from a file, missing or doubled), any number of pieces
// of a kind, soldiers in their own palace, sides without a move. Each one is
// played from New Game's preparation through the game's own turns (the
// computer's, and a person's with random keys), on the drawn board, for a
// bounded number of moves, and then taken back to the start. After every
// move the board must hold piece codes only, the shared tables must be
// intact and the record must follow the board. Under the sanitizers a read
// outside the board is a report.
#include <array>
#include <cstring>
#include <random>

#include "../ui/screen_fixture.h"
#include "core/value_stack.h"
#include "engine/search.h"
#include "game/computer.h"
#include "game/person.h"
#include "game/start.h"
#include "game/turn.h"
#include "setup/board_editor.h"
#include "ui/game_state.h"

namespace {
constexpr int POSITIONS = 3000;
constexpr int MOVE_LIMIT = 60;
constexpr int16_t VALUE_TABLE[16] = {0, -2, -4, -3, -5, -7, -13, -74, 0, 2, 4, 3, 5, 7, 13, 74};
constexpr uint16_t ENTER = 0x1C0D, SPACE = 0x3920, ESC = 0x011B, UP = 0x4800, DOWN = 0x5000, LEFT = 0x4B00,
                   RIGHT = 0x4D00, HOME = 0x4700, PGDN = 0x5100, KEY_P = 0x1970, KEY_V = 0x2F76;

std::mt19937 rng(20240601);
int test_random() { return static_cast<int>(rng() % 32768); }

bool is_king(PieceCode c) { return c == KING || c == HAN + KING; }

// Random pieces on random squares. With editor_kings the two kings stand
// anywhere (the editor moves them but never makes or removes one), half the
// time on their palace points; else each side has 0, 1 or 2 kings, as a
// file may hold.
Board random_position(bool editor_kings) {
  Board b{};
  auto empty_square = [&] {
    for (;;) {
      const int sq = static_cast<int>(rng() % 90);
      if (b.cells[sq] == 0) return sq;
    }
  };
  const bool in_palaces = editor_kings && rng() % 2 == 0;
  for (PieceCode king : {KING, static_cast<PieceCode>(HAN + KING)}) {
    const int count = editor_kings ? 1 : static_cast<int>(rng() % 3);
    for (int i = 0; i < count; ++i) {
      int sq = empty_square();
      if (in_palaces) {
        const auto row = static_cast<int16_t>(king == KING ? rng() % 3 : 7 + rng() % 3);
        sq = cell_index(static_cast<int16_t>(3 + rng() % 3), row);
      }
      b.cells[sq] = king;
    }
  }
  const int pieces = static_cast<int>(rng() % (rng() % 2 ? 60 : 16));
  for (int i = 0; i < pieces; ++i) {
    const int sq = static_cast<int>(rng() % 90);
    if (!is_king(b.cells[sq])) b.cells[sq] = palette_code(static_cast<int16_t>(rng() % PALETTE_ENTRIES));
  }
  return b;
}

Board position_of(std::initializer_list<std::array<int16_t, 3>> pieces) {
  Board b{};
  for (const auto& [col, row, code] : pieces) b.cells[cell_index(col, row)] = code;
  return b;
}

// Keys for a person's turns: digits (two make a square and act as Space),
// Enter, Space, Esc, cursor keys and View Path, each chunk ending in Esc and
// Pass, so that every turn ends.
std::vector<uint16_t> person_keys(int turns) {
  static constexpr uint16_t OTHERS[] = {ENTER, SPACE, ESC, UP, DOWN, LEFT, RIGHT, HOME, PGDN, KEY_V};
  std::vector<uint16_t> keys;
  for (int t = 0; t < turns; ++t) {
    const int n = static_cast<int>(rng() % 8);
    for (int i = 0; i < n; ++i) {
      if (rng() % 2) {
        keys.push_back(static_cast<uint16_t>('0' + rng() % 10));
        keys.push_back(static_cast<uint16_t>('0' + rng() % 10));
      } else {
        keys.push_back(OTHERS[rng() % std::size(OTHERS)]);
      }
    }
    keys.push_back(ESC);
    keys.push_back(KEY_P);
  }
  return keys;
}

// live_board is the start position with the recorded moves up to
// record_current made on it.
bool board_follows_record() {
  Board b;
  copy_board(b, setup_board);
  for (const MoveNode* n = record_first; n != record_current; n = n->next) {
    const int16_t fc = n->from / 16, fr = n->from % 16, tc = n->to / 16, tr = n->to % 16;
    if (!on_board(fc, fr) || !on_board(tc, tr)) return false;
    if (fc == tc && fr == tr) continue;
    if (b.cells[cell_index(tc, tr)] != n->flags % 16) return false;
    b.cells[cell_index(tc, tr)] = b.cells[cell_index(fc, fr)];
    b.cells[cell_index(fc, fr)] = 0;
  }
  return std::memcmp(&b, &live_board, sizeof b) == 0;
}

void check_after_move(int moves_made) {
  for (PieceCode c : live_board.cells) ASSERT_TRUE(c >= 0 && c <= 15 && c != 8);
  ASSERT_EQ(std::memcmp(piece_value, VALUE_TABLE, sizeof VALUE_TABLE), 0);
  ASSERT_EQ(value_stack, nullptr);
  ASSERT_TRUE(on_board(from_col, from_row) && on_board(to_col, to_row));
  ASSERT_TRUE(on_board(cursor_col, cursor_row));
  ASSERT_LE(record_current->number, moves_made + 1);
  ASSERT_TRUE(board_follows_record());
}
}  // namespace

class EditedPositions : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    saved_random_ = search_random;
    search_random = test_random;
    open_with_board("CGA");
    slide = 0;
    sound_off = 1;
  }
  void TearDown() override {
    search_random = saved_random_;
    clear_values();
    ScreenTest::TearDown();
  }

  // New Game from start with the players given, up to the move limit or the
  // end of the game, then every move taken back.
  void play_out(const Board& start, int16_t first, int16_t cho, int16_t han) {
    copy_board(setup_board, start);
    cho_first = first;
    cho_player = cho;
    han_player = han;
    prepare_new_game();
    refresh_game_screen();
    playing_menu();
    turn_start_time = dos_time();
    script_keys(cho == 1 || han == 1 ? person_keys(MOVE_LIMIT) : std::vector<uint16_t>{});
    for (int m = 0; m < MOVE_LIMIT && game_stop == 0; ++m) {
      const int16_t side = side_to_move();
      if ((side == CHO ? cho_player : han_player) == 1)
        play_person_turn(side);
      else
        computer_turn(side);
      ++moves;
      check_after_move(m + 1);
      if (HasFatalFailure()) return;
    }
    ended += game_stop == 1;
    while (record_current->number > 1) {
      take_back_move();
      ASSERT_TRUE(board_follows_record());
    }
    ASSERT_EQ(std::memcmp(&live_board, &setup_board, sizeof live_board), 0);
  }

  int (*saved_random_)() = nullptr;
  int moves = 0, ended = 0;
};

TEST_F(EditedPositions, NamedOddPositions) {
  struct Case {
    const char* name;
    Board board;
  };
  Board nine_chariots{};
  for (int16_t col = 0; col < 9; ++col) nine_chariots.cells[cell_index(col, 4)] = 6;
  nine_chariots.cells[cell_index(4, 1)] = 7;
  nine_chariots.cells[cell_index(4, 8)] = 15;
  Board full{};
  for (int16_t i = 0; i < BOARD_CELLS; ++i) full.cells[i] = palette_code(static_cast<int16_t>(i % PALETTE_ENTRIES));
  full.cells[cell_index(4, 1)] = 7;
  full.cells[cell_index(4, 8)] = 15;
  const Case cases[] = {
      {"kings facing each other, nothing else", position_of({{4, 1, 7}, {4, 8, 15}})},
      {"no kings at all", position_of({{0, 0, 6}, {8, 9, 14}, {4, 4, 5}, {4, 6, 13}})},
      {"two CHO kings, no HAN king", position_of({{4, 1, 7}, {3, 0, 7}, {0, 9, 14}})},
      {"kings outside the palaces", position_of({{0, 4, 7}, {8, 5, 15}, {0, 0, 6}, {8, 9, 14}})},
      {"soldiers in their own palace", position_of({{4, 1, 7}, {3, 0, 1}, {5, 2, 1}, {4, 8, 15}, {3, 9, 9}, {5, 7, 9}})},
      {"soldiers on the far edge", position_of({{4, 1, 7}, {0, 9, 1}, {8, 9, 1}, {4, 8, 15}, {0, 0, 9}, {8, 0, 9}})},
      {"guards and elephants anywhere",
       position_of({{4, 1, 7}, {0, 5, 2}, {8, 4, 10}, {1, 9, 3}, {7, 0, 11}, {4, 8, 15}})},
      {"a side boxed in with no move", position_of({{3, 0, 7}, {4, 0, 2}, {3, 1, 2}, {4, 1, 3}, {4, 8, 15}, {0, 9, 14}})},
      {"nine chariots", nine_chariots},
      {"every point taken", full},
      {"the factory position upside down", [] {
         Board b;
         for (int16_t col = 0; col < 9; ++col)
           for (int16_t row = 0; row < 10; ++row)
             b.cells[cell_index(col, row)] = factory_board.cells[cell_index(col, static_cast<int16_t>(9 - row))];
         return b;
       }()},
  };
  for (const Case& c : cases) {
    for (int16_t first : {1, 0}) {
      for (auto [cho, han] : {std::pair<int16_t, int16_t>{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.name << ", first " << first << ", players " << cho << han);
        play_out(c.board, first, cho, han);
        if (HasFatalFailure()) return;
      }
    }
  }
  EXPECT_GT(moves, 100);
}

TEST_F(EditedPositions, RandomPositionsAgainstItselfAndAPerson) {
  for (int p = 0; p < POSITIONS; ++p) {
    SCOPED_TRACE(p);
    const Board start = random_position(p % 4 != 0);
    // Mostly the computer on both sides; every fifth game a person with
    // random keys on one side.
    const int16_t person = p % 5 == 0 ? static_cast<int16_t>(1 + p / 5 % 2) : int16_t{0};
    play_out(start, static_cast<int16_t>(rng() % 2), person == 1 ? 1 : 0, person == 2 ? 1 : 0);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(moves, POSITIONS);
  RecordProperty("games_ended", ended);
  RecordProperty("moves", moves);
}
