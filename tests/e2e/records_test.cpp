// Game files, the load browser and printing through the real md: files
// written checked byte by byte, files loaded through the mask and the pages,
// damaged files refused with nothing changed, and every print form compared
// with texts built from the piece-label table and the diagram templates.
#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "game_files.h"

namespace {
using namespace game_files;

// A short game: zols step out, a capture, a pass, a check mark.
const std::vector<Move> SHORT_GAME = {
    {0, 3, 0, 4, 0}, {0, 6, 0, 5, 0}, {0, 4, 0, 5, 0}, {4, 8, 4, 8, 0}, {0, 0, 0, 4, 1},
};

std::string board_region(const Picture& p) {
  // The board lies left of the side panel (VGA).
  const Mode& vga = MODES[9];
  std::string s;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < vga.panel_left() - 2; ++x) s += static_cast<char>(p.at(x, y) & 0xFF);
  return s;
}

// The box over the middle of the board is up when the centre differs from the board shown before.
bool box_shown(const Picture& with, const Picture& without) {
  const Mode& vga = MODES[9];
  const int cx = vga.column_x(4), cy = (vga.row_y(4) + vga.row_y(5)) / 2;
  for (int y = cy - 5; y <= cy + 5; ++y)
    for (int x = cx - 40; x <= cx + 40; ++x)
      if (with.at(x, y) != without.at(x, y)) return true;
  return false;
}

Picture shot(const TempFolder& t, const char* name) {
  Picture p;
  EXPECT_TRUE(read_png(t.path() / name, p)) << name;
  return p;
}

// Files in the folder other than the run's own and the setup file that
// every start-up writes when it is missing.
std::vector<std::string> left_files(const TempFolder& t) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(t.path())) {
    const std::string n = e.path().filename().string();
    if (n != "keys.txt" && n != "MARU.INI" && n != "out.txt" && n != "err.txt" && n.find(".png") == std::string::npos)
      names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace

// ---- saving -------------------------------------------------------------

TEST(SaveGame, NamesExtensionsAndTheOverwriteQuestion) {
  const std::string empty_game = HEADER + cells_text(factory()) + std::string("\x01\x00", 2) + cells_text(factory());
  ASSERT_EQ(empty_game.size(), 208u);
  struct Case {
    const char* name;
    std::string existing;  // "" for none; its name is game1.gam
    std::string keys;
    std::vector<std::string> files;
    std::string file, bytes;  // the file to check and what it must hold
  };
  const Case cases[] = {
      {"default extension", "", "s " + typed("game1") + " Enter", {"game1.gam"}, "game1.gam", empty_game},
      {"own extension kept", "", "s " + typed("game1.sav") + " Enter", {"game1.sav"}, "game1.sav", empty_game},
      {"upper case typed", "", "s " + typed("GAME2") + " Enter", {"game2.gam"}, "game2.gam", empty_game},
      {"Esc writes nothing", "", "s " + typed("game1") + " Esc", {}, "", ""},
      {"Enter alone writes nothing", "", "s Enter", {}, "", ""},
      {"overwrite: asked again, then n", "old", "s " + typed("game1") + " Enter x Enter n", {"game1.gam"},
       "game1.gam", "old"},
      {"overwrite: asked again, then Y", "old", "s " + typed("game1") + " Enter x Y", {"game1.gam"}, "game1.gam",
       empty_game},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder t;
    if (!c.existing.empty()) write_file(t.path() / "game1.gam", c.existing);
    const RunResult r = run_md(t.path(), {"VGA"}, c.keys + " q y");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(left_files(t), c.files);
    if (!c.file.empty()) {
      EXPECT_EQ(slurp(t.path() / c.file), c.bytes);
    }
  }
}

// The name is found whatever its case on disk; a missing folder or a folder
// of that name cannot be written and says so; nothing is left half-written.
TEST(SaveGame, ExistingCaseFoldersAndFailures) {
  const std::string empty_game = HEADER + cells_text(factory()) + std::string("\x01\x00", 2) + cells_text(factory());
  {
    TempFolder t;
    write_file(t.path() / "GAME1.GAM", "old");
    EXPECT_EQ(run_md(t.path(), {"VGA"}, "s " + typed("game1") + " Enter y q y").code, 0);
    EXPECT_EQ(left_files(t), std::vector<std::string>{"GAME1.GAM"});
    EXPECT_EQ(slurp(t.path() / "GAME1.GAM"), empty_game);
  }
  {
    TempFolder t;
    fs::create_directory(t.path() / "Sub");
    EXPECT_EQ(run_md(t.path(), {"VGA"}, "s " + typed("c:sub\\game1") + " Enter q y").code, 0);
    EXPECT_EQ(slurp(t.path() / "Sub" / "game1.gam"), empty_game);
  }
  // Device names, as Print refuses them, and names without a file part
  // (which would make a hidden ".gam" that Load never lists) are refused too.
  {
    // Whoever runs the program, the superuser too: the file's own bits count.
    SCOPED_TRACE("read-only game file");
    TempFolder t;
    write_file(t.path() / "old.gam", "old");
    fs::permissions(t.path() / "old.gam", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const RunResult r =
        run_md(t.path(), {"VGA"}, "shot:menu.png s " + typed("old") + " Enter y shot:box.png Enter q y");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(box_shown(shot(t, "box.png"), shot(t, "menu.png"))) << "Can't open file !";
    EXPECT_EQ(slurp(t.path() / "old.gam"), "old");
    EXPECT_EQ(left_files(t), std::vector<std::string>{"old.gam"});
  }
  for (const char* name : {"nodir\\game1", "taken", "pipe", "con", "nul.gam", "lpt1", "clock$", "sub\\", "sub/", ".",
                           "..", ".gam"}) {
    SCOPED_TRACE(name);
    TempFolder t;
    fs::create_directory(t.path() / "taken.gam");
    fs::create_directory(t.path() / "sub");
    ASSERT_EQ(mkfifo((t.path() / "pipe.gam").c_str(), 0600), 0);
    const RunResult r =
        run_md(t.path(), {"VGA"}, "shot:menu.png s " + typed(name) + " Enter shot:box.png Enter shot:after.png q y");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(box_shown(shot(t, "box.png"), shot(t, "menu.png"))) << "Can't open file !";
    EXPECT_EQ(left_files(t), (std::vector<std::string>{"pipe.gam", "sub", "taken.gam"}));
    EXPECT_TRUE(fs::is_directory(t.path() / "taken.gam"));
    EXPECT_TRUE(fs::is_empty(t.path() / "sub"));
  }
}

// Characters DOS refuses in names, in the name, the extension or a folder:
// Save Game says "Can't open file !" and Print to a file "Invalid direction
// !", as for the other names that cannot be a file, and nothing is written.
TEST(SaveGame, NamesWithCharactersDosRefuses) {
  const char* names[] = {"a*b", "a?b", "a<b", "a>b", "a|b", "a\"b", "game1.g*m", "s?b\\game1"};
  for (const char* name : names) {
    for (const char* keys : {"s ", "p d b "}) {
      SCOPED_TRACE(std::string(keys) + name);
      TempFolder t;
      fs::create_directory(t.path() / "s?b");
      const RunResult r =
          run_md(t.path(), {"VGA"}, "shot:menu.png " + std::string(keys) + typed(name) + " Enter shot:box.png Enter q y");
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_TRUE(box_shown(shot(t, "box.png"), shot(t, "menu.png")));
      EXPECT_EQ(left_files(t), std::vector<std::string>{"s?b"});
      EXPECT_TRUE(fs::is_empty(t.path() / "s?b"));
    }
  }
}

// A game of 41 moves played by two persons through the keyboard, a capture
// and a pass among them: N = 42 and 331 bytes, the moves as played.
TEST(SaveGame, FortyOneMovesPlayedThroughTheKeyboard) {
  const std::vector<Move> game = played_game();
  ASSERT_EQ(game.size(), 41u);
  TempFolder t;
  const RunResult r =
      run_md(t.path(), {"VGA"}, TWO_PERSONS + " n " + move_keys(game) + " t s " + typed("g41") + " Enter q y");
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string saved = slurp(t.path() / "g41.gam");
  ASSERT_EQ(saved.size(), 331u);
  EXPECT_EQ(saved.substr(116, 2), std::string("\x2A\x00", 2));
  EXPECT_EQ(saved, game_file(factory(), game));
}

// ---- loading ------------------------------------------------------------

// A loaded game stands at its start: saving at once writes the start twice
// and N = 1; Final Board in replay shows the closing position; bytes after
// the closing position and a header cut short are accepted.
// A record of 32,766 moves (the kings step in their palaces) replayed to its
// end: Continue stops there with "Not enough memory !" and back to the main
// menu, again on a second Continue, and the game is still whole: Save writes
// the loaded file again byte for byte, and the program quits normally.
TEST(LoadGame, TheRecordsEndStopsTheGameAndKeepsIt) {
  const Move cycle[4] = {{4, 1, 4, 0, 0}, {4, 8, 4, 9, 0}, {4, 0, 4, 1, 0}, {4, 9, 4, 8, 0}};
  std::vector<Move> moves;
  for (int i = 0; i < 32766; ++i) moves.push_back(cycle[i % 4]);
  const std::string file = game_file(factory(), moves);
  TempFolder t;
  write_file(t.path() / "long.gam", file);
  const RunResult r = run_md(t.path(), {"VGA"},
                             "l Enter Enter r a t y shot:menu.png c shot:box1.png Enter shot:back.png c "
                             "shot:box2.png Enter s " + typed("out") + " Enter q y");
  EXPECT_EQ(r.code, 0) << r.err;
  const Picture menu = shot(t, "menu.png"), box1 = shot(t, "box1.png"), box2 = shot(t, "box2.png");
  EXPECT_TRUE(box_shown(box1, menu));
  EXPECT_TRUE(box1.rgb == box2.rgb) << "the same box at the second Continue";
  EXPECT_EQ(board_region(shot(t, "back.png")), board_region(menu)) << "the board as it was";
  EXPECT_EQ(slurp(t.path() / "out.gam"), file);
}

TEST(LoadGame, StartOnTheBoardClosingInReplay) {
  Cells closing = factory();
  const std::string g1 = game_file(factory(), SHORT_GAME);
  move_bytes(closing, SHORT_GAME);
  for (const std::string& file : {g1, g1 + "trailing bytes", std::string("Maru\x1A") + g1.substr(26)}) {
    TempFolder t;
    write_file(t.path() / "g1.gam", file);
    // The closing position as a start, to compare the boards shown.
    write_file(t.path() / "g2.gam", game_file(closing, {}));
    const RunResult r =
        run_md(t.path(), {"VGA"},
               "l Enter Enter shot:loaded.png s " + typed("out") + " Enter r shot:replay.png f shot:final.png Enter "
               "p shot:prime.png Enter Esc y l Enter Down Enter shot:g2.png q y");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(t.path() / "out.gam"),
              HEADER + cells_text(factory()) + std::string("\x01\x00", 2) + cells_text(factory()));
    const Picture loaded = shot(t, "loaded.png"), final_board = shot(t, "final.png"), g2 = shot(t, "g2.png");
    EXPECT_NE(board_region(loaded), board_region(g2));
    EXPECT_EQ(board_region(final_board), board_region(g2));
    EXPECT_EQ(board_region(shot(t, "prime.png")), board_region(loaded));
  }
}

// Every kind of damage is refused with "Invalid game file.", and a file that
// is listed but cannot be read with "Read Error !"; the game in memory stays
// as it was: the screen, replay's final position and a save afterwards are
// those of a run that never tried the bad file.
TEST(LoadGame, DamagedOrUnreadableFilesChangeNothing) {
  const std::string good = game_file(factory(), SHORT_GAME);
  const size_t start = 26, n_at = start + 90, moves_at = n_at + 2;
  Cells two_han_kings = factory();
  two_han_kings[4 * 10 + 7] = 15;
  auto with = [&](size_t at, char value) {
    std::string b = good;
    b[at] = value;
    return b;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"header differs", with(3, 'X')},
      {"byte 25 neither 0x1A nor 0", with(25, 'x')},
      {"file shorter than the header", good.substr(0, 20)},
      {"ends before its moves", good.substr(0, moves_at + 7)},
      {"ends before its closing position", good.substr(0, good.size() - 1)},
      {"cell is no piece code", with(start + 44, 8)},
      {"square off the board", with(moves_at + 3, '\x0A')},
      {"check mark 2", with(moves_at + 2, '\x21')},
      {"captured code no piece", with(moves_at + 8, '\x18')},
      // Files that hold only valid bytes but are no game by the rules.
      {"captured piece not the one on the target", with(moves_at + 8, '\x0A')},
      {"closing position not the one the moves reach", with(good.size() - 1, '\x0D')},
      {"a piece that cannot make its move", game_file(factory(), {{0, 3, 0, 4, 0}, {0, 6, 0, 5, 0}, {0, 0, 0, 8, 0}})},
      {"the same side twice", game_file(factory(), {{0, 3, 0, 4, 0}, {0, 4, 0, 5, 0}})},
      {"a move from an empty square", game_file(factory(), {{0, 4, 0, 5, 0}})},
      {"a pass that captures", with(moves_at + 11, '\x01')},
      {"a pass on a square that is no king's", game_file(factory(), {{0, 3, 0, 4, 0}, {3, 8, 3, 8, 0}})},
      {"a start with two HAN kings", game_file(two_han_kings, {})},
  };
  const std::string observe = "shot:menu.png r shot:replay.png f shot:final.png Enter Esc y s " + typed("out") +
                              " Enter q y";
  std::vector<Picture> reference;
  std::string reference_save;
  {
    TempFolder t;
    write_file(t.path() / "a.gam", game_file(factory(), SHORT_GAME));
    ASSERT_EQ(run_md(t.path(), {"VGA"}, "l Enter Enter " + observe).code, 0);
    for (const char* n : {"menu.png", "replay.png", "final.png"}) reference.push_back(shot(t, n));
    reference_save = slurp(t.path() / "out.gam");
  }
  // Loads a.gam, then tries bad.gam as make_bad left it; the box shown for it.
  auto try_bad = [&](const std::function<void(const fs::path&)>& make_bad) {
    TempFolder t;
    write_file(t.path() / "a.gam", game_file(factory(), SHORT_GAME));
    make_bad(t.path() / "bad.gam");
    const RunResult r = run_md(t.path(), {"VGA"},
                               "l Enter Enter shot:before.png l " + typed("bad") +
                                   " Enter Enter shot:box.png Enter " + observe);
    EXPECT_EQ(r.code, 0) << r.err;
    const Picture box = shot(t, "box.png");
    EXPECT_TRUE(box_shown(box, shot(t, "before.png")));
    const char* names[] = {"menu.png", "replay.png", "final.png"};
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(shot(t, names[i]).rgb == reference[i].rgb) << names[i];
    EXPECT_EQ(slurp(t.path() / "out.gam"), reference_save);
    return box;
  };
  Picture invalid_box;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    invalid_box = try_bad([&](const fs::path& p) { write_file(p, c.bytes); });
  }
  // The file is listed (an ordinary file by its name) but opening or reading
  // it fails. Permissions do not stop root, so that case needs another user.
  struct Unreadable {
    const char* name;
    bool needs_user;
    std::function<void(const fs::path&)> make;
  };
  const Unreadable unreadable[] = {
      {"no permission to read", true,
       [&](const fs::path& p) {
         write_file(p, good);
         fs::permissions(p, fs::perms::none);
       }},
      {"reading fails (a file whose every read is an I/O error)", false,
       [](const fs::path& p) { fs::create_symlink("/proc/self/mem", p); }},
  };
  for (const Unreadable& u : unreadable) {
    SCOPED_TRACE(u.name);
    if (u.needs_user && geteuid() == 0) continue;
    EXPECT_FALSE(try_bad(u.make).rgb == invalid_box.rgb) << "Read Error ! is not Invalid game file.";
  }
}

// ---- the browser -------------------------------------------------------

namespace {
// 25 files g01..g25 whose start positions differ (file i lacks the i-th piece).
void write_numbered_games(const TempFolder& t, int count) {
  const Cells f = factory();
  std::vector<int> pieces;
  for (int i = 0; i < 90; ++i)
    if (f[i]) pieces.push_back(i);
  for (int i = 1; i <= count; ++i) {
    Cells b = f;
    b[pieces[i - 1]] = 0;
    char name[16];
    std::snprintf(name, sizeof name, "g%02d.gam", i);
    write_file(t.path() / name, game_file(b, {}));
  }
}

// Which numbered file out.gam was saved from (0: none of them).
int saved_from(const TempFolder& t) {
  const std::string saved = slurp(t.path() / "out.gam");
  for (int i = 1; i <= 25; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "g%02d.gam", i);
    if (saved == slurp(t.path() / name)) return i;
  }
  return 0;
}
}  // namespace

TEST(LoadBrowser, PagesOfTenOverlappingByOne) {
  struct Case {
    const char* name;
    std::string keys;  // after l and the mask
    int file;
  };
  const Case cases[] = {
      {"first name", "Enter", 1},
      {"last name of page 1", "PgDn Up Enter", 10},
      {"Next page starts at 10", "PgDn Enter PgUp Down Enter", 10},
      {"third page starts at 19", "PgDn Enter Enter PgUp Down Enter", 19},
      {"third page ends at 25", "PgDn Enter Enter Up Enter", 25},
      {"End of file shows the same page", "PgDn Enter Enter Enter PgUp Down Enter", 19},
      {"Before page from page 3 goes to 10", "PgDn Enter Enter PgUp Enter Down Enter", 10},
      {"Before page on page 1 stays", "PgUp Enter Down Enter", 1},
      {"a letter acts as the top line", "PgDn Enter x Down Enter", 1},
      {"Down past the bottom wraps to the top line", "PgDn Down Enter Down Enter", 1},
      {"Esc loads nothing", "Esc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder t;
    write_numbered_games(t, 25);
    const RunResult r = run_md(t.path(), {"VGA"}, "l Enter " + c.keys + " s " + typed("out") + " Enter q y");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(saved_from(t), c.file);
  }
}

// The next Load Game opens on the file loaded last when the mask stays the
// same (in any case); another mask opens on the first file; a refused file
// leaves the remembered place alone.
TEST(LoadBrowser, OpensOnTheFileLoadedLast) {
  struct Case {
    const char* name;
    std::string second;  // the second Load Game, from its mask on
    int file;
  };
  const Case cases[] = {
      {"same mask", "Enter Enter", 12},
      {"same mask typed in lower case", typed("*.gam") + " Enter Enter", 12},
      {"Esc at the mask keeps it", "Esc Enter", 12},
      {"another mask", typed("g*") + " Enter Enter", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder t;
    write_numbered_games(t, 25);
    const RunResult r = run_md(t.path(), {"VGA"},
                               "l Enter PgDn Enter PgUp Down Down Down Enter l " + c.second + " s " + typed("out") +
                                   " Enter q y");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(saved_from(t), c.file);
  }
  TempFolder t;
  write_numbered_games(t, 3);
  write_file(t.path() / "g02.gam", "no game");
  // Load file 3; file 2 refused (its box takes a key); the list opens on file 3 again.
  const RunResult r = run_md(t.path(), {"VGA"},
                             "l Enter Down Down Enter l Enter PgUp Enter PgUp Down Down Enter Enter l Enter Enter s " +
                                 typed("out") + " Enter q y");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(saved_from(t), 3);
}

// Names match without regard to case and are listed in case-blind order;
// *.* lists every file; a drive letter names the current folder; a folder
// in the mask is searched and the chosen file read from it.
TEST(LoadBrowser, MasksCaseDrivesAndFolders) {
  const Cells f = factory();
  Cells a = f, b = f, c = f;
  a[0] = 0;
  b[10] = 0;
  c[20] = 0;
  struct Case {
    const char* name;
    std::string keys;
    const Cells* loaded;  // null: nothing loaded
  };
  const Case cases[] = {
      {"case-blind order, first", "Enter Enter", &a},     // lower.gam
      {"case-blind order, second", "Enter Down Enter", &b},  // Mixed.Gam
      {"case-blind order, third", "Enter Down Down Enter", &c},  // UPPER.GAM
      {"drive letter only", typed("c:") + " Enter Down Enter", &b},
      {"folder with a drive", typed("C:SUB\\*.gam") + " Enter Enter", &c},
      {"folder with a slash", typed("sub/") + " Enter Enter", &c},
      // err.txt, the run's own, comes first
      {"a non-game file under *.*", typed("*.*") + " Enter Enter Enter", nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempFolder t;
    write_file(t.path() / "lower.gam", game_file(a, {}));
    write_file(t.path() / "Mixed.Gam", game_file(b, {}));
    write_file(t.path() / "UPPER.GAM", game_file(c, {}));
    write_file(t.path() / "other.txt", "text");
    fs::create_directory(t.path() / "sub");
    write_file(t.path() / "sub" / "only.gam", game_file(c, {}));
    const RunResult r = run_md(t.path(), {"VGA"}, "l " + k.keys + " s " + typed("out") + " Enter q y");
    EXPECT_EQ(r.code, 0) << r.err;
    const Cells& want = k.loaded ? *k.loaded : f;
    EXPECT_EQ(slurp(t.path() / "out.gam"), HEADER + cells_text(want) + std::string("\x01\x00", 2) + cells_text(want));
  }
}

// No matching file: the search path, "File not find." and one key back to the menu.
TEST(LoadBrowser, NoFileFound) {
  TempFolder t;
  write_numbered_games(t, 2);
  EXPECT_EQ(run_md(t.path(), {"VGA"}, "shot:menu.png l " + typed("zz") + " Enter").code, 3) << "waits for a key";
  const Picture waiting = shot(t, "final.png"), menu = shot(t, "menu.png");
  const RunResult r = run_md(t.path(), {"VGA"}, "l " + typed("zz") + " Enter x shot:back.png q y");
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(waiting.rgb == menu.rgb);
  EXPECT_EQ(board_region(waiting), board_region(menu));
  EXPECT_EQ(board_region(shot(t, "back.png")), board_region(menu));
}

// ---- printing -------------------------------------------------------------

namespace {
// The piece labels by letter set and piece code, and the diagram templates.
const char* const LABELS[3][16] = {
    {"  ", "zl", "sa", "sn", "ma", "po", "ch", "CK", "  ", "ZL", "SA", "SN", "MA", "PO", "CH", "HK"},
    {"  ", "\xB9\xA9", "\xAC\x61", "\xAC\x77", "\xA0\x61", "\xCD\xA1", "\xC0\x61", "\xC1\xA1", "  ", "\xE9\x42",
     "\xEA\x5D", "\xEA\xDA", "\xE7\x39", "\xF7\x60", "\xF4\xB3", "\xF7\xD3"},
    {"  ", "\xC1\xB9", "\xBB\xE7", "\xBB\xF3", "\xB8\xB6", "\xC6\xF7", "\xC2\xF7", "\xC3\xCA", "  ", "\xDC\xB2",
     "\xDE\xCD", "\xDF\xDA", "\xD8\xA9", "\xF8\xD0", "\xF3\xB3", "\xF9\xD3"},
};
const char* const UTF8_NAMES[16] = {"", "졸", "사", "상", "마", "포", "차", "초", "", "兵", "士", "象", "馬", "包", "車", "漢"};

// The box-drawing template in code page 437 from the lines as they look.
std::string cp437(const std::string& utf8) {
  const std::pair<const char*, char> map[] = {{"╔", '\xC9'}, {"═", '\xCD'}, {"╤", '\xD1'}, {"╗", '\xBB'},
                                              {"╟", '\xC7'}, {"─", '\xC4'}, {"┼", '\xC5'}, {"╢", '\xB6'},
                                              {"╚", '\xC8'}, {"╧", '\xCF'}, {"╝", '\xBC'}};
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    bool found = false;
    for (const auto& [from, to] : map)
      if (utf8.compare(i, std::strlen(from), from) == 0) {
        out += to;
        i += std::strlen(from);
        found = true;
        break;
      }
    if (!found) out += utf8[i++];
  }
  return out;
}

const std::vector<std::string> TEXT_LINES = {
    "+--+--+--+--+--+--+--+--+  ", "|--+--+--+--X--+--+--+--|  ", "|--*--+--+--+--+--+--*--|  ",
    "*--+--*--+--*--+--*--+--*  ", "|--+--+--+--+--+--+--+--|  ", "|--+--+--+--+--+--+--+--|  ",
    "*--+--*--+--*--+--*--+--*  ", "|--*--+--+--+--+--+--*--|  ", "|--+--+--+--X--+--+--+--|  ",
    "+--+--+--+--+--+--+--+--+  ",
};
const std::vector<std::string> BOX_LINES = {
    cp437("╔══╤══╤══╤══╤══╤══╤══╤══╗  "), cp437("╟──┼──┼──┼──X──┼──┼──┼──╢  "),
    cp437("╟──*──┼──┼──┼──┼──┼──*──╢  "), cp437("*──┼──*──┼──*──┼──*──┼──*  "),
    cp437("╟──┼──┼──┼──┼──┼──┼──┼──╢  "), cp437("╟──┼──┼──┼──┼──┼──┼──┼──╢  "),
    cp437("*──┼──*──┼──*──┼──*──┼──*  "), cp437("╟──*──┼──┼──┼──┼──┼──*──╢  "),
    cp437("╟──┼──┼──┼──X──┼──┼──┼──╢  "), cp437("╚══╧══╧══╧══╧══╧══╧══╧══╝  "),
};

std::string diagram(const Cells& b, int letters, int box, int style) {
  std::string out;
  for (int r = 0; r < 10; ++r) {
    std::string line = (box ? BOX_LINES : TEXT_LINES)[r];
    for (int c = 0; c < 9; ++c)
      if (b[c * 10 + r]) line.replace(3 * c, 2, LABELS[letters][b[c * 10 + r]]);
    out += std::to_string(style == 0 ? r : (r + 1) % 10) + " " + line + "\n";
  }
  out += " ";
  for (int c = 0; c < 9; ++c) {
    out += ' ';
    out += std::to_string(style == 0 ? c : c + 1);
    out += style == 1 ? "0" : " ";
  }
  return out;
}

const std::string EMPTY_LIST = "--------- Game Data -------\n----- End of Game Data ----\n\n";

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

std::string decoded(const std::string& bytes, const char* charset) {
  iconv_t cd = iconv_open("UTF-8", charset);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string in = bytes, out(bytes.size() * 4, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << charset;
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

// A start with every kind of piece of both sides and a few points empty.
Cells print_start() {
  Cells b = factory();
  b[0 * 10 + 3] = 0;   // a CHO zol gone
  b[8 * 10 + 9] = 0;   // a HAN char gone
  b[4 * 10 + 4] = 13;  // a HAN po in the middle
  return b;
}
}  // namespace

// The example of the factory position, Roman letters, plain lines, NEW numbering.
TEST(PrintRecord, FactoryDiagramAsWritten) {
  TempFolder t;
  ASSERT_EQ(run_md(t.path(), {"VGA"}, "p d b " + typed("board") + " Enter q y").code, 0);
  EXPECT_EQ(slurp(t.path() / "board.kbo"),
            crlf("1 ch-ma-sn-sa-+--sa-ma-sn-ch \n"
                 "2 |--+--+--+--CK-+--+--+--|  \n"
                 "3 |--po-+--+--+--+--+--po-|  \n"
                 "4 zl-+--zl-+--zl-+--zl-+--zl \n"
                 "5 |--+--+--+--+--+--+--+--|  \n"
                 "6 |--+--+--+--+--+--+--+--|  \n"
                 "7 ZL-+--ZL-+--ZL-+--ZL-+--ZL \n"
                 "8 |--PO-+--+--+--+--+--PO-|  \n"
                 "9 |--+--+--+--HK-+--+--+--|  \n"
                 "0 CH-MA-SN-SA-+--SA-MA-SN-CH \n"
                 "  10 20 30 40 50 60 70 80 90\n"));
}

TEST(PrintRecord, EveryFormToAFile) {
  const Cells s = print_start();
  struct Case {
    const char* name;
    std::string keys;  // in the Prt Kibo menu, after d (to a file)
    std::string text;
  };
  const Case cases[] = {
      {"all, Roman, plain, NEW", "p", diagram(s, 0, 0, 1) + "\n\n" + EMPTY_LIST + diagram(s, 0, 0, 1) + "\n"},
      {"kibo only", "i", EMPTY_LIST},
      {"board only", "b", diagram(s, 0, 0, 1) + "\n"},
      {"Johab", "l b", diagram(s, 1, 0, 1) + "\n"},
      {"KS", "l l b", diagram(s, 2, 0, 1) + "\n"},
      {"Roman again after three", "l l l b", diagram(s, 0, 0, 1) + "\n"},
      {"box drawing", "o b", diagram(s, 0, 1, 1) + "\n"},
      {"box drawing sets Roman", "l o b", diagram(s, 0, 1, 1) + "\n"},
      {"Hangul sets plain lines", "o l b", diagram(s, 1, 0, 1) + "\n"},
      {"OLD", "k b", diagram(s, 0, 0, 2) + "\n"},
      {"COM", "k k b", diagram(s, 0, 0, 0) + "\n"},
      {"all, KS, COM", "k k l l p", diagram(s, 2, 0, 0) + "\n\n" + EMPTY_LIST + diagram(s, 2, 0, 0) + "\n"},
      {"from the menu items", "Up Up Enter", diagram(s, 0, 0, 1) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder t;
    write_file(t.path() / "s.gam", game_file(s, {}));
    const RunResult r = run_md(t.path(), {"VGA"}, "l Enter Enter p d " + c.keys + " " + typed("out") + " Enter q y");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(t.path() / "out.kbo"), crlf(c.text));
  }
}

namespace {
// The two digits of a square in a numbering.
std::string square_digits(int c, int r, int style) {
  const int first = style == 0 ? c : style == 1 ? (10 * c + r + 1) / 10 : (r + 1) % 10;
  const int second = style == 0 ? r : style == 1 ? (r + 1) % 10 : (c + 1) % 10;
  return std::to_string(first) + std::to_string(second);
}

// The move list of the moves played on board: two moves a line, captures
// from the pieces standing on the targets, the check marks as recorded.
std::string move_list(Cells board, const std::vector<Move>& moves, int style) {
  std::string out = "--------- Game Data -------\n";
  for (size_t i = 0; i < moves.size(); ++i) {
    const Move& m = moves[i];
    const int n = static_cast<int>(i) + 1;
    if (n < 10) out += ' ';
    out += std::to_string(n);
    out += " : ";
    if (m.fc == m.tc && m.fr == m.tr) {
      out += "P A S S ";
    } else {
      const bool capture = board[m.tc * 10 + m.tr] != 0;
      board[m.tc * 10 + m.tr] = board[m.fc * 10 + m.fr];
      board[m.fc * 10 + m.fr] = 0;
      out += square_digits(m.fc, m.fr, style) + (capture ? " * " : " - ") + square_digits(m.tc, m.tr, style) +
             (m.check ? "+" : " ");
    }
    out += n % 2 == 1 ? "  " : "\n";
  }
  if (moves.size() % 2 == 1) out += "\n";
  return out + "----- End of Game Data ----\n\n";
}
}  // namespace

// Print All after a replay: the start, the moves replayed (captures, check
// marks, both forms of a pass, numbers from 10 on) and the position reached.
TEST(PrintRecord, AllWithTheMovesReplayed) {
  const std::vector<Move> game = {
      {0, 3, 0, 4, 0}, {0, 6, 0, 5, 0}, {0, 4, 0, 5, 0}, {4, 8, 4, 8, 0}, {0, 0, 0, 4, 1}, {2, 6, 2, 5, 0},
      {0, 5, 0, 6, 1}, PASS,            {2, 3, 2, 4, 0}, {2, 5, 2, 4, 0}, {8, 3, 8, 4, 1},
  };
  struct Case {
    int replayed, style;
    std::string kibo_keys;  // from NEW
  };
  const Case cases[] = {{11, 1, ""}, {11, 2, "k "}, {11, 0, "k k "}, {10, 1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.replayed) + " moves, style " + std::to_string(c.style));
    const std::vector<Move> played(game.begin(), game.begin() + c.replayed);
    Cells reached = factory();
    move_bytes(reached, played);
    TempFolder t;
    write_file(t.path() / "g.gam", game_file(factory(), game));
    std::string keys = "l Enter Enter r";
    for (int i = 0; i < c.replayed; ++i) keys += " n";
    keys += " t y p d " + c.kibo_keys + "p " + typed("out") + " Enter q y";
    const RunResult r = run_md(t.path(), {"VGA"}, keys);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(t.path() / "out.kbo"),
              crlf(diagram(factory(), 0, 0, c.style) + "\n\n" + move_list(factory(), played, c.style) +
                   diagram(reached, 0, 0, c.style) + "\n"));
  }
}

// The Hangul files read as the piece names in Johab and in KS code.
TEST(PrintRecord, HangulReadsAsThePieceNames) {
  const Cells s = print_start();
  std::string want = diagram(s, 0, 0, 1) + "\n";
  for (int code = 1; code < 16; ++code) {
    if (code == 8) continue;
    for (size_t at; (at = want.find(LABELS[0][code])) != std::string::npos;) want.replace(at, 2, UTF8_NAMES[code]);
  }
  for (const auto& [keys, charset] : {std::pair{"l", "JOHAB"}, std::pair{"l l", "EUC-KR"}}) {
    SCOPED_TRACE(charset);
    TempFolder t;
    write_file(t.path() / "s.gam", game_file(s, {}));
    ASSERT_EQ(run_md(t.path(), {"VGA"}, std::string("l Enter Enter p d ") + keys + " b " + typed("out") + " Enter q y")
                  .code,
              0);
    EXPECT_EQ(decoded(slurp(t.path() / "out.kbo"), charset), crlf(want));
  }
}

// The printer is the spool file: the character-set command first, each
// print appended after the last.
TEST(PrintRecord, PrinterGetsTheCommandThenTheText) {
  TempFolder t;
  const Cells f = factory();
  ASSERT_EQ(run_md(t.path(), {"VGA"}, "p b p l b p l l i q y").code, 0);
  EXPECT_EQ(slurp(t.path() / "PRN.TXT"), "\x1B\x40" + crlf(diagram(f, 0, 0, 1) + "\n") + "\x1B\x68" +
                                             crlf(diagram(f, 1, 0, 1) + "\n") + "\x1B\x68" + crlf(EMPTY_LIST));
  TempFolder u;
  ASSERT_EQ(run_md(u.path(), {"VGA"}, "p i q y", BIN + "/md", "MARU_PRN=" + quoted((u.path() / "spool").string()) + " ")
                .code,
            0);
  EXPECT_EQ(slurp(u.path() / "spool"), "\x1B\x40" + crlf(EMPTY_LIST));
  EXPECT_FALSE(fs::exists(u.path() / "PRN.TXT"));
}

// Device names, in any case and with any extension, and anything on disk
// that is no ordinary file are refused with "Invalid direction !"; an
// existing file is replaced only on y; empty names and Esc print nothing.
TEST(PrintRecord, FileNamesDevicesAndOverwrite) {
  struct Case {
    std::string name_keys;  // after "p d b"
    bool box;               // a box waits then for the key after the name

    std::vector<std::string> files;  // besides old.kbo, the folder dir.kbo and the pipe pipe.kbo
    std::string old_after;
  };
  const std::string board = crlf(diagram(factory(), 0, 0, 1) + "\n");
  const Case cases[] = {
      {typed("con") + " Enter Enter", true, {}, "old"},
      {typed("CON.txt") + " Enter Enter", true, {}, "old"},
      {typed("sub\\con") + " Enter Enter", true, {}, "old"},
      {typed("aux") + " Enter Enter", true, {}, "old"},
      {typed("nul.kbo") + " Enter Enter", true, {}, "old"},
      {typed("prn") + " Enter Enter", true, {}, "old"},
      {typed("prn.txt") + " Enter Enter", true, {}, "old"},
      {typed("com1") + " Enter Enter", true, {}, "old"},
      {typed("lpt1.kbo") + " Enter Enter", true, {}, "old"},
      {typed("clock$") + " Enter Enter", true, {}, "old"},
      {typed("dir") + " Enter Enter", true, {}, "old"},
      {typed("pipe") + " Enter Enter", true, {}, "old"},
      {"Esc", false, {}, "old"},
      {"Enter", false, {}, "old"},
      {typed("record") + " Enter", false, {"record.kbo"}, "old"},
      {typed("rec.txt") + " Enter", false, {"rec.txt"}, "old"},
      {typed("old") + " Enter n", true, {}, "old"},
      {typed("old") + " Enter Enter", true, {}, "old"},
      {typed("old") + " Enter Y", true, {}, board},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name_keys);
    TempFolder t;
    write_file(t.path() / "old.kbo", "old");
    fs::create_directory(t.path() / "dir.kbo");
    ASSERT_EQ(mkfifo((t.path() / "pipe.kbo").c_str(), 0600), 0);
    // The last key of name_keys answers the box, when there is one.
    std::string keys = c.name_keys;
    const size_t last = keys.rfind(' ');
    if (c.box) keys.insert(last, " shot:box.png");
    const RunResult r = run_md(t.path(), {"VGA"}, "shot:menu.png p d b " + keys + " shot:after.png q y");
    EXPECT_EQ(r.code, 0) << r.err;
    if (c.box) {
      EXPECT_TRUE(box_shown(shot(t, "box.png"), shot(t, "menu.png")));
    }
    EXPECT_FALSE(box_shown(shot(t, "after.png"), shot(t, "menu.png")));
    std::vector<std::string> want = c.files;
    want.push_back("dir.kbo");
    want.push_back("old.kbo");
    want.push_back("pipe.kbo");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(left_files(t), want);
    EXPECT_EQ(slurp(t.path() / "old.kbo"), c.old_after);
    for (const std::string& f : c.files) EXPECT_EQ(slurp(t.path() / f), board) << f;
  }
}

// Over an existing file, a print that cannot be written beside it (here a
// folder stands under the temporary name) shows "Can't Open !" and leaves
// the old file whole; once the way is clear, the same keys replace it.
TEST(PrintRecord, AFailedWriteKeepsTheOldFile) {
  TempFolder t;
  write_file(t.path() / "old.kbo", "old");
  fs::create_directory(t.path() / "old.kbo.$$$");
  const std::string keys = "shot:menu.png p d b " + typed("old") + " Enter y shot:box.png Enter shot:after.png q y";
  ASSERT_EQ(run_md(t.path(), {"VGA"}, keys).code, 0);
  EXPECT_TRUE(box_shown(shot(t, "box.png"), shot(t, "menu.png")));
  EXPECT_FALSE(box_shown(shot(t, "after.png"), shot(t, "menu.png")));
  EXPECT_EQ(slurp(t.path() / "old.kbo"), "old");
  fs::remove(t.path() / "old.kbo.$$$");
  ASSERT_EQ(run_md(t.path(), {"VGA"}, "p d b " + typed("old") + " Enter y q y").code, 0);
  EXPECT_EQ(slurp(t.path() / "old.kbo"), crlf(diagram(factory(), 0, 0, 1) + "\n"));
  EXPECT_EQ(left_files(t), std::vector<std::string>{"old.kbo"});
}
