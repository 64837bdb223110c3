// Whole games through the real md binary and key scripts: a person's moves by
// digits and cursor keys in each numbering, refusals with their sweep, Back
// Move, Pass, check, a loss, the win box, Continue after a win, a capture and
// the capture view, the clocks, and the same game again from the same clock.
// With no MARU.INI the computer plays CHO (first) and a person HAN, and the
// default clock makes the computer's choices fixed.
#include <array>

#include "e2e_support.h"

namespace {
const Mode& VGA_MODE = MODES[9];

struct Tone {
  long start, frequency, length;
};

std::vector<Tone> read_tones(const fs::path& path) {
  std::vector<Tone> tones;
  std::ifstream in(path);
  Tone t{};
  while (in >> t.start >> t.frequency >> t.length) tones.push_back(t);
  return tones;
}

// The tones as "frequency/length", the sweep of a refusal folded into "sweep".
std::vector<std::string> events(const std::vector<Tone>& tones) {
  std::vector<std::string> out;
  for (size_t i = 0; i < tones.size(); ++i) {
    if (tones[i].frequency == 1000 && tones[i].length == 1) {
      size_t j = i;
      bool sweep = true;
      for (int k = 0; k < 250; ++k, ++j)
        sweep = sweep && j < tones.size() && tones[j].frequency == 1000 - 2 * k && tones[j].length == 1;
      if (sweep) {
        out.push_back("sweep");
        i = j - 1;
        continue;
      }
    }
    out.push_back(std::to_string(tones[i].frequency) + "/" + std::to_string(tones[i].length));
  }
  return out;
}

const std::vector<std::string> MOVE = {"800/5"};
const std::vector<std::string> CHECK = {"400/50", "600/100"};
const std::vector<std::string> CAPTURE = {"80/80", "79/79", "78/78"};
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<std::string> times(int n, const std::vector<std::string>& v) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out = out + v;
  return out;
}

// A game in a fresh folder, with the sound log.
struct Game {
  TempFolder folder;
  RunResult result;
  explicit Game(const std::string& keys, const std::string& adapter = "VGA", const std::string& clock = "") {
    std::string env = "MARU_SOUND_LOG=sound.log";
    if (!clock.empty()) env += " MARU_CLOCK=" + clock;
    result = run_md(folder.path(), {adapter}, keys, BIN + "/md", env);
  }
  Picture shot(const std::string& name) const {
    Picture p;
    EXPECT_TRUE(read_png(folder.path() / name, p)) << name;
    return p;
  }
  std::vector<std::string> sounds() const { return events(read_tones(folder.path() / "sound.log")); }
};

// Pixels that differ from the board colour around a point: a piece stands there.
int ink(const Picture& p, const Mode& m, int col, int row) {
  const int hx = m.square_width / 3, hy = m.square_height / 3;
  const int x = m.column_x(col), y = m.row_y(row);
  const uint32_t board = p.at((m.column_x(0) + m.column_x(1)) / 2, (m.row_y(4) + m.row_y(5)) / 2);
  return (2 * hx + 1) * (2 * hy + 1) - p.count(x - hx, y - hy, x + hx, y + hy, board);
}
bool piece_at(const Picture& p, int col, int row, const Mode& m = VGA_MODE) { return ink(p, m, col, row) > 400; }

// The board's own rectangle, without the labels.
std::vector<uint32_t> board_area(const Picture& p, const Mode& m = VGA_MODE) {
  std::vector<uint32_t> out;
  for (int y = 0; y < m.board_bottom() - 2; ++y)
    for (int x = m.column_x(0) - m.square_width / 2; x <= m.column_x(8) + m.square_width / 2; ++x)
      out.push_back(p.at(x, y));
  return out;
}

// The region of a text cell row in the side panel (row 1..23).
std::vector<uint32_t> panel_row(const Picture& p, int row, const Mode& m = VGA_MODE) {
  const int line = (m.board_bottom() - 1) / 24;  // close enough to the layout's line height
  std::vector<uint32_t> out;
  for (int y = row * line - line / 2; y < row * line + line / 2; ++y)
    for (int x = m.panel_left() + 2; x < m.width - 2; ++x) out.push_back(p.at(x, y));
  return out;
}

void expect_clean_end(const Game& g) {
  EXPECT_EQ(g.result.code, 0) << g.result.err;
  EXPECT_EQ(g.result.out, BANNER);
  EXPECT_EQ(g.result.err.find("key script ended"), std::string::npos);
}
}  // namespace

// HAN's horse from (1, 9) to (2, 7) by two squares of digits or by the
// cursor, in each numbering (k switches NEW -> OLD -> COM in the game). The
// computer answers; the screens of both ways of typing are the same.
TEST(PersonMoves, ByDigitsAndByCursorKeysInEachNumbering) {
  struct Numbering {
    const char* name;
    const char* switch_keys;
    const char* digits;
  };
  const Numbering numberings[] = {{"NEW", "", "2 0 2 8"}, {"OLD", "k", "0 2 8 3"}, {"COM", "k k", "1 9 2 7"}};
  const std::string cursor = "Up Up Up Left Left Enter Right Up Up Enter";
  std::vector<uint32_t> first_board;
  for (const Numbering& n : numberings) {
    SCOPED_TRACE(n.name);
    const std::string start = std::string("n ") + n.switch_keys + " ";
    Game by_digits(start + n.digits + " shot:end.png t q y");
    Game by_cursor(start + cursor + " shot:end.png t q y");
    expect_clean_end(by_digits);
    expect_clean_end(by_cursor);
    const Picture a = by_digits.shot("end.png"), b = by_cursor.shot("end.png");
    EXPECT_TRUE(a.rgb == b.rgb) << "the same game, the same screen";
    EXPECT_TRUE(piece_at(a, 2, 7));
    EXPECT_FALSE(piece_at(a, 1, 9));
    EXPECT_TRUE(piece_at(a, 2, 2)) << "the computer's first move, the horse to (2, 2)";
    EXPECT_EQ(by_digits.sounds(), times(3, MOVE));
    EXPECT_EQ(by_cursor.sounds(), times(3, MOVE));
    // The numbering changes the labels and the move lines, not the board.
    if (first_board.empty())
      first_board = board_area(a);
    else
      EXPECT_TRUE(board_area(a) == first_board);
  }
}

// A refused piece and a refused target sound the falling sweep; the refused
// target also gives up the piece, leaving the board as if it had never been
// chosen, with the cursor back on it.
TEST(PersonMoves, RefusalsSweepAndTheRefusedTargetGivesUpThePiece) {
  struct Case {
    const char* name;
    const char* keys;
  };
  const Case cases[] = {
      {"empty point", "Enter"},
      {"a CHO piece", "Up Up Enter"},
      {"a target out of reach", "Up Up Up Left Left Enter Down Down Enter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game g(std::string("n ") + c.keys + " shot:after.png t q y");
    expect_clean_end(g);
    EXPECT_EQ(g.sounds(), MOVE + std::vector<std::string>{"sweep"});
  }
  // The horse chosen, a target it can't reach: as if the choice had been given up with Esc.
  Game refused("n Up Up Up Left Left Enter Down Enter shot:after.png t q y");
  Game plain("n Up Up Up Left Left Enter Esc shot:after.png t q y");
  expect_clean_end(refused);
  EXPECT_TRUE(board_area(refused.shot("after.png")) == board_area(plain.shot("after.png")));
  // And a move made after the refusal is played.
  Game after("n Up Up Up Left Left Enter Down Enter Enter Right Up Up Enter shot:end.png t q y");
  expect_clean_end(after);
  EXPECT_TRUE(piece_at(after.shot("end.png"), 2, 7));
  EXPECT_EQ(after.sounds(), MOVE + std::vector<std::string>{"sweep"} + times(2, MOVE));
}

// Back Move in HAN's turn: with one move made it takes back the computer's
// move and leaves CHO to move (the computer moves again); later it takes back
// HAN's own move and the computer's answer, and HAN moves again.
TEST(PersonMoves, BackMoveInTheSecondPlayersTurn) {
  Game once("n shot:before.png b shot:after.png t q y");
  expect_clean_end(once);
  EXPECT_EQ(once.sounds(), times(2, MOVE)) << "the computer moved again, the take-back is silent";
  const Picture after = once.shot("after.png");
  for (int col : {0, 1, 2, 3, 5, 6, 7, 8}) EXPECT_TRUE(piece_at(after, col, 9)) << "HAN's back rank, " << col;

  Game twice("n 2 0 2 8 shot:before.png b shot:after.png t q y");
  expect_clean_end(twice);
  const Picture b2 = twice.shot("before.png"), a2 = twice.shot("after.png");
  EXPECT_TRUE(piece_at(b2, 2, 7));
  EXPECT_FALSE(piece_at(a2, 2, 7));
  EXPECT_TRUE(piece_at(a2, 1, 9)) << "HAN's horse is back";
  EXPECT_TRUE(piece_at(a2, 2, 2)) << "the computer's first move stays";
  EXPECT_FALSE(piece_at(a2, 4, 2)) << "its second move, the cannon to (4, 2), is gone";
  EXPECT_TRUE(piece_at(a2, 1, 2));
  EXPECT_EQ(twice.sounds(), times(3, MOVE));
}

// HAN passes (silently) four times; the computer's fourth move gives check
// (its sound), HAN's pass leaves the king attacked and loses: "CHO Win !".
// Esc goes to the menu; Continue lets CHO play on: the computer takes the
// king (the capture sound), and the capture view shows it on row 5, column 1.
TEST(GameEnd, PassCheckWinContinueAndCapture) {
  Game g("n p p p shot:check.png p shot:win.png Esc shot:menu.png c shot:cont.png c shot:view.png Esc t q y");
  expect_clean_end(g);
  EXPECT_EQ(g.sounds(), times(3, MOVE) + CHECK + CAPTURE);
  const Picture check = g.shot("check.png"), win = g.shot("win.png"), menu = g.shot("menu.png");
  const Picture cont = g.shot("cont.png"), view = g.shot("view.png");
  const Mode& m = VGA_MODE;

  // The box over the middle of the board, white text on black.
  const int cx = m.column_x(4), cy = (m.row_y(4) + m.row_y(5)) / 2;
  EXPECT_GT(win.count(cx - m.square_width, cy - 10, cx + m.square_width, cy + 10, BLACK), 200);
  EXPECT_GT(win.count(cx - 2 * m.square_width, cy - 15, cx + 2 * m.square_width, cy + 15, WHITE), 100);
  // After Esc the box is gone: only the board's lines are black there.
  EXPECT_EQ(menu.count(cx - m.square_width, cy - 10, cx + m.square_width, cy + 10, BLACK),
            check.count(cx - m.square_width, cy - 10, cx + m.square_width, cy + 10, BLACK));

  // The king on (4, 8) was taken by the cannon.
  EXPECT_TRUE(piece_at(check, 4, 8));
  EXPECT_TRUE(piece_at(cont, 4, 8));
  EXPECT_FALSE(piece_at(cont, 4, 2));
  // The capture view: black window, the king at row 5 column 1, nothing at
  // row 4 (no CHO piece lost) nor at row 5 column 2.
  EXPECT_GT(ink(view, m, 1, 5), 100);
  EXPECT_EQ(view.count(m.column_x(1) - 5, m.row_y(4) - 5, m.column_x(1) + 5, m.row_y(4) + 5, BLACK), 121);
  EXPECT_EQ(view.count(m.column_x(2) - 5, m.row_y(5) - 5, m.column_x(2) + 5, m.row_y(5) + 5, BLACK), 121);
}

// Back Move after the win takes back HAN's losing pass and the computer's
// check; the computer moves again and HAN is to move, the box gone.
TEST(GameEnd, BackMoveAfterAWin) {
  Game g("n p p p shot:check.png p b shot:after.png t q y");
  expect_clean_end(g);
  const std::vector<std::string> s = g.sounds();
  ASSERT_GE(s.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(s.begin(), s.begin() + 5), times(3, MOVE) + CHECK);
  EXPECT_GT(s.size(), 5u) << "the computer moved again";
  const Picture after = g.shot("after.png"), check = g.shot("check.png");
  const Mode& m = VGA_MODE;
  const int cx = m.column_x(4), cy = (m.row_y(4) + m.row_y(5)) / 2;
  EXPECT_EQ(after.count(cx - m.square_width, cy - 10, cx + m.square_width, cy + 10, BLACK),
            check.count(cx - m.square_width, cy - 10, cx + m.square_width, cy + 10, BLACK));
}

// A turn of 3,725 s: HAN's clock reads 01:02:05 (drawn once more in the panel:
// the unit tests read the text), CHO's only the slides' seconds.
TEST(Clocks, AThinkingTimeIsChargedToTheSideThatThought) {
  Game quick("n p shot:clock.png t q y");
  Game slow("n sleep:3725000 p shot:clock.png t q y");
  expect_clean_end(quick);
  expect_clean_end(slow);
  const Picture q = quick.shot("clock.png"), s = slow.shot("clock.png");
  EXPECT_TRUE(panel_row(q, 3) == panel_row(s, 3)) << "CHO's clock";
  EXPECT_FALSE(panel_row(q, 7) == panel_row(s, 7)) << "HAN's clock";
  EXPECT_TRUE(board_area(q) == board_area(s));
}

// The same clock and the same keys give the same game; another clock start
// gives the computer other random draws.
TEST(Reproducible, SameClockSameGame) {
  const std::string keys = "n p p p shot:end.png t q y";
  Game a(keys, "EGA", "1234567890"), b(keys, "EGA", "1234567890");
  EXPECT_EQ(a.result.code, 0);
  EXPECT_TRUE(a.shot("end.png").rgb == b.shot("end.png").rgb);
  EXPECT_EQ(slurp(a.folder.path() / "sound.log"), slurp(b.folder.path() / "sound.log"));
  EXPECT_FALSE(a.sounds().empty());

  bool some_other = false;
  for (const char* clock : {"1", "77777", "1500000000"}) {
    Game c(keys, "EGA", clock);
    some_other = some_other || c.shot("end.png").rgb != a.shot("end.png").rgb;
  }
  EXPECT_TRUE(some_other);
}

namespace {
// Offsets of the options in MARU.INI.
constexpr int SLIDE = 116, SOUND_OFF = 117, CHO_FIRST = 118, CHO_PLAYER = 120, HAN_PLAYER = 121;

// A game whose MARU.INI is the one the program writes when none is there,
// with some bytes changed (offset -> value).
struct GameWithSetup : Game {
  GameWithSetup(const std::vector<std::pair<int, uint8_t>>& changes, const std::string& keys,
                const std::string& clock = "")
      : Game("q y") {
    std::string ini = slurp(folder.path() / "MARU.INI");
    EXPECT_EQ(ini.size(), 124u);
    for (auto [offset, value] : changes) ini[offset] = static_cast<char>(value);
    std::ofstream(folder.path() / "MARU.INI", std::ios::binary) << ini;
    std::string env = "MARU_SOUND_LOG=sound.log";
    if (!clock.empty()) env += " MARU_CLOCK=" + clock;
    result = run_md(folder.path(), {"VGA"}, keys, BIN + "/md", env);
  }
};
}  // namespace

// The computer against itself with slide and sound off: only key tests pass
// the time, and a timed F10 still comes; sTop in the menu stops the game,
// Continue resumes it. The same clock gives the same game.
TEST(ComputerAgainstComputer, StoppedWithF10ThenSTopAndResumedWithContinue) {
  const std::vector<std::pair<int, uint8_t>> setup = {{SLIDE, 0}, {SOUND_OFF, 1}, {CHO_PLAYER, 0}, {HAN_PLAYER, 0}};
  const std::string keys =
      "n sleep:100 F10 shot:menu.png t shot:stopped.png c sleep:100 F10 shot:again.png t shot:stopped2.png q y";
  GameWithSetup a(setup, keys), b(setup, keys);
  expect_clean_end(a);
  EXPECT_TRUE(read_tones(a.folder.path() / "sound.log").empty());
  const Picture stopped = a.shot("stopped.png"), stopped2 = a.shot("stopped2.png");
  EXPECT_FALSE(board_area(stopped) == board_area(stopped2)) << "Continue played on";
  // Some pieces left their start points by the first stop.
  int moved = 0;
  for (auto [col, row] : {std::pair{1, 0}, {6, 0}, {1, 9}, {6, 9}, {0, 3}, {2, 3}, {4, 3}, {6, 3}, {8, 3}})
    moved += piece_at(stopped, col, row) ? 0 : 1;
  EXPECT_GT(moved, 0);
  for (const char* shot : {"menu.png", "stopped.png", "again.png", "stopped2.png"})
    EXPECT_TRUE(a.shot(shot).rgb == b.shot(shot).rgb) << shot;
}

// A person against the computer with either side first.
TEST(PersonAgainstComputer, EitherSideFirst) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, uint8_t>> setup;
    const char* keys;
    int col, row;  // where the person's horse went
  };
  const Case cases[] = {
      {"HAN, a person, first", {{CHO_FIRST, 0}}, "n 2 0 2 8 shot:end.png t q y", 2, 7},
      {"CHO, a person, first", {{CHO_PLAYER, 1}, {HAN_PLAYER, 0}}, "n 1 1 2 3 shot:end.png t q y", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameWithSetup g(c.setup, c.keys);
    expect_clean_end(g);
    EXPECT_TRUE(piece_at(g.shot("end.png"), c.col, c.row));
    EXPECT_EQ(g.sounds(), times(2, MOVE)) << "the person's move and the computer's answer";
  }
}

// Two persons: "Can't BackMove !" before any move; Back Move in CHO's turn
// takes back both moves.
TEST(PersonAgainstPerson, BackMoveInTheFirstPlayersTurn) {
  GameWithSetup g({{CHO_PLAYER, 1}, {HAN_PLAYER, 1}},
                  "n shot:start.png b shot:box.png x 1 1 2 3 2 0 2 8 shot:before.png b shot:after.png t q y");
  expect_clean_end(g);
  const Picture start = g.shot("start.png"), box = g.shot("box.png"), before = g.shot("before.png"),
                after = g.shot("after.png");
  const Mode& m = VGA_MODE;
  const int cx = m.column_x(4), cy = (m.row_y(4) + m.row_y(5)) / 2;
  EXPECT_GT(box.count(cx - m.square_width, cy - 10, cx + m.square_width, cy + 10, BLACK),
            start.count(cx - m.square_width, cy - 10, cx + m.square_width, cy + 10, BLACK) + 200);
  EXPECT_TRUE(piece_at(before, 2, 2));
  EXPECT_TRUE(piece_at(before, 2, 7));
  for (auto [col, row] : {std::pair{1, 0}, {1, 9}}) EXPECT_TRUE(piece_at(after, col, row));
  for (auto [col, row] : {std::pair{2, 2}, {2, 7}}) EXPECT_FALSE(piece_at(after, col, row));
  EXPECT_EQ(g.sounds(), times(2, MOVE));
}

// CHO, a person, passes with its king attacked by the HAN chariot: "HAN Win !".
TEST(PersonAgainstPerson, PassUnderAttackLoses) {
  std::vector<std::pair<int, uint8_t>> setup = {{CHO_PLAYER, 1}, {HAN_PLAYER, 1}};
  for (int i = 0; i < 90; ++i) setup.push_back({25 + i, 0});
  setup.push_back({25 + 4 * 10 + 1, 7});   // CHO king (4, 1)
  setup.push_back({25 + 4 * 10 + 8, 15});  // HAN king (4, 8)
  setup.push_back({25 + 4 * 10 + 5, 14});  // HAN chariot (4, 5)
  GameWithSetup g(setup, "n shot:start.png p shot:win.png Esc shot:menu.png q y");
  expect_clean_end(g);
  const Picture start = g.shot("start.png"), win = g.shot("win.png");
  const Mode& m = VGA_MODE;
  const int cx = m.column_x(4), cy = (m.row_y(4) + m.row_y(5)) / 2;
  EXPECT_GT(win.count(cx - 2 * m.square_width, cy - 15, cx + 2 * m.square_width, cy + 15, BLACK),
            start.count(cx - 2 * m.square_width, cy - 15, cx + 2 * m.square_width, cy + 15, BLACK) + 500);
  EXPECT_TRUE(g.sounds().empty()) << "a pass is silent";
}
