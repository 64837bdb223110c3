// The setup file, the Change Set screen, the board editor and the Miscellany
// options through the real md binary. What a command did to the start
// position and the options is read back from the MARU.INI that "Save Setup"
// writes, byte for byte; what the player sees from the PNG screens.
#include <array>
#include <map>

#include "e2e_support.h"

namespace {
using Options = std::array<uint8_t, 9>;

const std::string HEADER = "Maru-do V1.0 setup file.";
const Options DEFAULTS = {1, 1, 0, 1, 1, 0, 1, 3, 7};
// The defaults with the cursor where the first game puts it (CHO to move,
// its king on the upper half).
const Options DEFAULTS_IN_GAME = {1, 1, 0, 1, 1, 0, 1, 3, 2};
const Mode& EGA = MODES[5];

uint8_t& at(Cells& c, int col, int row) { return c[col * 10 + row]; }

Cells rotated(Cells c) {
  for (int col = 0; col < 9; ++col)
    for (int row = 0; row < 5; ++row) std::swap(at(c, col, row), at(c, col, 9 - row));
  return c;
}

Cells swapped(Cells c, int col, int row) {
  std::swap(at(c, col, row), at(c, col + 1, row));
  return c;
}

Cells cleared(Cells c) {
  for (uint8_t& v : c)
    if (v != 2 && v != 7 && v != 10 && v != 15) v = 0;
  return c;
}

std::string setup_bytes(const Cells& cells, const Options& options, const std::string& header = HEADER) {
  std::string s = header + '\x1A';
  for (uint8_t v : cells) s += static_cast<char>(v);
  for (uint8_t v : options) s += static_cast<char>(v);
  return s;
}

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

Picture shot(const TempFolder& t, const std::string& name) {
  Picture p;
  EXPECT_TRUE(read_png(t.path() / name, p)) << name;
  return p;
}

// The pixels of a rectangle, corners included.
std::vector<uint32_t> region(const Picture& p, int left, int top, int right, int bottom) {
  std::vector<uint32_t> v;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) v.push_back(p.at(x, y));
  return v;
}
std::vector<uint32_t> board_region(const Picture& p) { return region(p, 10, 0, EGA.panel_left() - 2, EGA.board_bottom()); }
std::vector<uint32_t> upper_panel(const Picture& p) {
  return region(p, EGA.panel_left(), 0, EGA.width - 1, EGA.board_bottom() * 10 / 24);
}
// The row labels left of the board and the column labels below it.
std::vector<uint32_t> labels(const Picture& p) {
  std::vector<uint32_t> v = region(p, 0, 0, 9, EGA.board_bottom());
  const std::vector<uint32_t> below = region(p, 0, EGA.board_bottom() + 1, EGA.panel_left() - 2, EGA.height - 1);
  v.insert(v.end(), below.begin(), below.end());
  return v;
}

// Runs md EGA in t with the script; expects a normal quit.
void run_ok(const TempFolder& t, const std::string& keys) {
  const RunResult r = run_md(t.path(), {"EGA"}, keys);
  EXPECT_EQ(r.code, 0) << keys << "\n" << r.err;
  EXPECT_EQ(r.out, BANNER) << keys;
}

std::string ini(const TempFolder& t) { return slurp(t.path() / "MARU.INI"); }

// The start position and options that "Save Setup" wrote after the script,
// which starts at the main menu and is followed by leaving to DOS.
std::string saved_after(const std::string& keys, const std::string& file = "") {
  TempFolder t;
  if (!file.empty()) write_file(t.path() / "MARU.INI", file);
  run_ok(t, keys + " q y");
  return ini(t);
}
}  // namespace

// ---------------------------------------------------------------- MARU.INI

TEST(SetupFile, MissingFileIsCreatedWithTheDefaults) {
  TempFolder t;
  run_ok(t, "q y");
  EXPECT_EQ(ini(t), setup_bytes(factory(), DEFAULTS));
  EXPECT_FALSE(fs::exists(t.path() / "MARU.$$$"));
}

// Any leading part of the header, also none, ends at 0x1A; bytes after the
// options are ignored. Save Setup writes back what was read.
TEST(SetupFile, ValidFilesAreRead) {
  Cells position = cleared(factory());
  at(position, 0, 4) = 14;
  at(position, 8, 5) = 1;
  const Options options = {0, 0, 2, 1, 0, 1, 0, 3, 2};
  std::string body = setup_bytes(position, options).substr(HEADER.size());
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {
      {"whole header", HEADER + body},
      {"only 0x1A", body},
      {"a leading part", "Maru-do" + body},
      {"the header and six zero bytes", HEADER + std::string(6, '\0') + body},
      {"bytes after the options", HEADER + body + "more bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(saved_after("h s q", c.file), setup_bytes(position, options));
  }
}

TEST(SetupFile, BadFilesAreRefusedAndLeftAsTheyAre) {
  const std::string good = setup_bytes(factory(), DEFAULTS);
  auto with_byte = [&](size_t offset, uint8_t value) {
    std::string s = good;
    s[offset] = static_cast<char>(value);
    return s;
  };
  std::string body = good.substr(HEADER.size());
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {
      {"empty", ""},
      {"one wrong letter", with_byte(5, 'D')},
      {"no 0x1A", HEADER},
      {"31 bytes before 0x1A", HEADER + std::string(7, '\0') + body},
      {"a non-zero byte in the reference's padding", HEADER + std::string(5, '\0') + "x" + body},
      {"cut inside the options", good.substr(0, 123)},
      {"cut inside the cells", good.substr(0, 60)},
      {"only a header", HEADER + "\x1A"},
      {"cell 8", with_byte(25 + 44, 8)},
      {"cell 16", with_byte(25, 16)},
      {"cell 255", with_byte(25 + 89, 255)},
      {"kibo_style 3", with_byte(115, 3)},
      {"cho_first 2", with_byte(118, 2)},
      {"cursor_col 9", with_byte(122, 9)},
      {"cursor_row 10", with_byte(123, 10)},
  };
  // The first screen with the defaults, for comparison.
  TempFolder reference;
  run_ok(reference, "shot:first.png q y");
  const Picture first = shot(reference, "first.png");

  std::vector<uint8_t> box_of_first_case;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder t;
    write_file(t.path() / "MARU.INI", c.file);
    // The box takes the x.
    run_ok(t, "shot:box.png x shot:menu.png q y");
    EXPECT_EQ(ini(t), c.file) << "the file is not touched";
    const Picture box = shot(t, "box.png"), menu = shot(t, "menu.png");
    EXPECT_TRUE(box.rgb != menu.rgb) << "a box is shown";
    EXPECT_TRUE(menu.rgb == first.rgb) << "the defaults stand";
    if (box_of_first_case.empty()) box_of_first_case = box.rgb;
    EXPECT_TRUE(box.rgb == box_of_first_case) << "the same message for every refusal";
    // Save Setup then writes the defaults.
    EXPECT_EQ(saved_after("x h s q", c.file), setup_bytes(factory(), DEFAULTS_IN_GAME));
  }
}

// slide, sound_off, view_path and the players take any byte; the computer
// plays a side whose field is not 1, and the panel says so.
TEST(SetupFile, FreeOptionsTakeAnyByte) {
  const Options odd = {2, 7, 2, 0, 200, 2, 255, 3, 7};
  const std::string file = setup_bytes(factory(), odd);
  const Options odd_in_game = {2, 7, 2, 0, 200, 2, 255, 3, 7};
  EXPECT_EQ(saved_after("h s q", file), setup_bytes(factory(), odd_in_game));

  TempFolder a, b;
  write_file(a.path() / "MARU.INI", file);
  write_file(b.path() / "MARU.INI", setup_bytes(factory(), {2, 7, 2, 0, 200, 0, 0, 3, 7}));
  run_ok(a, "shot:first.png q y");
  run_ok(b, "shot:first.png q y");
  EXPECT_TRUE(upper_panel(shot(a, "first.png")) == upper_panel(shot(b, "first.png")))
      << "2 and 255 show as COMPUTER";
}

TEST(SetupFile, SavingOptionsKeepsThePositionBytes) {
  Cells position = rotated(factory());
  at(position, 4, 4) = 5;
  const std::string file = setup_bytes(position, {0, 1, 0, 1, 1, 1, 1, 3, 7});
  const std::string saved = saved_after("h m s l q s q", file);
  ASSERT_EQ(saved.size(), 124u);
  EXPECT_EQ(saved.substr(0, 115), file.substr(0, 115));
  EXPECT_EQ(saved[116], 0) << "slide";
  EXPECT_EQ(saved[117], 1) << "sound_off";
}

// A write that fails leaves the old file (or the folder in its place) and no
// temporary file, and says "Can't save !".
TEST(SetupFile, FailedWritesKeepTheOldFile) {
  {
    SCOPED_TRACE("MARU.INI is a folder");
    TempFolder t;
    fs::create_directory(t.path() / "MARU.INI");
    run_ok(t, "shot:box.png x shot:menu.png q y");
    EXPECT_TRUE(fs::is_directory(t.path() / "MARU.INI"));
    EXPECT_FALSE(fs::exists(t.path() / "MARU.$$$"));
    EXPECT_TRUE(shot(t, "box.png").rgb != shot(t, "menu.png").rgb);
  }
  {
    SCOPED_TRACE("the temporary name is taken by a folder");
    TempFolder t;
    const std::string file = setup_bytes(rotated(factory()), DEFAULTS);
    write_file(t.path() / "MARU.INI", file);
    fs::create_directory(t.path() / "MARU.$$$");
    run_ok(t, "h PgDn Up shot:before.png Enter shot:box.png x shot:after.png q q y");
    EXPECT_EQ(ini(t), file);
    EXPECT_TRUE(shot(t, "box.png").rgb != shot(t, "after.png").rgb);
    EXPECT_TRUE(shot(t, "before.png").rgb == shot(t, "after.png").rgb) << "the screen comes back";
  }
  {
    // Whoever runs the program, the superuser too: the file's own bits count.
    SCOPED_TRACE("MARU.INI read-only");
    TempFolder t;
    const std::string file = setup_bytes(rotated(factory()), DEFAULTS);
    write_file(t.path() / "MARU.INI", file);
    fs::permissions(t.path() / "MARU.INI", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    run_ok(t, "h PgDn Up shot:before.png Enter shot:box.png x shot:after.png q q y");
    EXPECT_EQ(ini(t), file);
    EXPECT_FALSE(fs::exists(t.path() / "MARU.$$$"));
    EXPECT_TRUE(shot(t, "box.png").rgb != shot(t, "after.png").rgb);
    EXPECT_TRUE(shot(t, "before.png").rgb == shot(t, "after.png").rgb) << "the screen comes back";
  }
  {
    SCOPED_TRACE("case-blind: maru.ini is replaced, not joined by MARU.INI");
    TempFolder t;
    write_file(t.path() / "maru.ini", setup_bytes(rotated(factory()), DEFAULTS));
    run_ok(t, "h r s q q y");
    // The first game put the cursor on HAN's side of the rotated board.
    EXPECT_EQ(slurp(t.path() / "maru.ini"), setup_bytes(factory(), DEFAULTS));
    EXPECT_FALSE(fs::exists(t.path() / "MARU.INI"));
  }
}

// ---------------------------------------------------------------- Change Set

TEST(ChangeSet, CommandsAndTheStartPosition) {
  const Cells f = factory();
  const Cells four_swaps = swapped(swapped(swapped(swapped(f, 1, 0), 6, 0), 1, 9), 6, 9);
  struct Case {
    const char* keys;
    Cells want;
  };
  const Case cases[] = {
      {"h s q", f},
      {"h r s q", rotated(f)},  // both boards at once
      {"h r r s q", f},
      {"h r q h r s q", f},
      // Clear Board changes live_board only until the screen is left.
      {"h c s q", f},
      {"h c q h s q", cleared(f)},
      // Pozin Change starts from setup_board: the cleared pieces come back.
      {"h c p Esc q h s q", f},
      {"h p Home Esc q h s q", swapped(f, 1, 0)},
      {"h p Home Home Enter q h s q", f},
      {"h p Home PgUp End PgDn Esc q h s q", four_swaps},
      {"h p 7 9 1 3 Enter q h s q", four_swaps},
      {"h p x 5 Down Esc q h s q", f},
      {"h p PgDn Esc s q", f},  // Save before leaving writes the start position as it was
      // reTrieve Setup reads the file written at start-up.
      {"h c q h t s q", f},
      {"h r t s q", f},
      // Hot keys after the arrows; Enter on the framed item.
      {"h Down Down Enter s q", rotated(f)},
      {"h PgDn Up Up Up Up Enter q h s q", cleared(f)},
      {"h Esc h s q", f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string saved = saved_after(c.keys);
    ASSERT_EQ(saved.size(), 124u);
    EXPECT_EQ(saved.substr(25, 90), std::string(c.want.begin(), c.want.end()));
  }
}

TEST(ChangeSet, FactorySetupThenQuitLeavesTheFile) {
  const std::string file = setup_bytes(cleared(rotated(factory())), {0, 0, 1, 0, 0, 1, 0, 3, 7});
  TempFolder t, reference;
  write_file(t.path() / "MARU.INI", file);
  run_ok(t, "h f q shot:after.png q y");
  EXPECT_EQ(ini(t), file);
  run_ok(reference, "h q shot:after.png q y");
  EXPECT_TRUE(shot(t, "after.png").rgb == shot(reference, "after.png").rgb) << "factory position and options";
  // The defaults include the cursor.
  EXPECT_EQ(saved_after("h f q h s q", file), setup_bytes(factory(), DEFAULTS));
}

// A letter without a command runs nothing and frames "Miscellaneous".
TEST(ChangeSet, UnknownLetterFramesTheFirstItem) {
  TempFolder a, b, c, d;
  run_ok(a, "h Down Down x shot:s.png Enter shot:t.png q q q y");
  run_ok(b, "h shot:s.png m shot:t.png q q q y");
  EXPECT_TRUE(shot(a, "s.png").rgb == shot(b, "s.png").rgb);
  EXPECT_TRUE(shot(a, "t.png").rgb == shot(b, "t.png").rgb) << "Enter then opens the Miscellany screen";
  EXPECT_EQ(ini(a), setup_bytes(factory(), DEFAULTS)) << "nothing was saved or changed";
}

// In every mode: on the low-resolution ones the names' bars once reached
// past the squares redrawn on leaving and left a stroke beside each pair.
TEST(ChangeSet, PozinChangeShowsTheKeysAndClearsThemOnLeaving) {
  for (const Mode& m : MODES) {
    if (std::string(m.name) == "detect") continue;  // VGA again
    SCOPED_TRACE(m.name);
    auto board = [&m](const Picture& p) { return region(p, 0, 0, m.panel_left() - 2, m.board_bottom()); };
    TempFolder t;
    const RunResult r = run_md(t.path(), {m.name}, "h shot:menu.png p shot:keys.png Home shot:swap.png Esc shot:after.png q q y");
    ASSERT_EQ(r.code, 0) << r.err;
    const Picture menu = shot(t, "menu.png"), keys = shot(t, "keys.png"), swap = shot(t, "swap.png"),
                  after = shot(t, "after.png");
    EXPECT_TRUE(board(keys) != board(menu)) << "the key names stand over the board";
    EXPECT_TRUE(board(swap) != board(keys));
    // Back to the drawn board, with the pair swapped and no names or marks.
    TempFolder ref;
    write_file(ref.path() / "MARU.INI", setup_bytes(swapped(factory(), 1, 0), DEFAULTS));
    ASSERT_EQ(run_md(ref.path(), {m.name}, "h shot:menu.png q q y").code, 0);
    EXPECT_TRUE(board(after) == board(shot(ref, "menu.png")));
    // Every pair swapped and swapped back: the board as it was.
    TempFolder twice;
    ASSERT_EQ(run_md(twice.path(), {m.name}, "h shot:menu.png p 7 9 1 3 Home PgUp End PgDn Enter shot:after.png q q y").code, 0);
    EXPECT_TRUE(board(shot(twice, "after.png")) == board(shot(twice, "menu.png")));
  }
}

// ---------------------------------------------------------------- the board editor
// The cursor starts on (3, 2); CHO's king stands on (4, 1), its guards on
// (3, 0) and (5, 0).

TEST(BoardEditor, EditsReachTheStartPosition) {
  const Cells f = factory();
  auto edit = [&](std::initializer_list<std::pair<std::pair<int, int>, uint8_t>> changes) {
    Cells c = f;
    for (const auto& [square, code] : changes) at(c, square.first, square.second) = code;
    return c;
  };
  struct Case {
    const char* name;
    const char* keys;
    Cells want;
  };
  const Case cases[] = {
      {"Ins puts a CHO zol", "Ins", edit({{{3, 2}, 1}})},
      {"Ins replaces a piece", "Left Left Ins", edit({{{1, 2}, 1}})},
      {"Del removes a piece", "Up Up Del", edit({{{3, 0}, 0}})},
      {"Del and Ins leave a king", "Right Up Del Ins", f},
      {"a king is picked and dropped", "Right Up Enter Down Space", edit({{{4, 1}, 0}, {{4, 2}, 7}})},
      {"a piece replaces the one it is dropped on", "Up Up Enter Left Left Enter", edit({{{3, 0}, 0}, {{1, 0}, 2}})},
      {"dropped on its own square", "Up Up Enter Enter", f},
      {"nothing to pick on an empty square", "Enter Down Enter", f},
      // Refused on the king, still picked: Esc puts the cursor back on the
      // guard, which Del then removes.
      {"drop on a king refused", "Up Up Enter PgDn Enter Esc Del", edit({{{3, 0}, 0}})},
      {"drop on a king refused, then elsewhere", "Up Up Enter PgDn Enter Down Enter", edit({{{3, 0}, 0}, {{4, 2}, 2}})},
      {"Ins while picked drops the pick", "Up Up Enter Down Down Ins", edit({{{3, 2}, 1}})},
      {"Del while picked drops the pick", "Up Up Enter Down Down Left Left Del", edit({{{1, 2}, 0}})},
      {"palette entry 6 is a HAN zol", "F10 Down Down Down Down Down Down Enter Ins", edit({{{3, 2}, 9}})},
      {"palette entries 6 and 11", "F10 Down Down Down Down Down Down Enter Ins Right F10 Down Down Down Down Down Enter Ins",
       edit({{{3, 2}, 9}, {{4, 2}, 14}})},
      {"palette wraps upwards to entry 11", "F10 Up Enter Ins", edit({{{3, 2}, 14}})},
      {"palette left with Esc keeps the entry", "F10 Down Enter F10 Down Esc Ins", edit({{{3, 2}, 2}})},
      {"palette by Space", "F10 PgDn Space Ins", edit({{{3, 2}, 14}})},
      {"cursor wraps round", "Left Left Left Left Ins", edit({{{8, 2}, 1}})},
      {"n keeps the editor", "Esc n Ins", edit({{{3, 2}, 1}})},
      {"Esc cancels a pick without leaving", "Up Up Enter Esc Down Down Ins", edit({{{3, 2}, 1}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* leave : {"Esc y", "Esc Enter", "Esc Esc"}) {
      SCOPED_TRACE(leave);
      // Save Setup right after the editor: the editor put its board into setup_board.
      const std::string saved = saved_after(std::string("h e ") + c.keys + " " + leave + " s q");
      ASSERT_EQ(saved.size(), 124u);
      EXPECT_EQ(saved.substr(25, 90), std::string(c.want.begin(), c.want.end()));
      EXPECT_EQ(saved[116], 1) << "slide is back on";
    }
  }
}

TEST(BoardEditor, SlideIsHeldOffAndRestored) {
  // slide off before, off after; on before, on after (above).
  const std::string saved = saved_after("h m l q e Ins Esc y s q");
  ASSERT_EQ(saved.size(), 124u);
  EXPECT_EQ(saved[116], 0);
}

TEST(BoardEditor, ScreensOfTheEditor) {
  TempFolder t;
  run_ok(t, "h Down Down Down shot:menu.png Enter shot:editor.png F10 shot:palette.png Esc Up Up Enter "
            "shot:picked.png Esc shot:idle.png Esc shot:question.png n shot:again.png Esc y shot:after.png q q y");
  const Picture menu = shot(t, "menu.png"), editor = shot(t, "editor.png"), palette = shot(t, "palette.png"),
                picked = shot(t, "picked.png"), idle = shot(t, "idle.png"), question = shot(t, "question.png"),
                again = shot(t, "again.png"), after = shot(t, "after.png");
  EXPECT_TRUE(editor.rgb != menu.rgb);
  EXPECT_TRUE(palette.rgb != editor.rgb) << "the * gives way to the frame";
  EXPECT_TRUE(board_region(palette) == board_region(editor));
  EXPECT_TRUE(board_region(picked) != board_region(editor)) << "the picked piece is marked";
  EXPECT_TRUE(board_region(question) != board_region(editor));
  EXPECT_TRUE(board_region(idle) != board_region(picked)) << "the mark is gone";
  EXPECT_TRUE(again.rgb == idle.rgb) << "n: the box goes and nothing else changed";
  EXPECT_TRUE(after.rgb == menu.rgb) << "back to the Change Set menu, the cursor gone";
}

// ---------------------------------------------------------------- Miscellany

TEST(Miscellany, EachOptionAndItsByte) {
  struct Case {
    const char* keys;
    std::map<int, uint8_t> want;  // option index -> value
  };
  const Case cases[] = {
      {"s", {{2, 1}}},
      {"s s", {{2, 0}}},
      {"l", {{1, 0}}},
      {"Down Enter", {{1, 0}}},
      {"k", {{0, 2}}},
      {"k k", {{0, 0}}},
      {"k k k", {}},
      {"v", {{4, 0}}},
      {"f", {{3, 0}}},
      {"c", {{5, 1}}},
      {"c c", {}},
      {"h", {{6, 0}}},
      {"Down Down x Enter", {{2, 1}}},  // x frames Sound again
      {"PgDn Up Space", {{6, 0}}},
      {"s l k v f c h", {{0, 2}, {1, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 1}, {6, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    for (const char* leave : {"q", "Esc"}) {
      const std::string saved = saved_after(std::string("h m ") + c.keys + " " + leave + " s q");
      ASSERT_EQ(saved.size(), 124u);
      for (int i = 0; i < 7; ++i) {
        const auto found = c.want.find(i);
        EXPECT_EQ(static_cast<uint8_t>(saved[115 + i]), found == c.want.end() ? DEFAULTS[i] : found->second)
            << "option " << i;
      }
    }
  }
}

TEST(Miscellany, NumberingCycleRedrawsTheLabels) {
  TempFolder t;
  run_ok(t, "h m shot:0.png k shot:1.png k shot:2.png k shot:3.png q q q y");
  const Picture s0 = shot(t, "0.png"), s1 = shot(t, "1.png"), s2 = shot(t, "2.png"), s3 = shot(t, "3.png");
  EXPECT_TRUE(labels(s1) != labels(s0));
  EXPECT_TRUE(labels(s2) != labels(s1));
  EXPECT_TRUE(labels(s2) != labels(s0));
  EXPECT_TRUE(labels(s3) == labels(s0));
  EXPECT_TRUE(board_region(s3) == board_region(s0));
}

TEST(Miscellany, PlayersEchoInTheUpperPanel) {
  TempFolder t;
  run_ok(t, "h m shot:0.png c shot:1.png c shot:2.png h shot:3.png h shot:4.png q q q y");
  const Picture s0 = shot(t, "0.png"), s1 = shot(t, "1.png"), s2 = shot(t, "2.png"), s3 = shot(t, "3.png"),
                s4 = shot(t, "4.png");
  EXPECT_TRUE(upper_panel(s1) != upper_panel(s0));
  EXPECT_TRUE(upper_panel(s2) == upper_panel(s0));
  EXPECT_TRUE(upper_panel(s3) != upper_panel(s2));
  EXPECT_TRUE(upper_panel(s4) == upper_panel(s0));
  // After c and after h both players are persons (CHO) or computers (HAN):
  // the panels differ from each other and from the start.
  EXPECT_TRUE(upper_panel(s1) != upper_panel(s3));
}

// A sound_off of 2 shows as "Off" and the Sound item sets 0; a player field
// of 2 becomes 1 when its item is chosen.
TEST(Miscellany, ValuesReadOutsideTheToggles) {
  TempFolder two, one;
  write_file(two.path() / "MARU.INI", setup_bytes(factory(), {1, 1, 2, 1, 1, 2, 2, 3, 7}));
  write_file(one.path() / "MARU.INI", setup_bytes(factory(), {1, 1, 1, 1, 1, 0, 0, 3, 7}));
  run_ok(two, "h m shot:misc.png q q q y");
  run_ok(one, "h m shot:misc.png q q q y");
  EXPECT_TRUE(shot(two, "misc.png").rgb == shot(one, "misc.png").rgb);
  const std::string saved = saved_after("h m s c h q s q", setup_bytes(factory(), {1, 1, 2, 1, 1, 2, 2, 3, 7}));
  ASSERT_EQ(saved.size(), 124u);
  EXPECT_EQ(saved[117], 0);
  EXPECT_EQ(saved[120], 1);
  EXPECT_EQ(saved[121], 1);
}

// "First : " puts the start position back on the board.
TEST(Miscellany, FirstPutsTheStartPositionBack) {
  TempFolder t;
  run_ok(t, "h shot:before.png c shot:cleared.png m f q shot:after.png s q q y");
  EXPECT_TRUE(board_region(shot(t, "cleared.png")) != board_region(shot(t, "before.png")));
  EXPECT_TRUE(board_region(shot(t, "after.png")) == board_region(shot(t, "before.png")));
  Options want = DEFAULTS_IN_GAME;
  want[3] = 0;
  EXPECT_EQ(ini(t), setup_bytes(factory(), want));
}

// ---------------------------------------------------------------- games and the edited board
// Two persons (CHO made HUMAN in Miscellany); CHO's horse goes (1, 0) to
// (2, 2) by typing 1 1 2 3 in NEW numbering, HAN stops the game with t.
// The board editor, opened and left at once, then copies live_board into
// setup_board, so Save Setup shows what the board held.

namespace {
const std::string TWO_PERSONS = "h m c q q ";
const std::string ONE_MOVE_THEN_STOP = "n 1 1 2 3 t ";
const std::string PROBE_LIVE_BOARD = "h e Esc y s q";

Cells after_first_move() {
  Cells c = factory();
  at(c, 2, 2) = at(c, 1, 0);
  at(c, 1, 0) = 0;
  return c;
}
}  // namespace

// Leaving Change Set copies the board into the start position only when a
// command replaced the game's board; Continue resumes the game while the
// board still holds it, else it starts a new one from the start position.
TEST(ChangeSetAndGames, BoardHoldsGame) {
  const Cells f = factory(), moved = after_first_move();
  Cells moved_both = moved;  // after HAN's horse (1, 9) to (2, 7), typed 2 0 2 8
  at(moved_both, 2, 7) = at(moved_both, 1, 9);
  at(moved_both, 1, 9) = 0;
  struct Case {
    const char* name;
    std::string keys;  // after the stopped game
    Cells want;
  };
  const Case cases[] = {
      {"Save Setup keeps the start position", "h s q", f},
      {"leaving without a command keeps the start position", "h q h s q", f},
      {"New Game after that starts from the factory position", "h q n t " + PROBE_LIVE_BOARD, f},
      {"Continue resumes the game", "c 2 0 2 8 t " + PROBE_LIVE_BOARD, moved_both},
      {"Continue resumes after Change Set without a command", "h q c 2 0 2 8 t " + PROBE_LIVE_BOARD, moved_both},
      {"Continue resumes after Miscellany without First", "h m s s q q c 2 0 2 8 t " + PROBE_LIVE_BOARD,
       moved_both},
      {"First twice puts the start position back", "h m f f q q h s q", f},
      {"... and Continue then starts a new game", "h m f f q q c t " + PROBE_LIVE_BOARD, f},
      {"Rotate Board takes the game's board", "h r q h s q", rotated(moved)},
      {"Clear Board takes the game's board", "h c q h s q", cleared(moved)},
      // Both bring back CHO's computer player: m c makes it a person again.
      {"Factoty Setup", "h f m c q q c t " + PROBE_LIVE_BOARD, f},
      {"reTrieve Setup", "h t m c q q c t " + PROBE_LIVE_BOARD, f},
      {"the editor takes the game's board", "h e Esc y q h s q", moved},
      // CHO moves first again: its zol (0, 3) to (0, 4), typed 0 4 0 5.
      {"... and Continue then starts a new game from it", "h e Esc y q c 0 4 0 5 t " + PROBE_LIVE_BOARD,
       [&] {
         Cells c = moved;
         at(c, 0, 4) = at(c, 0, 3);
         at(c, 0, 3) = 0;
         return c;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string saved = saved_after(TWO_PERSONS + ONE_MOVE_THEN_STOP + c.keys);
    ASSERT_EQ(saved.size(), 124u);
    EXPECT_EQ(saved.substr(25, 90), std::string(c.want.begin(), c.want.end()));
  }
}

// The computer plays itself from positions built in the editor (slide and
// sound off); F10 and Esc stop it, or close the win box and answer "Go to
// Main ?" with y.
TEST(ChangeSetAndGames, ComputerPlaysEditedPositions) {
  const std::string computers = "h m h l s q ";
  const std::string stop = " q n sleep:3000 F10 Esc y shot:end.png q y";
  struct Case {
    const char* name;
    std::string edit;  // Change Set keys
  };
  const Case cases[] = {
      {"kings facing each other", "c e Up Up Del Right Right Del Up Del Left Left Del Esc y"},
      {"a king outside its palace", "e Right Up Enter Down Down Down Enter Esc y"},
      {"nine HAN chariots", "c e F10 PgDn Enter Down Down Ins Right Ins Right Ins Right Ins Right Ins Right Ins "
                            "Right Ins Right Ins Right Ins Esc y"},
      {"soldiers in their own palace", "e Up Up Ins Right Right Ins F10 Down Down Down Down Down Down Enter Down "
                                       "Down Down Ins Left Left Ins Esc y"},
      {"the board upside down", "r"},
      {"HAN first", "m f q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder t;
    run_ok(t, computers + c.edit + " shot:start.png" + stop);
    // A move or a pass was played and shown.
    EXPECT_TRUE(shot(t, "start.png").rgb != shot(t, "end.png").rgb);
  }
}

namespace {
// A game file of one move, CHO's zol (0, 3) to (1, 3), from the factory
// position.
std::string one_move_game() {
  const Cells start = factory();
  Cells end = start;
  at(end, 1, 3) = at(end, 0, 3);
  at(end, 0, 3) = 0;
  return std::string("Maru-do V1.0 game file.\r\n") + '\x1A' + std::string(start.begin(), start.end()) +
         std::string("\x02\x00", 2) + std::string("\x03\x13\x00", 3) + std::string(end.begin(), end.end());
}

std::vector<uint32_t> lower_panel(const Picture& p) {
  return region(p, EGA.panel_left(), EGA.board_bottom() * 11 / 24, EGA.width - 1, EGA.board_bottom());
}
}  // namespace

// After a loaded game RePlay replays it, also when Change Set was left
// without a command; once a command replaced the board it does nothing.
TEST(ChangeSetAndGames, ReplayOnlyWhileTheBoardHoldsTheGame) {
  TempFolder menu_on_replay;
  run_ok(menu_on_replay, "Down Down shot:menu.png q y");
  const std::vector<uint32_t> main_menu = lower_panel(shot(menu_on_replay, "menu.png"));
  struct Case {
    const char* between;  // after loading, before r
    bool replays;
  };
  for (const Case& c : {Case{"", true}, Case{"h q", true}, Case{"h s q", true}, Case{"h r q", false},
                        Case{"h c q", false}, Case{"h m f f q q", false}, Case{"h e Esc y q", false}}) {
    SCOPED_TRACE(c.between);
    TempFolder t;
    write_file(t.path() / "ONE.GAM", one_move_game());
    const RunResult r = run_md(t.path(), {"EGA"}, std::string("l Enter Enter ") + c.between + " r shot:after.png");
    EXPECT_EQ(r.code, 3) << "the script ends where r led";
    EXPECT_EQ(lower_panel(shot(t, "after.png")) != main_menu, c.replays);
  }
}
