// Replay through the real md: stepping to the end and back, automatic
// stepping stopped by a key and by the end, the delay entry, and the record
// written afterwards (a save after leaving replay stores the moves played).
#include <array>

#include "e2e_support.h"

namespace {
using Cells = std::array<uint8_t, 90>;  // column by column: col * 10 + row

Cells factory() {
  const int rows[10][9] = {
      {6, 4, 3, 2, 0, 2, 4, 3, 6},      {0, 0, 0, 0, 7, 0, 0, 0, 0},      {0, 5, 0, 0, 0, 0, 0, 5, 0},
      {1, 0, 1, 0, 1, 0, 1, 0, 1},      {0, 0, 0, 0, 0, 0, 0, 0, 0},      {0, 0, 0, 0, 0, 0, 0, 0, 0},
      {9, 0, 9, 0, 9, 0, 9, 0, 9},      {0, 13, 0, 0, 0, 0, 0, 13, 0},    {0, 0, 0, 0, 15, 0, 0, 0, 0},
      {14, 12, 11, 10, 0, 10, 12, 11, 14},
  };
  Cells b{};
  for (int c = 0; c < 9; ++c)
    for (int r = 0; r < 10; ++r) b[c * 10 + r] = static_cast<uint8_t>(rows[r][c]);
  return b;
}

const std::string HEADER = std::string("Maru-do V1.0 game file.\r\n") + '\x1A';

// The file of the first `count` of 40 moves (two zols stepping aside and
// back) from the factory position, closing on the position they reach.
std::string zol_game(int count) {
  Cells b = factory();
  const Cells start = b;
  std::string moves;
  for (int i = 0; i < count; ++i) {
    const int pair = i / 2 % 2, col_from = pair, col_to = 1 - pair, row = i % 2 == 0 ? 3 : 6;
    b[col_to * 10 + row] = b[col_from * 10 + row];
    b[col_from * 10 + row] = 0;
    moves += static_cast<char>(col_from * 16 + row);
    moves += static_cast<char>(col_to * 16 + row);
    moves += '\0';
  }
  const int n = count + 1;
  return HEADER + std::string(start.begin(), start.end()) + static_cast<char>(n) + '\0' + moves +
         std::string(b.begin(), b.end());
}

std::string typed(const std::string& text) {
  std::string out;
  for (char c : text) out += std::string(out.empty() ? "" : " ") + c;
  return out;
}
}  // namespace

// Each case loads the 40-move game, replays, leaves with sTop, and saves:
// the saved file holds exactly the moves replayed.
TEST(Replay, StepsAutoAndDelay) {
  struct Case {
    const char* name;
    std::string keys;  // in replay
    int moves;         // replayed when leaving
  };
  const std::string forty_n = [] {
    std::string k;
    for (int i = 0; i < 40; ++i) k += "n ";
    return k;
  }();
  std::string forty_b;
  for (int i = 0; i < 40; ++i) forty_b += "b ";
  const Case cases[] = {
      {"Next Move three times", "n n n", 3},
      {"to the end; the 41st gives Game End !", forty_n + "n Enter", 40},
      {"Back Move, then the same move again", "n n n b b n", 2},
      {"Back Move at the start", "b Enter n", 1},
      {"to the end, back to the start, forward again", forty_n + forty_b + "b Enter n n", 2},
      {"auto with delay 0 runs to the end", "d 0 Enter a", 40},
      {"auto stopped by a key, which opens the menu", "l d 1 0 a sleep:2500 x", 3},
      {"auto stopped by a letter, which acts", "l d 1 0 a sleep:2500 b", 2},
      {"delay 7", "l d 7 Enter a sleep:2750 x", 4},
      {"delay 12", "l d 1 2 a sleep:2750 x", 3},
      {"delay x is 5", "l d x Enter a sleep:2750 x", 6},
      {"delay Esc is 5", "l d 9 Enter d Esc a sleep:2750 x", 6},
      {"n at Go to Main ? stays", "n t n n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder t;
    std::ofstream(t.path() / "g40.gam", std::ios::binary) << zol_game(40);
    const RunResult r =
        run_md(t.path(), {"VGA"}, "l Enter Enter r " + c.keys + " t y s " + typed("out") + " Enter q y");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(t.path() / "out.gam"), zol_game(c.moves));
  }
}

// The move list printed after a replay holds the moves replayed.
TEST(Replay, PrintedMoveList) {
  TempFolder t;
  std::ofstream(t.path() / "g40.gam", std::ios::binary) << zol_game(40);
  ASSERT_EQ(run_md(t.path(), {"VGA"}, "l Enter Enter r n n n n n t y p d i " + typed("out") + " Enter q y").code, 0);
  EXPECT_EQ(slurp(t.path() / "out.kbo"),
            "--------- Game Data -------\r\n"
            " 1 : 04 - 14    2 : 07 - 17 \r\n"
            " 3 : 14 - 04    4 : 17 - 07 \r\n"
            " 5 : 04 - 14   \r\n"
            "----- End of Game Data ----\r\n\r\n");
}
