// Whole games through the real md binary and key scripts: a person's moves by
// digits and cursor keys in each numbering, refusals with their sweep, Back
// Move, Pass, check, a loss, the win box, Continue after a win, a capture and
// the capture view, the clocks, and the same game again from the same clock.
// Texts, message boxes and the capture view are read against the same screen
// layer drawing them in-process in the same mode.
// With no MARU.INI the computer plays CHO (first) and a person HAN, and the
// default clock makes the computer's choices fixed.
#include <array>

#include "../ui/screen_fixture.h"
#include "e2e_support.h"
#include "core/record.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/headless/headless.h"
#include "ui/board_view.h"
#include "ui/effects.h"
#include "ui/input.h"
#include "ui/layout.h"
#include "ui/pictures.h"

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

// k during a turn: the labels round the board change at once, the move lines
// of the upper panel keep the numbering they were written in, and each is
// written in the new one when the turn loop next shows it. A: NEW, k in
// HAN's first turn; B: OLD from the start (Miscellany); the same moves.
TEST(PersonMoves, KiboSwitchRedrawsTheMoveLinesAtTheirNextDisplay) {
  const Mode& m = VGA_MODE;
  // CHO's two move lines (upper panel rows 4 and 5), and the labels under the board.
  auto region = [&](const Picture& p, int left, int top, int right, int bottom) {
    std::vector<uint32_t> v;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) v.push_back(p.at(x, y));
    return v;
  };
  const int line = (11 / 2 + m.board_bottom() - 1) / 24;
  auto cho_lines = [&](const Picture& p) { return region(p, m.panel_left(), 4 * line - 12, m.width - 1, 5 * line + 4); };
  auto labels = [&](const Picture& p) { return region(p, 0, m.board_bottom(), m.panel_left() - 8, m.height - 1); };
  Game a("n shot:before.png k shot:after.png 0 2 8 3 shot:next.png t q y");
  Game b("h m k q q n shot:after.png 0 2 8 3 shot:next.png t q y");
  expect_clean_end(a);
  expect_clean_end(b);
  const Picture before = a.shot("before.png"), after = a.shot("after.png"), next = a.shot("next.png");
  const Picture old_after = b.shot("after.png"), old_next = b.shot("next.png");
  EXPECT_TRUE(labels(after) == labels(old_after)) << "the labels change at once";
  EXPECT_FALSE(labels(after) == labels(before));
  EXPECT_TRUE(cho_lines(after) == cho_lines(before)) << "the lines written stay as they were";
  EXPECT_FALSE(cho_lines(after) == cho_lines(old_after)) << "and they differ in the other numbering";
  EXPECT_TRUE(cho_lines(next) == cho_lines(old_next)) << "the next display writes them in the new numbering";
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

// ------------------------------------------------- the screen layer in-process
//
// What a region of the program's screen must show, drawn in-process by the
// same screen layer in the same mode on an initial screen: text in a cell,
// a message box, the capture view. A wait for a key writes the screen to the
// reference picture and is answered with Esc.

namespace {
class ReferenceBackend : public Backend {
 public:
  std::string png;
  uint64_t clock_ms = 0;
  uint64_t now_ms() override { return clock_ms; }
  int64_t calendar_seconds() override { return HEADLESS_DEFAULT_CLOCK; }
  void present() override {}
  void wait(uint64_t deadline_ms, bool want_key) override {
    if (want_key) {
      EXPECT_TRUE(write_screen_png(png.c_str()));
      dos_push_key(0x011B);
    } else if (deadline_ms != UINT64_MAX && deadline_ms > clock_ms) {
      clock_ms = deadline_ms;
    }
  }
  void poll() override {}
  void speaker(uint16_t) override {}
};
ReferenceBackend& reference_backend() {
  static ReferenceBackend b;
  return b;
}

struct Rect {
  int left, top, right, bottom;
};

class Reference {
 public:
  explicit Reference(const char* adapter) {
    reference_backend().png = (folder_.path() / "reference.png").string();
    set_backend(&reference_backend());
    reset_board_state();
    if (!record_first) record_init();
    record_clear();
    start_graphics(adapter);
    draw_initial_screen();
  }
  ~Reference() {
    record_clear();
    screen_test::release_screen();
  }
  // The screen now (or as it stood at the last wait for a key).
  Picture picture(bool now = true) {
    if (now) {
      EXPECT_TRUE(write_screen_png(reference_backend().png.c_str()));
    }
    Picture p;
    EXPECT_TRUE(read_png(reference_backend().png, p));
    return p;
  }
  // The cells show_text covers with text at (row, col).
  static Rect text_cells(int16_t row, int16_t col, const char* text) {
    const int x = text_x(col), y = text_y(row);
    return {x - 1, y, x + textwidth(text) - 1, y + textheight("H") + 2};
  }
  static Rect message_box(const char* text) {
    const MessageBounds b = message_bounds(3, text);
    settextstyle(SMALL_FONT, HORIZ_DIR, 0);
    return {b.left, b.top, b.right, b.bottom};
  }
  static Rect capture_window() {
    return {(column_x(0) + column_x(1)) / 2 - 2, (row_y(2) + row_y(3)) / 2 - 2, (column_x(7) + column_x(8)) / 2 + 2,
            (row_y(6) + row_y(7)) / 2 + 2};
  }

 private:
  TempFolder folder_;
};

std::vector<uint32_t> region(const Picture& p, const Rect& r) {
  std::vector<uint32_t> out;
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) out.push_back(p.at(x, y));
  return out;
}

// The program's screen shows text at (row, col) exactly as the screen layer
// draws it there.
bool shows_text(const Picture& screen, int16_t row, int16_t col, const char* text) {
  Reference ref("VGA");
  const Rect cells = Reference::text_cells(row, col, text);
  setfillstyle(SOLID_FILL, 0);
  bar(static_cast<int16_t>(cells.left), static_cast<int16_t>(cells.top), static_cast<int16_t>(cells.right),
      static_cast<int16_t>(cells.bottom));
  show_text('w', row, col, "%s", text);
  return region(screen, cells) == region(ref.picture(), cells);
}

bool shows_message_box(const Picture& screen, const char* text) {
  Reference ref("VGA");
  show_message(3, "%s", text);
  return region(screen, Reference::message_box(text)) == region(ref.picture(false), Reference::message_box(text));
}

constexpr int BOARD_CELLS = 25;
int cell_offset(int col, int row) { return BOARD_CELLS + col * 10 + row; }
// A setup with two persons on an otherwise empty board holding the pieces
// given (col, row, code), CHO first unless said.
std::vector<std::pair<int, uint8_t>> persons_on(std::initializer_list<std::array<int, 3>> pieces, bool cho_first = true) {
  std::vector<std::pair<int, uint8_t>> setup = {{CHO_PLAYER, 1}, {HAN_PLAYER, 1}, {CHO_FIRST, cho_first ? 1 : 0}};
  for (int i = 0; i < 90; ++i) setup.push_back({BOARD_CELLS + i, 0});
  for (const auto& [col, row, code] : pieces) setup.push_back({cell_offset(col, row), static_cast<uint8_t>(code)});
  return setup;
}
constexpr int K = 7, R = 6, P = 1, HAN_SIDE = 8;
constexpr size_t GAME_HEADER = 118, GAME_CLOSING = 90;
}  // namespace

// A check that captures sounds the check alone and shows both marks; a check
// that leaves the mover's own king attacked is recorded with its check mark
// and loses at once. The move line, the win box and the saved move are read
// against the screen layer and the game file's layout; the capture view
// after the capture stands as the screen layer draws it in-process.
TEST(CommitEnd, CheckWithCaptureAndCheckLeavingTheOwnKingAttacked) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, uint8_t>> setup;
    const char* move;  // NEW numbering, from then to
    int16_t move_row;
    const char* move_text;
    const char* win;  // nullptr: play goes on
    std::array<uint8_t, 3> saved;
  };
  const Case cases[] = {
      {"CHO's chariot takes a soldier and checks",
       persons_on({{3, 0, K}, {5, 9, K + HAN_SIDE}, {0, 4, R}, {0, 9, P + HAN_SIDE}}), "0 5 1 0", 5, "0 5 * 1 0+",
       nullptr, {0x04, 0x09, 0x10 + P + HAN_SIDE}},
      {"CHO checks and opens its own king's column",
       persons_on({{3, 1, K}, {3, 3, R}, {3, 6, R + HAN_SIDE}, {5, 8, K + HAN_SIDE}}), "3 4 5 4", 5, "3 4 - 5 4+",
       "HAN Win !", {0x33, 0x53, 0x10}},
      {"HAN checks and opens its own king's column",
       persons_on({{3, 8, K + HAN_SIDE}, {3, 6, R + HAN_SIDE}, {3, 3, R}, {5, 1, K}}, false), "3 7 5 7", 9,
       "3 7 - 5 7+", "CHO Win !", {0x36, 0x56, 0x10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string after = c.win ? "shot:win.png Esc" : "shot:moved.png c shot:view.png Esc t";
    GameWithSetup g(c.setup, std::string("n ") + c.move + " " + after + " s g Enter q y");
    expect_clean_end(g);

    // The check's two tones, one after the other, and nothing else.
    const std::vector<Tone> tones = read_tones(g.folder.path() / "sound.log");
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_EQ(tones[0].frequency, 400);
    EXPECT_EQ(tones[0].length, 50);
    EXPECT_EQ(tones[1].frequency, 600);
    EXPECT_EQ(tones[1].length, 100);
    EXPECT_EQ(tones[1].start, tones[0].start + 50);

    const Picture screen = g.shot(c.win ? "win.png" : "moved.png");
    EXPECT_TRUE(shows_text(screen, c.move_row, 6, c.move_text));
    std::string unmarked = c.move_text;
    unmarked.back() = ' ';
    EXPECT_FALSE(shows_text(screen, c.move_row, 6, unmarked.c_str())) << "the reading tells the marks apart";
    if (c.win) {
      EXPECT_TRUE(shows_message_box(screen, c.win));
      EXPECT_FALSE(shows_message_box(screen, std::string(c.win) == "HAN Win !" ? "CHO Win !" : "HAN Win !"));
    } else {
      // The capture view: HAN's soldier at row 5, column 1.
      Reference ref("VGA");
      record_append(0x04, 0x09, 0x10 + P + HAN_SIDE);
      show_captures();
      const Rect window = Reference::capture_window();
      EXPECT_TRUE(region(g.shot("view.png"), window) == region(ref.picture(false), window));
      EXPECT_FALSE(region(g.shot("view.png"), window) == region(screen, window)) << "the view was open";
    }

    // The saved game: one move with its check mark.
    const std::string gam = slurp(g.folder.path() / "g.gam");
    ASSERT_EQ(gam.size(), GAME_HEADER + 3 + GAME_CLOSING);
    EXPECT_EQ(gam[116], 2);
    EXPECT_EQ(gam[117], 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<uint8_t>(gam[GAME_HEADER + i]), c.saved[i]) << "byte " << i;
  }
}

// CHO, a person, thinks for 3,725 s and passes: HAN's turn charges it to CHO,
// whose clock reads 01:02:05 as the screen layer draws that text; HAN's
// stays at 00:00:00.
TEST(Clocks, AnHourTwoMinutesAndFiveSecondsReadsSo) {
  GameWithSetup g({{CHO_PLAYER, 1}}, "n sleep:3725000 p shot:clock.png t q y");
  expect_clean_end(g);
  const Picture clock = g.shot("clock.png");
  EXPECT_TRUE(shows_text(clock, 3, 6, "01:02:05"));
  EXPECT_FALSE(shows_text(clock, 3, 6, "01:02:04"));
  EXPECT_FALSE(shows_text(clock, 3, 6, "01:02:06"));
  EXPECT_TRUE(shows_text(clock, 7, 6, "00:00:00"));
}

// The computer against itself, stopped by a timed F10 and sTop, then saved:
// the same clock and keys give the same game file byte for byte; other clock
// starts give other moves.
TEST(Reproducible, SameClockSameSavedGame) {
  const std::vector<std::pair<int, uint8_t>> setup = {{SLIDE, 0}, {SOUND_OFF, 1}, {CHO_PLAYER, 0}, {HAN_PLAYER, 0}};
  const std::string keys = "n sleep:200 F10 t s g Enter q y";
  auto saved_game = [&](const std::string& clock) {
    GameWithSetup g(setup, keys, clock);
    expect_clean_end(g);
    return slurp(g.folder.path() / "g.gam");
  };
  const std::string a = saved_game("1234567890"), b = saved_game("1234567890");
  ASSERT_GT(a.size(), GAME_HEADER + GAME_CLOSING + 3 * 10) << "some moves were played";
  EXPECT_EQ((a.size() - GAME_HEADER - GAME_CLOSING) % 3, 0u);
  EXPECT_EQ(a, b);
  int other_moves = 0;
  for (const char* clock : {"1", "77777", "1500000000"}) {
    const std::string c = saved_game(clock);
    ASSERT_GT(c.size(), GAME_HEADER + GAME_CLOSING);
    const size_t moves = std::min(a.size(), c.size()) - GAME_CLOSING;
    other_moves += a.compare(GAME_HEADER, moves - GAME_HEADER, c, GAME_HEADER, moves - GAME_HEADER) != 0;
  }
  EXPECT_GT(other_moves, 0);
}
