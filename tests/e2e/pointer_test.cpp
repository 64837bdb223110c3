// The pointer through the real md: clicks and right clicks in the key script
// give the screens and files that the keys they stand for give, on the
// low-resolution CGA and on VGA; presses that mean nothing change nothing;
// a press token the mode can't hold ends the script as a bad token does.
#include <functional>

#include "e2e_support.h"
#include "game_files.h"

namespace {

using game_files::typed;

const Mode& mode_named(const char* name) {
  for (const Mode& m : MODES)
    if (std::string(m.name) == name) return m;
  return MODES[0];
}
const Mode& CGALO = mode_named("cgalo");
const Mode& VGA = mode_named("vga");

// The side panel's text rows, as the small font lays them out in the mode.
int text_height(const Mode& m) { return m.height == 200 ? 5 : m.height >= 400 ? 11 : 10; }
int line_height(const Mode& m) { return (text_height(m) / 2 + m.board_bottom() - 1) / 24; }
int text_y(const Mode& m, int row) { return row * line_height(m) - line_height(m) / 2; }

// Appends tokens, each after a blank.
void add(std::string& script, std::initializer_list<std::string> tokens) {
  for (const std::string& t : tokens) {
    script += ' ';
    script += t;
  }
}

std::string at(const char* token, int x, int y) {
  return std::string(token) + ":" + std::to_string(x) + "," + std::to_string(y);
}
// A press on the middle of text row `row` of the panel, a few cells in.
std::string row_press(const Mode& m, int row, const char* token = "click") {
  return at(token, m.panel_left() + 4 * (m.width == 320 ? 5 : 6), text_y(m, row) + text_height(m) / 2 + 1);
}
std::string row_click(const Mode& m, int row) { return row_press(m, row); }
// A press on board point (col, row), a few pixels off its centre.
std::string point_click(const Mode& m, int col, int row) {
  return at("click", m.column_x(col) + 3, m.row_y(row) - 2);
}
// The middle of a message box (centred on the board).
std::string box_click(const Mode& m) { return at("click", m.column_x(4), (m.row_y(4) + m.row_y(5)) / 2); }
// A point of the board's frame far from any board point and any box.
std::string corner_click(const Mode&) { return at("click", 2, 2); }

// --- one game played by keys and by clicks -------------------------------

// Person against person (CHO made a person in Miscellany), then New Game.
const char* TWO_PERSONS_BY_KEYS = "h m c q q n";
std::string two_persons_by_clicks(const Mode& m) {
  return row_click(m, 16) + " " + row_click(m, 13) + " " + row_click(m, 18) + " " + row_click(m, 20) + " " +
         row_click(m, 21) + " " + row_click(m, 13);
}

struct Step {
  int fc, fr, tc, tr;
};
// Two moves each, a take-back of both of the last pair, then one more each.
const Step BEFORE_TAKE_BACK[] = {{0, 3, 0, 4}, {0, 6, 0, 5}, {1, 0, 2, 2}, {1, 9, 2, 7}};
const Step AFTER_TAKE_BACK[] = {{0, 0, 0, 3}, {2, 6, 2, 5}};

// A square as the keys type it in the default numbering ("NEW").
std::string digits(int col, int row) {
  const int n = 10 * col + row + 1;
  return std::to_string(n / 10 % 10) + " " + std::to_string(n % 10);
}

std::string keyed_game() {
  std::string k = TWO_PERSONS_BY_KEYS;
  for (const Step& s : BEFORE_TAKE_BACK) add(k, {digits(s.fc, s.fr), digits(s.tc, s.tr)});
  k += " F10 b";
  for (const Step& s : AFTER_TAKE_BACK) add(k, {digits(s.fc, s.fr), digits(s.tc, s.tr)});
  return k + " F10 t s " + typed("game") + " Enter shot:menu.png q Enter";
}

// noise: presses that must change nothing, put in before the first move.
std::string clicked_game(const Mode& m, const std::string& noise = "") {
  std::string k = two_persons_by_clicks(m);
  add(k, {noise});
  for (const Step& s : BEFORE_TAKE_BACK) add(k, {point_click(m, s.fc, s.fr), point_click(m, s.tc, s.tr)});
  add(k, {row_click(m, 12), row_click(m, 14)});  // "F0 to Menu", then "Back Move"
  for (const Step& s : AFTER_TAKE_BACK) add(k, {point_click(m, s.fc, s.fr), point_click(m, s.tc, s.tr)});
  // "F0 to Menu" and "sTop"; "Save Game" and a typed name; "Quit" and the box.
  return k + " " + row_click(m, 12) + " " + row_click(m, 20) + " " + row_click(m, 17) + " " + typed("game") +
         " Enter shot:menu.png " + row_click(m, 20) + " " + box_click(m);
}

class PointerGame : public ::testing::TestWithParam<Mode> {};

TEST_P(PointerGame, PlayedByClicksWritesTheGameTheKeysWrite) {
  const Mode& m = GetParam();
  TempFolder keys, clicks;
  const RunResult by_keys = run_md(keys.path(), {m.name}, keyed_game());
  ASSERT_EQ(by_keys.code, 0) << by_keys.err;
  const RunResult by_clicks = run_md(clicks.path(), {m.name}, clicked_game(m));
  ASSERT_EQ(by_clicks.code, 0) << by_clicks.err;
  const std::string game = slurp(keys.path() / "game.gam");
  ASSERT_EQ(game.size(), 208u + 3 * 4);  // four moves stand after the take-back
  EXPECT_EQ(slurp(clicks.path() / "game.gam"), game);
  // The main menu after the save: the same board, panel and clocks.
  EXPECT_EQ(slurp(clicks.path() / "menu.png"), slurp(keys.path() / "menu.png"));
}

// Presses that mean nothing, or that are refused as their keys are: off the
// board's points, the upper panel, a piece of the side not to move, and a
// burst of hundreds of clicks on an own piece (chosen and given up by turns,
// an even number of times). The game that follows is the same game.
TEST_P(PointerGame, PressesThatMeanNothingLeaveTheGameAsItWas) {
  const Mode& m = GetParam();
  std::string noise = corner_click(m) + " " + at("click", m.column_x(8) + m.square_width / 2 + 2, m.row_y(4)) + " " +
                      row_click(m, 3) + " " + point_click(m, 0, 6) + " wheelup:5,5 wheeldown:5,5";
  for (int i = 0; i < 300; ++i) add(noise, {point_click(m, 0, 3)});
  for (int i = 0; i < 100; ++i) add(noise, {row_click(m, 3)});
  TempFolder keys, clicks;
  ASSERT_EQ(run_md(keys.path(), {m.name}, keyed_game()).code, 0);
  const RunResult r = run_md(clicks.path(), {m.name}, clicked_game(m, noise));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(slurp(clicks.path() / "game.gam"), slurp(keys.path() / "game.gam"));
}

INSTANTIATE_TEST_SUITE_P(Modes, PointerGame, ::testing::Values(CGALO, VGA),
                         [](const auto& info) { return std::string(info.param.name); });

// --- each kind of screen answers a press as its key ----------------------

struct ScreenCase {
  const char* name;
  std::string before;                            // keys that reach the screen
  std::function<std::string(const Mode&)> press;  // the pointer tokens
  std::string keys;                              // the keys they stand for
};

// The main-menu rows: New Game 13 ... Quit 20; the playing panel: "F0 to
// Menu" 12, Pass 13 ... sTop 20.
std::vector<ScreenCase> screen_cases() {
  const std::string two = TWO_PERSONS_BY_KEYS;
  const std::string loaded = "l Enter Enter";  // the first of the listed files
  return {
      {"MainMenuItem", "", [](const Mode& m) { return row_click(m, 19); }, "p"},
      {"MainMenuRightButton", "", [](const Mode& m) { return row_press(m, 15, "rclick"); }, "Esc"},
      {"ChangeSetItem", "h", [](const Mode& m) { return row_click(m, 15); }, "r"},
      {"MiscellanyItem", "h m", [](const Mode& m) { return row_click(m, 14); }, "l"},
      {"MiscellanyRightButton", "h m", [](const Mode& m) { return row_press(m, 14, "rclick"); }, "Esc"},
      {"PrintMenuItem", "p", [](const Mode& m) { return row_click(m, 17); }, "d"},
      {"MenuWheel", "", [](const Mode&) { return std::string("wheeldown:5,5 wheeldown:5,5 wheelup:5,5"); },
       "Down Down Up"},
      {"PlayingF0Line", two, [](const Mode& m) { return row_click(m, 12); }, "F10"},
      {"PlayingMenuLetter", two, [](const Mode& m) { return row_click(m, 16); }, "s"},
      {"PlayingMenuOpen", two + " F10", [](const Mode& m) { return row_click(m, 18); }, "k"},
      {"BoardChoosesAPiece", two, [](const Mode& m) { return point_click(m, 1, 0); }, "1 1"},
      {"BoardMovesThePiece", two + " 1 1", [](const Mode& m) { return point_click(m, 2, 2); }, "2 3"},
      {"BoardChosenPieceGivenUp", two + " 1 1", [](const Mode& m) { return point_click(m, 1, 0); }, "1 1"},
      {"BoardRightButtonGivesUp", two + " 1 1", [](const Mode& m) { return row_press(m, 3, "rclick"); }, "Esc"},
      {"BoardOpponentsPieceRefused", two, [](const Mode& m) { return point_click(m, 1, 9); }, "2 0"},
      {"EditorPoint", "h e", [](const Mode& m) { return point_click(m, 4, 9); }, "PgUp Up Up Enter"},  // from (3, 2)
      {"EditorPalette", "h e", [](const Mode& m) { return row_click(m, 21); }, "F10 PgDn Up Up Enter"},
      {"EditorTitleKey", "h e", [](const Mode& m) {
         return at("click", m.panel_left() + 4 + 6 * (m.width == 320 ? 5 : 6), text_y(m, 11) + 2);
       }, "Ins"},
      {"PozinKeyName", "h p", [](const Mode& m) { return point_click(m, 7, 9); }, "PgDn"},
      {"NoticeClosedAnywhere", "r", [](const Mode& m) { return corner_click(m); }, "Enter"},
      {"LineTakesAClickAsEnter", "l", [](const Mode& m) { return point_click(m, 4, 4); }, "Enter"},
      {"LoadBrowserName", "l Enter", [](const Mode& m) { return row_click(m, 15); }, "Down Down Enter"},
      {"LoadBrowserBottomLine", "l Enter", [](const Mode& m) { return row_click(m, 23); }, "PgDn Enter"},
      {"LoadBrowserBelow", "l Enter",
       [](const Mode& m) { return at("click", m.panel_left() + 30, m.board_bottom() - 1); }, "PgDn Enter"},
      {"LoadBrowserWheel", "l Enter", [](const Mode&) { return std::string("wheeldown:5,5"); }, "PgDn Enter"},
      {"LoadBrowserAbove", "l Enter PgDn Enter",
       [](const Mode& m) { return row_click(m, 11) + " wheelup:5,5"; }, "PgUp Enter PgUp Enter"},
      {"LoadBrowserRightButton", "l Enter", [](const Mode& m) { return row_press(m, 14, "rclick"); }, "Esc"},
      {"ReplayItem", loaded + " r", [](const Mode& m) { return row_click(m, 14); }, "n"},
      {"CaptureViewClosed", loaded + " r n n n c", [](const Mode& m) { return point_click(m, 8, 0); }, "Enter"},
      {"PrimeBoardClosed", loaded + " r p", [](const Mode& m) { return corner_click(m); }, "Enter"},
  };
}

// 25 game files, the first of three moves with a capture (the capture view
// has a piece to show).
void write_game_files(const fs::path& folder) {
  using game_files::Move;
  const std::string first =
      game_files::game_file(factory(), {Move{0, 3, 0, 4, 0}, Move{0, 6, 0, 5, 0}, Move{0, 4, 0, 5, 0}});
  for (int i = 1; i <= 25; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "G%02d.GAM", i);
    game_files::write_file(folder / name, i == 1 ? first : game_files::game_file(factory(), {}));
  }
}

class PointerScreens : public ::testing::TestWithParam<Mode> {};

TEST_P(PointerScreens, EachScreenAnswersAPressAsItsKey) {
  const Mode& m = GetParam();
  for (const ScreenCase& c : screen_cases()) {
    SCOPED_TRACE(c.name);
    TempFolder by_press, by_keys;
    write_game_files(by_press.path());
    write_game_files(by_keys.path());
    const RunResult p = run_md(by_press.path(), {m.name}, c.before + " " + c.press(m) + " shot:s.png");
    const RunResult k = run_md(by_keys.path(), {m.name}, c.before + " " + c.keys + " shot:s.png");
    EXPECT_EQ(p.code, 3) << p.err;  // the script ran out, nothing else ended it
    EXPECT_EQ(k.code, 3) << k.err;
    const std::string shot = slurp(by_keys.path() / "s.png");
    ASSERT_FALSE(shot.empty());
    EXPECT_TRUE(slurp(by_press.path() / "s.png") == shot) << "the screens differ";
  }
}

// A press whose key would change the screen, and the same script without
// it: the press must have changed nothing.
TEST_P(PointerScreens, APressOffEverythingChangesNothing) {
  const Mode& m = GetParam();
  const std::string two = TWO_PERSONS_BY_KEYS;
  struct Case {
    const char* name;
    std::string before, press;
  };
  const Case cases[] = {
      {"MainMenuBoard", "", point_click(m, 4, 4)},
      {"PlayingUpperPanel", two, row_click(m, 4)},
      {"PlayingOffThePoints", two, at("click", m.column_x(8) + m.square_width / 2 + 2, m.row_y(5))},
      {"OpenMenuBoard", two + " F10", point_click(m, 1, 0)},
      {"YesNoBoxElsewhere", "s " + typed("a") + " Enter s " + typed("a") + " Enter", box_click(m)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder with, without;
    const RunResult w = run_md(with.path(), {m.name}, c.before + " " + c.press + " shot:s.png");
    const RunResult o = run_md(without.path(), {m.name}, c.before + " shot:s.png");
    EXPECT_EQ(w.code, 3) << w.err;
    EXPECT_TRUE(slurp(with.path() / "s.png") == slurp(without.path() / "s.png")) << "the press changed the screen";
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, PointerScreens, ::testing::Values(CGALO, VGA),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a question is answered Yes only by a press aimed at it -------------

// Every question box (its caller takes n as No) against the right button,
// a long press (the right button where the finger went down: on the box),
// a click outside the box and a click on it. A "(Y/N)" box takes only its Y
// and its N: the middle of its text is neither.
class PointerQuestions : public ::testing::TestWithParam<Mode> {};

TEST_P(PointerQuestions, EachGestureIsTheKeyItStandsFor) {
  const Mode& m = GetParam();
  const std::string two = game_files::TWO_PERSONS;
  // A game of three moves, to replay; and CHO to move with its king attacked
  // by the HAN chariot, so that a pass loses ("HAN Win !", then sTop).
  using game_files::Move;
  const std::string three =
      game_files::game_file(factory(), {Move{0, 3, 0, 4, 0}, Move{0, 6, 0, 5, 0}, Move{0, 4, 0, 5, 0}});
  Cells lost{};
  lost[4 * 10 + 1] = 7;
  lost[4 * 10 + 8] = 15;
  lost[4 * 10 + 5] = 14;
  struct Box {
    const char* name;
    std::string file;    // G.GAM in the folder
    std::string before;  // the keys that open the box
    bool yes_no;
  };
  const Box boxes[] = {
      {"QuitToDos", three, "", false},
      {"GoToMainInReplay", three, "l Enter Enter r t", false},
      {"GoToMainAfterAWin", game_files::game_file(lost, {}), two + " l Enter Enter c p t", false},
      {"GoToSettings", three, "h e Esc", false},
      {"OverwriteGame", three, "s " + typed("g") + " Enter", true},
      {"OverwriteRecord", three, "p d p " + typed("r") + " Enter p d p " + typed("r") + " Enter", true},
  };
  const std::string box_middle = at("rclick", m.column_x(4), (m.row_y(4) + m.row_y(5)) / 2);
  for (const Box& b : boxes) {
    const std::string opens = b.name == std::string("QuitToDos") ? "q" : "";
    {
      // The box is open: n takes it off the screen.
      TempFolder open, closed;
      for (const TempFolder* f : {&open, &closed}) game_files::write_file(f->path() / "G.GAM", b.file);
      ASSERT_EQ(run_md(open.path(), {m.name}, b.before + " " + opens + " shot:s.png").code, 3) << b.name;
      ASSERT_EQ(run_md(closed.path(), {m.name}, b.before + " " + opens + " n shot:s.png").code, 3) << b.name;
      ASSERT_FALSE(slurp(open.path() / "s.png") == slurp(closed.path() / "s.png")) << b.name << ": no box";
    }
    struct Gesture {
      const char* name;
      std::string press, keys;
    };
    const Gesture gestures[] = {
        {"RightButton", at("rclick", 2, 2), "n"},
        {"LongPress", box_middle, "n"},
        {"ClickOutside", corner_click(m), "n"},
        {"ClickOnTheBox", box_click(m), b.yes_no ? "" : "Enter"},
    };
    for (const Gesture& g : gestures) {
      SCOPED_TRACE(std::string(b.name) + " " + g.name);
      TempFolder by_press, by_keys;
      for (const TempFolder* f : {&by_press, &by_keys}) game_files::write_file(f->path() / "G.GAM", b.file);
      const std::string to_box = b.before + " " + opens;
      const RunResult p = run_md(by_press.path(), {m.name}, to_box + " " + g.press + " shot:s.png");
      const RunResult k = run_md(by_keys.path(), {m.name}, to_box + " " + g.keys + " shot:s.png");
      EXPECT_EQ(p.code, k.code) << p.err;
      EXPECT_TRUE(slurp(by_press.path() / "s.png") == slurp(by_keys.path() / "s.png")) << "the screens differ";
      // The keys reached the box: the key decides what follows.
      EXPECT_EQ(k.code, g.keys == "Enter" && opens == "q" ? 0 : 3) << k.err;
    }
  }
}

// Right clicks in the main menu: Esc, then No to "Quit to DOS ?", again and
// again; the game is never lost by them.
TEST_P(PointerQuestions, RightClicksNeverQuit) {
  const Mode& m = GetParam();
  TempFolder t;
  std::string clicks, keys_for_them;
  for (int i = 0; i < 7; ++i) {
    add(clicks, {row_press(m, 15, "rclick"), at("rclick", m.column_x(4), m.row_y(4))});
    keys_for_them += " Esc n";
  }
  const RunResult r = run_md(t.path(), {m.name}, "n 2 0 2 8 F10 t" + clicks + " shot:s.png");
  EXPECT_EQ(r.code, 3) << r.err;
  TempFolder keys;
  ASSERT_EQ(run_md(keys.path(), {m.name}, "n 2 0 2 8 F10 t" + keys_for_them + " shot:s.png").code, 3);
  EXPECT_TRUE(slurp(t.path() / "s.png") == slurp(keys.path() / "s.png"));
}

INSTANTIATE_TEST_SUITE_P(Modes, PointerQuestions, ::testing::Values(CGALO, VGA),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a click while the computer thinks -----------------------------------

// CHO (the computer) moves first; a press that falls due while it thinks
// and slides its piece is aimed at a screen that has gone by the person's
// turn, and is dropped: the person's turn sees only the keys.
TEST(PointerWhileTheComputerThinks, IsDropped) {
  const Mode& m = VGA;
  TempFolder with, without;
  // "n": New Game; the press falls due 5 ms into the computer's turn.
  const std::string rest = " 2 0 2 8 F10 t s " + typed("game") + " Enter q Enter";
  const RunResult w = run_md(with.path(), {m.name}, "n sleep:5 " + point_click(m, 1, 9) + rest);
  const RunResult o = run_md(without.path(), {m.name}, "n" + rest);
  ASSERT_EQ(o.code, 0) << o.err;
  ASSERT_EQ(w.code, 0) << w.err;
  EXPECT_EQ(slurp(with.path() / "game.gam"), slurp(without.path() / "game.gam"));
}

// --- bad press tokens ----------------------------------------------------

TEST(PointerTokens, OutsideTheModeOrNotNumbersEndTheScript) {
  struct Case {
    const char* mode;
    const char* token;
  };
  const Case cases[] = {
      {"cgalo", "click:320,10"}, {"cgalo", "rclick:10,200"}, {"vga", "click:640,0"},  {"vga", "wheelup:0,480"},
      {"vga", "click:99999,1"},  {"vga", "click:a,b"},       {"vga", "click:-1,5"},   {"vga", "click:5"},
      {"vga", "click:5,"},       {"vga", "click:,5"},        {"vga", "rclick:1,2,3"}, {"vga", "click:1.5,2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    TempFolder t;
    const RunResult r = run_md(t.path(), {c.mode}, std::string("Down ") + c.token + " Enter");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("line 1: unknown token \"" + std::string(c.token) + "\""), std::string::npos) << r.err;
  }
  // The last pixel of each mode is a press like any other.
  for (const Mode& m : {CGALO, VGA}) {
    TempFolder t;
    EXPECT_EQ(run_md(t.path(), {m.name}, at("click", m.width - 1, m.height - 1)).code, 3);
  }
}

}  // namespace
