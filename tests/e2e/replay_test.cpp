// Replay through the real md: stepping to the end and back, automatic
// stepping stopped by a key and by the end, the delay entry, and the record
// written afterwards (a save after leaving replay stores the moves played),
// and Continue playing on from the position a replay was left at.
#include <cstddef>

#include "game_files.h"

namespace {
using namespace game_files;

// The file of the first `count` of 40 moves (two zols stepping aside and
// back) from the factory position, closing on the position they reach.
std::string zol_game(int count) {
  std::vector<Move> moves;
  for (int i = 0; i < count; ++i) {
    const int pair = i / 2 % 2, col_from = pair, col_to = 1 - pair, row = i % 2 == 0 ? 3 : 6;
    moves.push_back({col_from, row, col_to, row, 0});
  }
  return game_file(factory(), moves);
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

namespace {
// HAN moves first. After three moves CHO's zol on (0, 4) can take HAN's on
// (0, 5); at the start, and from move 6 on, it cannot.
const std::vector<Move> HAN_FIRST = {
    {0, 6, 0, 5, 0}, {0, 3, 0, 4, 0}, {2, 6, 2, 5, 0}, {1, 0, 2, 2, 0},
    {1, 9, 2, 7, 0}, {0, 4, 1, 4, 0}, {2, 5, 2, 4, 0}, {2, 2, 1, 0, 0},
};

// HAN passes first; CHO's soldier then shows which side moves on odd numbers.
const std::vector<Move> HAN_PASSES_FIRST = {PASS, {0, 3, 0, 4, 0}, {0, 6, 0, 5, 0}, {2, 3, 2, 4, 0}};

std::vector<Move> first(const std::vector<Move>& moves, size_t count, const Move& then) {
  std::vector<Move> out(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(count));
  out.push_back(then);
  return out;
}
}  // namespace

// Replay left early, then Continue: the person to move plays from the
// position shown, the moves that lay ahead are dropped, and the next save
// holds the moves up to the replay point and the new one. Two persons play.
TEST(Replay, ContinuePlaysOnFromThePositionShown) {
  const std::vector<Move> played = played_game();
  const Move han_horse_back = {2, 7, 1, 9, 0}, cho_zol_takes = {0, 4, 0, 5, 0};
  struct Case {
    const char* name;
    std::vector<Move> file;  // the game loaded; empty: the game played first
    std::string replay;      // from the main menu, ending in it
    std::vector<Move> saved;
  };
  const Case cases[] = {
      {"a game played, saved and loaded, replayed 7 of 41 moves", {}, "r n n n n n n n t y",
       first(played, 7, han_horse_back)},
      {"HAN first, replayed 3 of 8 moves", HAN_FIRST, "r n n n t y", first(HAN_FIRST, 3, cho_zol_takes)},
      {"HAN first, 5 forward and 2 back", HAN_FIRST, "r n n n n n b b t y", first(HAN_FIRST, 3, cho_zol_takes)},
      {"HAN first, replay entered twice", HAN_FIRST, "r n n t y r n t y", first(HAN_FIRST, 3, cho_zol_takes)},
      {"HAN passes first, replayed 3 of 4 moves", HAN_PASSES_FIRST, "r n n n t y",
       first(HAN_PASSES_FIRST, 3, cho_zol_takes)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder t;
    std::string keys = TWO_PERSONS;
    if (c.file.empty())
      keys += " n " + move_keys(played) + " t s " + typed("played") + " Enter";
    else
      write_file(t.path() / "played.gam", game_file(factory(), c.file));
    keys += " l Enter Enter " + c.replay + " c " + move_keys({c.saved.back()}) + " t s " + typed("out") + " Enter q y";
    const RunResult r = run_md(t.path(), {"VGA"}, keys);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(t.path() / "out.gam"), game_file(factory(), c.saved));
  }
}
