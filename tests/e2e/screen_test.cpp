// The screens that wait for one key from the console (the capture view, the
// load browser's "File not find.") closed with a key that has no character,
// an arrow: nothing of that key is left for the screens after them.
#include "game_files.h"

namespace {
using namespace game_files;

// The 40 moves of two zols stepping aside and back, from the factory position.
std::string zol_game() {
  std::vector<Move> moves;
  for (int i = 0; i < 40; ++i) {
    const int pair = i / 2 % 2, row = i % 2 == 0 ? 3 : 6;
    moves.push_back({pair, row, 1 - pair, row, 0});
  }
  return game_file(factory(), moves);
}
}  // namespace

// The capture view opened after an arrow closed a console wait shows its
// black window, and waits for its own key.
TEST(ConsoleWait, AnArrowLeavesNothingForTheNextView) {
  struct Case {
    const char* name;
    std::string keys;  // up to the capture view in HAN's first turn
  };
  const Case cases[] = {
      {"the capture view closed by an arrow, opened again", "n c Right c"},
      {"File not find. closed by an arrow", "l Enter Right n c"},
  };
  const Mode& vga = MODES[0];
  // Inside the window, off every board line: plain board colour without it.
  const int x = (vga.column_x(3) + vga.column_x(4)) / 2, y = (vga.row_y(4) + vga.row_y(5)) / 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder t;
    const RunResult r = run_md(t.path(), {"VGA"}, c.keys + " shot:view.png x shot:after.png t q y");
    EXPECT_EQ(r.code, 0) << r.err;
    Picture view, after;
    ASSERT_TRUE(read_png(t.path() / "view.png", view));
    ASSERT_TRUE(read_png(t.path() / "after.png", after));
    EXPECT_EQ(view.at(x, y), BLACK) << "the capture window is shown";
    EXPECT_NE(after.at(x, y), BLACK) << "and closed by the next key";
  }
}

// An arrow that closed the capture view in a replay once left its second
// half waiting where no read could take it: Auto then never ended.
TEST(ConsoleWait, ReplayAutoRunsAfterTheCaptureViewClosedByAnArrow) {
  TempFolder t;
  std::ofstream(t.path() / "g40.gam", std::ios::binary) << zol_game();
  // The program is stopped after 60 s should it hang.
  const RunResult r = run_md(t.path(), {"VGA"}, "l Enter Enter r n n c Right d 0 Enter a t y s o u t Enter q y",
                             BIN + "/md", "timeout 60");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(slurp(t.path() / "out.gam"), zol_game()) << "Auto ran to the end";
}
