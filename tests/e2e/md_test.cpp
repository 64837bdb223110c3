// The real md binary through the headless backend: command line, start-up
// failures, the first screen in every adapter mode and the quit question.
#include "e2e_support.h"

namespace {
// A script in folder that runs md after the given shell lines; for
// run_md's program.
std::string wrapped_md(const fs::path& folder, const std::string& lines) {
  const fs::path script = folder / "wrapped.sh";
  std::ofstream(script) << "#!/bin/sh\n" << lines << "\nexec " << quoted(BIN + "/md") << " \"$@\"\n";
  fs::permissions(script, fs::perms::owner_all);
  return script.string();
}
}  // namespace

TEST(CommandLine, QuestionMarkPrintsTheUsageLine) {
  for (const char* arg : {"?", "/?", "VGA?"}) {
    SCOPED_TRACE(arg);
    TempFolder t;
    const RunResult r = run_md(t.path(), {arg}, "q y");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, USAGE);
    EXPECT_FALSE(fs::exists(t.path() / "final.png")) << "no graphics were started";
  }
}

TEST(CommandLine, UnknownAdapterIsRefusedAsTyped) {
  for (const char* arg : {"ega64", "EGA64", "Vga2", ""}) {
    SCOPED_TRACE(arg);
    TempFolder t;
    const RunResult r = run_md(t.path(), {arg}, "q y");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, std::string("Maru-do can't run in the [") + arg + "] graphic driver.\n");
  }
}

// With the window backend, the command line is settled before SDL starts:
// with a video driver that cannot work, a refused name and the usage line
// still come out as in text mode, and only a run that gets to show a
// screen reports the window.
TEST(CommandLine, TheNameIsCheckedBeforeTheWindowOpens) {
  struct Case {
    const char* arg;
    int code;
    std::string out, err;
  };
  for (const Case& c : {Case{"EGA64", 1, "Maru-do can't run in the [EGA64] graphic driver.\n", ""},
                        Case{"?", 0, USAGE, ""}, Case{"VGA", 1, "", "md: can't open a window"}}) {
    SCOPED_TRACE(c.arg);
    TempFolder t;
    const std::string program = wrapped_md(
        t.path(), "unset MARU_VIDEO; export SDL_VIDEODRIVER=no-such-driver ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\"");
    const RunResult r = run_md(t.path(), {c.arg}, "q y", program);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
    if (c.err.empty())
      EXPECT_EQ(r.err, "");
    else
      EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
  }
}

// Without an argument the adapter is detected (VGA); only the first
// argument counts, even when the second holds a "?".
TEST(CommandLine, NoArgumentDetectsAndSecondArgumentIsIgnored) {
  struct Case {
    std::vector<std::string> args;
    int width, height;
  };
  for (const Case& c : {Case{{}, 640, 480}, Case{{"EGA", "?"}, 640, 350}, Case{{"cga", "VGA"}, 640, 200}}) {
    SCOPED_TRACE(c.args.empty() ? std::string("no argument") : c.args[0]);
    TempFolder t;
    const RunResult r = run_md(t.path(), c.args, "shot:first.png q y");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, BANNER);
    Picture pic;
    ASSERT_TRUE(read_png(t.path() / "first.png", pic));
    EXPECT_EQ(pic.width, c.width);
    EXPECT_EQ(pic.height, c.height);
  }
}

TEST(PictureFile, MissingFileIsReported) {
  TempFolder t;
  fs::copy_file(BIN + "/md", t.path() / "md");
  const RunResult r = run_md(t.path(), {"VGA"}, "q y", (t.path() / "md").string());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Can't find VGA.BIT file.\n");
}

// The current folder comes first, whatever the case of the name; a file
// whose images do not fit in it is refused.
TEST(PictureFile, TruncatedFileIsRefused) {
  TempFolder t;
  const std::string good = slurp(BIN + "/VGA.BIT");
  ASSERT_GT(good.size(), 1000u);
  for (size_t keep : {good.size() - 1, good.size() / 2, size_t{3}, size_t{0}}) {
    SCOPED_TRACE(keep);
    std::ofstream(t.path() / "vga.bit", std::ios::binary) << good.substr(0, keep);
    const RunResult r = run_md(t.path(), {"VGA"}, "q y");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "Can't read VGA.BIT file.");
  }
  // The whole file in the current folder works.
  std::ofstream(t.path() / "vga.bit", std::ios::binary) << good;
  EXPECT_EQ(run_md(t.path(), {"VGA"}, "q y").code, 0);
}

// Only the 22 images are read: a file of 3 GiB, mostly a hole after them,
// starts as the plain file does, within a gigabyte of address space (not
// under AddressSanitizer, which reserves far more).
TEST(PictureFile, HugeFileIsReadOnlyAsFarAsTheImages) {
  TempFolder t;
  fs::copy_file(BIN + "/VGA.BIT", t.path() / "VGA.BIT");
  const RunResult plain = run_md(t.path(), {"VGA"}, "shot:plain.png q y");
  ASSERT_EQ(plain.code, 0);
  fs::resize_file(t.path() / "VGA.BIT", uintmax_t{3} << 30);
  std::string program = BIN + "/md";
#if !defined(__SANITIZE_ADDRESS__)
  program = wrapped_md(t.path(), "ulimit -v 1048576");
#endif
  const RunResult huge = run_md(t.path(), {"VGA"}, "shot:huge.png q y", program);
  EXPECT_EQ(huge.code, 0) << huge.out << huge.err;
  EXPECT_EQ(huge.out, BANNER);
  EXPECT_EQ(slurp(t.path() / "huge.png"), slurp(t.path() / "plain.png"));
}

class FirstScreen : public ::testing::TestWithParam<Mode> {};

TEST_P(FirstScreen, DrawsBoardPiecesAndMenuAndQuits) {
  const Mode& m = GetParam();
  TempFolder t;
  // n goes back to the menu, which opens as it first did; then y quits.
  const RunResult r = run_md(t.path(), {m.name}, "shot:first.png q shot:box.png n shot:again.png q y");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, BANNER);
  EXPECT_EQ(r.err.find("key script ended"), std::string::npos);

  Picture first, box, again;
  ASSERT_TRUE(read_png(t.path() / "first.png", first));
  ASSERT_TRUE(read_png(t.path() / "box.png", box));
  ASSERT_TRUE(read_png(t.path() / "again.png", again));
  EXPECT_EQ(first.width, m.width);
  EXPECT_EQ(first.height, m.height);
  EXPECT_TRUE(again.rgb == first.rgb) << "after n the screen is the first screen again";

  // The board colour fills the open points between the lines.
  const int river_y = (m.row_y(4) + m.row_y(5)) / 2;
  const uint32_t board = first.at((m.column_x(0) + m.column_x(1)) / 2, river_y);
  EXPECT_NE(board, BLACK);
  if (m.sixteen_colours) {
    EXPECT_EQ(board, 0xAA5500u) << "brown";
  }
  for (int c : {2, 5, 7}) EXPECT_EQ(first.at((m.column_x(c) + m.column_x(c + 1)) / 2, river_y), board) << c;

  // A piece stands on every start point and none on an empty one.
  auto ink = [&](const Picture& p, int col, int row) {
    const int hx = m.square_width / 3, hy = m.square_height / 3;
    const int x = m.column_x(col), y = m.row_y(row);
    const int area = (2 * hx + 1) * (2 * hy + 1);
    return area - p.count(x - hx, y - hy, x + hx, y + hy, board);
  };
  const int empty = ink(first, 4, 4);
  for (auto [col, row] : {std::pair{4, 1}, {4, 8}, {0, 0}, {8, 9}, {1, 2}, {7, 7}, {0, 3}, {8, 6}, {3, 0}, {5, 9}})
    EXPECT_GT(ink(first, col, row), empty + 4) << col << "," << row;

  // The menu's text stands in the lower panel, and the upper panel has its title.
  // Text is drawn in the colour of the panel frames (white, or the highest
  // colour of a four-colour mode).
  const uint32_t text = first.at(m.panel_left(), 0);
  EXPECT_NE(text, BLACK);
  if (m.sixteen_colours) {
    EXPECT_EQ(text, WHITE);
  }
  const int left = m.panel_left() + 4, right = m.width - 5;
  const int bottom = m.board_bottom();
  EXPECT_GT(first.count(left, bottom * 12 / 24, right, bottom * 21 / 24, text), 40);
  EXPECT_GT(first.count(left, 1, right, bottom * 2 / 24, text), 40);

  // "Quit to DOS ?" stands over the middle of the board.
  const int cx = m.column_x(4);
  const int hy = m.square_height / 2;
  EXPECT_GT(box.count(cx - m.square_width, river_y - hy, cx + m.square_width, river_y + hy, BLACK),
            first.count(cx - m.square_width, river_y - hy, cx + m.square_width, river_y + hy, BLACK) + 20);
}

INSTANTIATE_TEST_SUITE_P(Adapters, FirstScreen, ::testing::ValuesIn(MODES),
                         [](const auto& info) { return std::string(info.param.name); });

// Only n (either case) goes back to the menu; an ended script then stops
// the run with code 3 at the menu.
TEST(QuitQuestion, OnlyNGoesBackToTheMenu) {
  struct Case {
    const char* keys;
    int code;
  };
  for (const Case& c : {Case{"q n", 3}, Case{"q N", 3}, Case{"Esc n q N", 3}, Case{"q Enter", 0}, Case{"q Esc", 0},
                        Case{"q y", 0}, Case{"q Space", 0}, Case{"q m", 0}, Case{"q n q N Esc x", 0}}) {
    SCOPED_TRACE(c.keys);
    TempFolder t;
    const RunResult r = run_md(t.path(), {"EGA"}, std::string("shot:first.png ") + c.keys);
    EXPECT_EQ(r.code, c.code);
    if (c.code == 3) {
      EXPECT_NE(r.err.find("key script ended"), std::string::npos);
      EXPECT_EQ(r.out, "");
      // Back at the menu, on "New Game", as at start-up.
      Picture first, final_screen;
      ASSERT_TRUE(read_png(t.path() / "first.png", first));
      ASSERT_TRUE(read_png(t.path() / "final.png", final_screen));
      EXPECT_TRUE(final_screen.rgb == first.rgb);
    } else {
      EXPECT_EQ(r.out, BANNER);
    }
  }
}

TEST(MainMenu, ReplayRefusedRightAfterStartUp) {
  TempFolder t;
  // The box takes the q after r; the next q asks to quit.
  const RunResult r = run_md(t.path(), {"VGA"}, "shot:menu.png r shot:box.png q shot:after.png q y");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, BANNER);
  Picture menu, box, after;
  ASSERT_TRUE(read_png(t.path() / "menu.png", menu));
  ASSERT_TRUE(read_png(t.path() / "box.png", box));
  ASSERT_TRUE(read_png(t.path() / "after.png", after));
  EXPECT_NE(box.rgb, menu.rgb) << "the box is shown";
  // The menu opens again on RePlay, so only the frame moved.
  EXPECT_NE(after.rgb, menu.rgb);
  const Mode& vga = MODES[9];
  EXPECT_EQ(after.count(0, 0, vga.panel_left() - 1, vga.height - 1, BLACK),
            menu.count(0, 0, vga.panel_left() - 1, vga.height - 1, BLACK));
}
