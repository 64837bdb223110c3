// Games the game itself plays load back: random games of the computer
// against itself (with a person's pass or Back Move now and then, and play
// going on after a win, so that a side can lose its king) from edited start
// positions with either side first, saved and then loaded through Load
// Game's reading of the file.
#include <filesystem>
#include <fstream>
#include <random>

#include "../platform/work_folder.h"
#include "game_fixture.h"
#include "core/record.h"
#include "game/computer.h"
#include "game/person.h"
#include "game/start.h"
#include "records/game_file.h"
#include "records/load_browser.h"
#include "setup/board_editor.h"
#include "ui/game_state.h"
#include "ui/input.h"

namespace {
constexpr uint16_t KEY_P = 0x1970, KEY_B = 0x3062;

bool same(const Board& a, const Board& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool is_king(PieceCode c) { return c % 8 == KING; }

// The factory position changed as the board editor can change it: pieces
// taken off and put on, the kings moved (now and then out of the palace),
// and sometimes turned upside down.
Board edited_start(std::mt19937& rng) {
  Board b = factory_board;
  auto any_square = [&] { return static_cast<int16_t>(rng() % BOARD_CELLS); };
  if (rng() % 3 == 0) {
    Board turned{};
    for (int16_t col = 0; col < BOARD_COLS; ++col)
      for (int16_t row = 0; row < BOARD_ROWS; ++row)
        turned.cells[cell_index(col, static_cast<int16_t>(9 - row))] = b.cells[cell_index(col, row)];
    b = turned;
  }
  for (int i = static_cast<int>(rng() % 8); i > 0; --i) {
    const int16_t at = any_square();
    if (!is_king(b.cells[at])) b.cells[at] = 0;
  }
  for (int i = static_cast<int>(rng() % 6); i > 0; --i) {
    const int16_t at = any_square();
    if (!is_king(b.cells[at])) b.cells[at] = palette_code(static_cast<int16_t>(rng() % PALETTE_ENTRIES));
  }
  for (PieceCode king : {PieceCode(KING), PieceCode(HAN + KING)}) {
    if (rng() % 3 != 0) continue;
    const int16_t to = any_square();
    if (b.cells[to] != 0) continue;
    for (PieceCode& c : b.cells)
      if (c == king) c = 0;
    b.cells[to] = king;
  }
  return b;
}
}  // namespace

class GameFileReplayTest : public GameTest {};

TEST_F(GameFileReplayTest, GamesThePlayersMakeLoadBack) {
  WorkFolder folder("md_game_replay_");
  long moves_in_all = 0, passes = 0, kingless_turns = 0;
  for (unsigned seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::srand(seed);
    const Board start = edited_start(rng);
    cho_first = static_cast<int16_t>(rng() % 2);
    copy_board(setup_board, start);
    copy_board(live_board, start);
    record_clear();
    board_holds_game = 1;  // the game is played on the board
    cho_player = han_player = 0;
    playing_menu();
    game_stop = 0;
    for (int turn = 0; turn < 160; ++turn) {
      const int16_t side = side_to_move();
      int16_t kings = 0;
      for (PieceCode c : live_board.cells) kings += c == side + KING;
      kingless_turns += kings == 0;
      const unsigned r = rng() % 16;
      if (r == 0) {
        script_keys({KEY_P});
        play_person_turn(side);
      } else if (r == 1 && record_current->number > 2) {
        script_keys({KEY_B, KEY_P});
        play_person_turn(side);
      } else {
        computer_turn(side);
      }
      game_stop = 0;  // play goes on after a win, as Continue lets it
    }
    for (const MoveNode* n = record_first; n != record_current; n = n->next) passes += n->from == n->to;
    moves_in_all += record_current->number - 1;

    const std::vector<uint8_t> bytes = game_file_bytes();
    GameFileContents game;
    ASSERT_TRUE(parse_game_file(bytes.data(), bytes.size(), game));
    ASSERT_TRUE(game_replays_by_rules(game));

    // Loading it through the file: the same start, moves and closing position.
    const Board closing = live_board;
    const int16_t next_number = record_current->number;
    std::ofstream("g.gam", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
    record_clear();
    copy_board(live_board, factory_board);
    board_holds_game = 0;
    read_game_file("g.gam", 0);
    EXPECT_EQ(board_holds_game, 1);
    EXPECT_EQ(record_last->number, next_number);
    EXPECT_TRUE(same(live_board, start));
    EXPECT_TRUE(same(final_board, closing));
  }
  // The games reach what the check must let through.
  EXPECT_GT(moves_in_all, 24 * 100);
  EXPECT_GT(passes, 0);
  EXPECT_GT(kingless_turns, 0);
  std::printf("%ld moves, %ld passes, %ld turns of a side without its king\n", moves_in_all, passes, kingless_turns);
}
