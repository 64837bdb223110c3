// md --level=N through the real md: what each level tells the engine (the
// scripted engine logs it), the player's own --engine-option and
// --engine-go winning over the level's, the values refused before the
// window opens, level 0 as no option at all, the upper panel's name for
// the level, a level whose engine cannot start, and Fairy-Stockfish found
// for a level where the PATH lacks /usr/games.
#include <unistd.h>

#include "game_files.h"

namespace {
using namespace game_files;

const std::string FAKE = BIN + "/fake-engine";
const std::string FAIRY = "/usr/games/fairy-stockfish";
const std::string START_FEN = "rnba1anbr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ANBR w - - 0 1";

// What each level sends: its Skill Level and the words after go.
struct Expected {
  int level;
  const char* skill;
  const char* go;
};
const Expected LEVEL_DIALOGUE[] = {
    {1, "-4", "depth 1"}, {2, "-2", "depth 1"}, {3, "0", "depth 1"},  {4, "4", "depth 1"},
    {5, "10", "depth 2"}, {6, "12", "depth 4"}, {7, "20", "depth 8"}, {8, "20", "movetime 1000"},
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The scripted engine, logging to engine.log, answering a4a5 to its first go.
std::string fake_engine(const TempFolder& f) {
  std::ofstream(f.path() / "answers.txt") << "a4a5\n";
  return quoted(FAKE) + " --log=engine.log --script=answers.txt";
}

// The default setup: the computer plays CHO, a person HAN. The engine's
// first move, then the person stops the game.
RunResult first_move(const TempFolder& f, std::vector<std::string> args) {
  args.push_back("VGA");
  return run_md(f.path(), args, "n t q y");
}

// The dialogue of one game of one move: the opening, then the move asked.
std::vector<std::string> dialogue(const std::vector<std::string>& options, const std::string& go) {
  std::vector<std::string> lines = {"uci", "setoption name UCI_Variant value janggicasual"};
  for (const std::string& o : options) lines.push_back(o);
  for (const char* line : {"isready", "ucinewgame", "isready"}) lines.push_back(line);
  lines.push_back("position fen " + START_FEN);
  lines.push_back("go " + go);
  lines.push_back("quit");
  return lines;
}

// The pixels of a text cell of the upper panel on VGA (6 by 11, lines of
// 19 pixels).
std::vector<uint32_t> panel_cell(const Picture& p, int row, int col) {
  const Mode& vga = MODES[9];
  const int line = (11 / 2 + vga.board_bottom() - 1) / 24;
  const int x0 = col * 6 + vga.panel_left() + 4, y0 = row * line - line / 2;
  std::vector<uint32_t> out;
  for (int y = y0 + 1; y < y0 + 13; ++y)
    for (int x = x0; x < x0 + 6; ++x) out.push_back(p.at(x, y));
  return out;
}

bool blank(const std::vector<uint32_t>& cell) {
  for (uint32_t c : cell)
    if (c != BLACK) return false;
  return true;
}

Picture shot(const TempFolder& f, const std::string& name) {
  Picture p;
  EXPECT_TRUE(read_png(f.path() / name, p)) << name;
  return p;
}
}  // namespace

TEST(Levels, EachLevelsSkillAndGo) {
  for (const Expected& e : LEVEL_DIALOGUE) {
    SCOPED_TRACE("level " + std::to_string(e.level));
    TempFolder f;
    const RunResult r = first_move(f, {"--level=" + std::to_string(e.level), "--engine=" + fake_engine(f)});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(lines_of(slurp(f.path() / "engine.log")),
              dialogue({std::string("setoption name Skill Level value ") + e.skill}, e.go));
  }
}

// The player's own option and go words win; other options follow the
// level's Skill Level in their order; the option's name is matched as UCI
// matches names, in any case; both spellings of --level.
TEST(Levels, ThePlayersOwnOptionsWin) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> options;
    std::string go;
  };
  const Case cases[] = {
      {{"--level=3", "--engine-go=depth 9"}, {"setoption name Skill Level value 0"}, "depth 9"},
      {{"--engine-option=skill level=7", "--level", "3"}, {"setoption name skill level value 7"}, "depth 1"},
      {{"--level=7", "--engine-option=Hash=32", "--engine-go", "movetime 1000"},
       {"setoption name Skill Level value 20", "setoption name Hash value 32"},
       "movetime 1000"},
      {{"--level=8", "--level=2"}, {"setoption name Skill Level value -2"}, "depth 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    TempFolder f;
    std::vector<std::string> args = c.args;
    args.push_back("--engine=" + fake_engine(f));
    const RunResult r = first_move(f, args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(lines_of(slurp(f.path() / "engine.log")), dialogue(c.options, c.go));
  }
}

// Refused before the window opens: exit 1, a message, no screen.
TEST(Levels, ValuesRefusedBeforeTheWindow) {
  const std::string why = "a level is a number from 0 to 8";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--level=9", "VGA"}, "md: --level 9: " + why},
      {{"--level=x", "VGA"}, "md: --level x: " + why},
      {{"--level", "-1", "VGA"}, "md: --level -1: " + why},
      {{"--level=10", "VGA"}, "md: --level 10: " + why},
      {{"--level=", "VGA"}, "md: --level : " + why},
      {{"--level= 4", "VGA"}, "md: --level  4: " + why},
      {{"--level"}, "md: --level needs a value"},
      {{"--level=0", "--engine-go=depth 1", "VGA"}, "md: --engine-option and --engine-go need --engine or --level"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(args[0]);
    TempFolder f;
    const RunResult r = run_md(f.path(), args, "shot:screen.png q y");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, message + "\nTry md --help.\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(f.path() / "screen.png")) << "the program never waited for a key";
  }
}

// Level 0 is the built-in computer, as without the option: the same
// screens and the same game file from the same keys and clock.
TEST(Levels, LevelZeroIsTheBuiltInComputer) {
  const std::string keys = "shot:menu.png n shot:moved.png t s " + typed("game") + " Enter q y";
  TempFolder plain, zero;
  const RunResult a = run_md(plain.path(), {"VGA"}, keys);
  const RunResult b = run_md(zero.path(), {"--level=0", "VGA"}, keys);
  ASSERT_EQ(a.code, 0) << a.err;
  ASSERT_EQ(b.code, 0) << b.err;
  EXPECT_EQ(b.err, "");
  for (const char* name : {"menu.png", "moved.png", "final.png", "GAME.GAM"})
    EXPECT_EQ(slurp(plain.path() / name), slurp(zero.path() / name)) << name;
}

// The upper panel names the level in COMPUTER's eight cells, and nothing
// else of the first screen changes: "LEVEL 4 ", the E's as COMPUTER's E,
// the two L's alike, blanks around the digit, and the digit its level's.
TEST(Levels, ThePanelNamesTheLevel) {
  TempFolder plain, four, five;
  ASSERT_EQ(run_md(plain.path(), {"VGA"}, "shot:menu.png q y").code, 0);
  for (TempFolder* f : {&four, &five}) {
    const std::string level = f == &four ? "4" : "5";
    const RunResult r =
        run_md(f->path(), {"--level=" + level, "--engine=" + fake_engine(*f), "VGA"}, "shot:menu.png q y");
    ASSERT_EQ(r.code, 0) << r.err;
  }
  const Picture computer = shot(plain, "menu.png"), p4 = shot(four, "menu.png"), p5 = shot(five, "menu.png");
  const int row = 2, col = 7;  // CHO's player kind
  // COMPUTER's E is its seventh letter.
  const std::vector<uint32_t> e = panel_cell(computer, row, col + 6);
  EXPECT_FALSE(blank(e));
  EXPECT_EQ(panel_cell(p4, row, col + 1), e);
  EXPECT_EQ(panel_cell(p4, row, col + 3), e);
  EXPECT_EQ(panel_cell(p4, row, col), panel_cell(p4, row, col + 4)) << "the two L's";
  EXPECT_NE(panel_cell(p4, row, col), e);
  EXPECT_NE(panel_cell(p4, row, col + 2), e) << "V";
  EXPECT_TRUE(blank(panel_cell(p4, row, col + 5)));
  EXPECT_TRUE(blank(panel_cell(p4, row, col + 7)));
  EXPECT_FALSE(blank(panel_cell(p4, row, col + 6)));
  EXPECT_NE(panel_cell(p4, row, col + 6), panel_cell(p5, row, col + 6)) << "4 and 5";
  for (int c = col; c < col + 8; ++c)
    if (c != col + 6) {
      EXPECT_EQ(panel_cell(p4, row, c), panel_cell(p5, row, c)) << c;
    }
  // Everything outside the eight cells is the screen without a level.
  const Mode& vga = MODES[9];
  const int line = (11 / 2 + vga.board_bottom() - 1) / 24;
  const int left = col * 6 + vga.panel_left() + 4, right = left + 8 * 6, top = row * line - line / 2 + 1;
  int differing_outside = 0;
  for (int y = 0; y < computer.height; ++y)
    for (int x = 0; x < computer.width; ++x) {
      const bool inside = x >= left && x < right && y >= top && y < top + 12;
      if (!inside && computer.at(x, y) != p4.at(x, y)) ++differing_outside;
    }
  EXPECT_EQ(differing_outside, 0);
}

// A level whose engine cannot be started: standard error says why, the box
// of a failed engine stands on the first screen, and the built-in computer
// plays, named COMPUTER as without a level.
TEST(Levels, AnEngineThatCannotStartLeavesTheBuiltInComputer) {
  TempFolder f, plain;
  const RunResult r = run_md(f.path(), {"--level=5", "--engine=no-such-engine-here", "VGA"},
                             "shot:box.png Enter shot:menu.png n shot:moved.png t q y");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err,
            "md: level 5: can't start the engine [no-such-engine-here]: "
            "No such file or directory; the computer "
            "plays.\n");
  const Picture box = shot(f, "box.png");
  EXPECT_GT(box.count(100, 200, 400, 260, WHITE), 300);
  EXPECT_GT(box.count(100, 200, 400, 260, BLACK), 3000);
  ASSERT_EQ(run_md(plain.path(), {"VGA"}, "shot:menu.png n shot:moved.png t q y").code, 0);
  EXPECT_EQ(slurp(f.path() / "menu.png"), slurp(plain.path() / "menu.png"));
  EXPECT_NE(slurp(f.path() / "moved.png"), slurp(f.path() / "menu.png")) << "the computer moved";
}

// Without --engine a level finds Fairy-Stockfish where Debian puts it even
// when the PATH does not hold /usr/games, and plays its first move.
TEST(Levels, FairyStockfishFoundForALevel) {
  if (access(FAIRY.c_str(), X_OK) != 0) GTEST_SKIP() << FAIRY << " is not installed";
  TempFolder f;
  const RunResult r =
      run_md(f.path(), {"--level=2", "VGA"}, "shot:menu.png n shot:moved.png t q y", BIN + "/md", "PATH=/usr/bin:/bin");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const Picture menu = shot(f, "menu.png"), moved = shot(f, "moved.png");
  int changed = 0;
  for (int y = 0; y < MODES[9].board_bottom(); ++y)
    for (int x = 0; x < MODES[9].panel_left() - 8; ++x) changed += menu.at(x, y) != moved.at(x, y);
  EXPECT_GT(changed, 100) << "the engine's move on the board";
}
