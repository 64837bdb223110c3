// Positions the board editor or a MARU.INI can hold, which no game reaches:
// kings anywhere (or, from a file, missing or doubled), any number of pieces
// of a kind, soldiers in their own palace, sides without a move. The
// computer plays each one against itself for a bounded number of moves with
// the game's own search and commit rule; the board must stay a board and the
// shared tables intact. Run under the sanitizers, a read outside the board
// is a report.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "core/board.h"
#include "core/record.h"
#include "core/value_stack.h"
#include "engine/check.h"
#include "engine/search.h"
#include "game/turn.h"
#include "setup/board_editor.h"
#include "setup/settings.h"

namespace {
constexpr int POSITIONS = 3000;
constexpr int MOVE_LIMIT = 80;
constexpr int16_t VALUE_TABLE[16] = {0, -2, -4, -3, -5, -7, -13, -74, 0, 2, 4, 3, 5, 7, 13, 74};

std::mt19937 rng(20240601);
int test_random() { return static_cast<int>(rng() % 32768); }

bool is_king(PieceCode c) { return c == KING || c == HAN + KING; }

// Random pieces on random squares. With editor_kings the two kings stand
// anywhere (the editor moves them but never makes or removes one); else each
// side has 0, 1 or 2 kings, as a file may hold.
Board random_position(bool editor_kings) {
  Board b{};
  auto empty_square = [&] {
    for (;;) {
      const int sq = static_cast<int>(rng() % 90);
      if (b.cells[sq] == 0) return sq;
    }
  };
  // Half the editor's positions keep the kings on their palace points.
  const bool in_palaces = editor_kings && rng() % 2 == 0;
  for (PieceCode king : {KING, static_cast<PieceCode>(HAN + KING)}) {
    const int count = editor_kings ? 1 : static_cast<int>(rng() % 3);
    for (int i = 0; i < count; ++i) {
      int sq = empty_square();
      if (in_palaces) sq = cell_index(static_cast<int16_t>(3 + rng() % 3), static_cast<int16_t>(king == KING ? rng() % 3 : 7 + rng() % 3));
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

// The computer's move for side, made and committed as the game does it: a
// pass when nothing passed the search's threshold, the game lost when the
// mover's own king is left attacked.
void play_computer_move(int16_t side) {
  static ComputerChoice choice;
  choose_computer_move(side, choice);
  captured_piece = 0;
  if (from_col != to_col || from_row != to_row) {
    captured_piece = cell(to_col, to_row);
    set_cell(to_col, to_row, cell(from_col, from_row));
    set_cell(from_col, from_row, 0);
  }
  push_values(4, from_col, from_row, to_col, to_row);
  locate_kings(side);
  check_flag = square_attacked(side);
  from_col = own_king_col;
  from_row = own_king_row;
  forward_dir = static_cast<int16_t>(-forward_dir);
  if (square_attacked(static_cast<int16_t>(8 - side))) {
    game_stop = 1;
    winner = static_cast<int16_t>(8 - side);
  }
  pop_values(4, to_row, to_col, from_row, from_col);
  record_append(pack_square(from_col, from_row), pack_square(to_col, to_row),
                static_cast<int16_t>(check_flag * 16 + captured_piece));
  clear_values();
}

Board position_of(std::initializer_list<std::array<int16_t, 3>> pieces) {
  Board b{};
  for (const auto& [col, row, code] : pieces) b.cells[cell_index(col, row)] = code;
  return b;
}

int piece_count(const Board& b) {
  int n = 0;
  for (PieceCode c : b.cells) n += c != 0;
  return n;
}
}  // namespace

// Plays from start until the game ends or the move limit; checks after
// every move.
void play_out(const Board& start, int16_t first, int& moves, int& ended) {
  reset_board_state();
  record_clear();
  copy_board(live_board, start);
  cho_first = first;
  for (int m = 0; m < MOVE_LIMIT && game_stop == 0; ++m) {
    const int before = piece_count(live_board);
    play_computer_move(side_to_move());
    ++moves;
    ASSERT_EQ(std::memcmp(piece_value, VALUE_TABLE, sizeof VALUE_TABLE), 0);
    ASSERT_EQ(value_stack, nullptr);
    ASSERT_TRUE(on_board(from_col, from_row) && on_board(to_col, to_row));
    for (PieceCode c : live_board.cells) ASSERT_TRUE(c >= 0 && c <= 15 && c != 8);
    // A move never makes a piece: at most the captured one goes.
    const int after = piece_count(live_board);
    ASSERT_TRUE(after == before || after == before - 1);
    ASSERT_EQ(record_current->number, m + 2);
  }
  ended += game_stop != 0;
}

class EditedPositions : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_random_ = search_random;
    search_random = test_random;
    if (!record_first) record_init();
  }
  void TearDown() override {
    search_random = saved_random_;
    record_clear();
    reset_board_state();
    set_default_settings();
  }
  int (*saved_random_)() = nullptr;
};

TEST_F(EditedPositions, NamedOddPositions) {
  struct Case {
    const char* name;
    Board board;
  };
  const Case cases[] = {
      {"kings facing each other, nothing else", position_of({{4, 1, 7}, {4, 8, 15}})},
      {"no kings at all", position_of({{0, 0, 6}, {8, 9, 14}, {4, 4, 5}, {4, 6, 13}})},
      {"two CHO kings, no HAN king", position_of({{4, 1, 7}, {3, 0, 7}, {0, 9, 14}})},
      {"kings outside the palaces", position_of({{0, 4, 7}, {8, 5, 15}, {0, 0, 6}, {8, 9, 14}})},
      {"soldiers in their own palace", position_of({{4, 1, 7}, {3, 0, 1}, {5, 2, 1}, {4, 8, 15}, {3, 9, 9}, {5, 7, 9}})},
      {"soldiers on the far edge", position_of({{4, 1, 7}, {0, 9, 1}, {8, 9, 1}, {4, 8, 15}, {0, 0, 9}, {8, 0, 9}})},
      {"guards and elephants anywhere", position_of({{4, 1, 7}, {0, 5, 2}, {8, 4, 10}, {1, 9, 3}, {7, 0, 11}, {4, 8, 15}})},
      {"a side boxed in with no move",
       position_of({{3, 0, 7}, {4, 0, 2}, {3, 1, 2}, {4, 1, 3}, {4, 8, 15}, {0, 9, 14}})},
  };
  Board nine_chariots{};
  for (int16_t col = 0; col < 9; ++col) nine_chariots.cells[cell_index(col, 4)] = 6;
  nine_chariots.cells[cell_index(4, 1)] = 7;
  nine_chariots.cells[cell_index(4, 8)] = 15;
  Board full{};
  for (int16_t i = 0; i < BOARD_CELLS; ++i) full.cells[i] = palette_code(static_cast<int16_t>(i % PALETTE_ENTRIES));
  full.cells[cell_index(4, 1)] = 7;
  full.cells[cell_index(4, 8)] = 15;
  int moves = 0, ended = 0;
  for (int16_t first : {1, 0}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      play_out(c.board, first, moves, ended);
    }
    SCOPED_TRACE("nine chariots");
    play_out(nine_chariots, first, moves, ended);
    SCOPED_TRACE("every point taken");
    play_out(full, first, moves, ended);
  }
  EXPECT_GT(moves, 20);
}

TEST_F(EditedPositions, ComputerPlaysRandomPositionsWithoutHarm) {
  int ended = 0, moves = 0;
  for (int p = 0; p < POSITIONS; ++p) {
    SCOPED_TRACE(p);
    const Board start = random_position(p % 4 != 0);
    play_out(start, static_cast<int16_t>(rng() % 2), moves, ended);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(moves, POSITIONS);
  RecordProperty("games_ended", ended);
  RecordProperty("moves", moves);
}
