// Records from other programs through md-kibo into the real game: a .gib
// and a PGN written by hand as Korean programs and pychess-variants write
// them become game files that Load Game lists and RePlay plays to the end
// (the game saved after the replay is the file loaded, move for move); and a
// game the real game played and saved goes through PGN and .gib and back to
// the same bytes.
#include <iconv.h>

#include "game_files.h"

namespace {
using namespace game_files;

std::string to_cp949(const std::string& utf8) {
  iconv_t cd = iconv_open("CP949", "UTF-8");
  std::string out(utf8.size() * 2, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size(), out_left = out.size();
  char* dst = out.data();
  EXPECT_NE(iconv(cd, &in, &in_left, &dst, &out_left), static_cast<size_t>(-1));
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

RunResult kibo(const fs::path& folder, const std::vector<std::string>& args) {
  std::string command = "cd " + quoted(folder.string()) + " && " + quoted(BIN + "/md-kibo");
  for (const std::string& a : args) {
    command += ' ';
    command += quoted(a);
  }
  command += " >kibo_out.txt 2>kibo_err.txt";
  const int status = std::system(command.c_str());
  RunResult r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(folder / "kibo_out.txt");
  r.err = slurp(folder / "kibo_err.txt");
  return r;
}

std::string repeat(const std::string& key, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += key + " ";
  return out;
}

// The number of moves in a game file.
int moves_in(const std::string& gam) { return static_cast<unsigned char>(gam[116]) + 256 * static_cast<unsigned char>(gam[117]) - 1; }

// A .gib as a Korean program writes it: CRLF lines, two games, comments and
// stray bytes between them; the second game has a check, captures and a
// pass.
const char GIB[] =
    "[대회명 \"연습대국\"]\r\n[초대국자 \"김\"]\r\n[한대국자 \"이\"]\r\n[초차림 \"마상마상\"]\r\n[한차림 \"마상마상\"]\r\n"
    "[총수 \"2\"]\r\n\r\n1. 71졸72 2. 41병42\r\n\r\n{두 번째 판}\r\n"
    "[대회명 \"제3회 장기대회\"]\r\n[회전 \"결승\"]\r\n[대국일자 \"2016-12-06\"]\r\n[대국장소 \"서울\"]\r\n"
    "[초대국자 \"김철수\"]\r\n[한대국자 \"박영희\"]\r\n[초차림 \"마상상마\"]\r\n[한차림 \"상마상마\"]\r\n"
    "[제한시간 \"30분\"]\r\n[총수 \"21\"]\r\n[대국결과 \"초 완승\"]\r\n\r\n"
    "1. 75졸74 2. 12상44 3. 95장84 4. 25장36 5. 06사96 6. 45병46\r\n"
    "7. 82포86장군 8. 36장35 9. 86포16사 10. 14사15 11. 09차99 12. 15사16포\r\n"
    "13. 99차97 14. 38포34 15. 73졸72 16. 44상72졸장군 17. 74졸75 18. 72상44장군\r\n"
    "19. 84장85 20. 13마25 21. 한수쉼\r\n";

// A PGN as pychess-variants writes it, from the standard janggi start with
// HAN to move.
const char PGN[] =
    "[Event \"Casual game\"]\n[Site \"https://www.example.org/abcdef\"]\n[Date \"2024.05.01\"]\n[Round \"-\"]\n"
    "[White \"kim\"]\n[Black \"lee\"]\n[Result \"*\"]\n[TimeControl \"300+5\"]\n[Variant \"Janggi\"]\n"
    "[FEN \"rnba1abnr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ABNR b - - 0 1\"]\n[SetUp \"1\"]\n\n"
    "1... Pg6 2. Ade1 Pab7 3. Pa5 Rxa5 4. Rxa5 Ph6 5. Pih4 Cxh4 6. Rai5 Cxe4 7. Pb4 Pb6\n"
    "8. Hg3 Cxb4 9. Ecxe4 Cxg4 10. Rxi7 Pbc6 11. Cf3 Exi7 12. Exc7 Pi6 13. Ri4 *\n";
}  // namespace

TEST(KiboRecords, OtherProgramsRecordsLoadAndReplayToTheEnd) {
  struct Case {
    const char* name;
    std::string file, bytes;
    std::vector<std::string> args;
    int moves;
  };
  const Case cases[] = {
      {".gib, its second game", "match.gib", to_cp949(GIB), {"--game", "2", "match.gib", "MATCH.GAM"}, 21},
      {"PGN", "casual.pgn", PGN, {"casual.pgn", "MATCH.GAM"}, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder t;
    write_file(t.path() / c.file, c.bytes);
    const RunResult converted = kibo(t.path(), c.args);
    ASSERT_EQ(converted.code, 0) << converted.err;
    const std::string gam = slurp(t.path() / "MATCH.GAM");
    ASSERT_EQ(moves_in(gam), c.moves);
    // Load Game, RePlay every move and once more ("Game End !"), leave, and
    // save: the saved game holds every move replayed.
    const std::string shots = std::string("shot:") + (c.file == "match.gib" ? "gib" : "pgn");
    const RunResult r = run_md(t.path(), {"VGA"},
                               "l Enter " + shots + "-list.png Enter r " + repeat("n", c.moves) + shots +
                                   "-end.png n " + shots + "-game-end.png Enter t y s " + typed("out") + " Enter q y");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(t.path() / "out.gam"), gam);
    // The last position replayed is the file's closing position (Final
    // Board shows it): both halves of the file agree.
    EXPECT_EQ(gam.substr(gam.size() - 90), slurp(t.path() / "out.gam").substr(gam.size() - 90));
    if (const char* keep = std::getenv("MARU_KEEP_SHOTS"))
      for (const char* s : {"-list.png", "-end.png", "-game-end.png"}) {
        const std::string name = (c.file == "match.gib" ? "gib" : "pgn") + std::string(s);
        fs::copy_file(t.path() / name, fs::path(keep) / name, fs::copy_options::overwrite_existing);
      }
  }
}

TEST(KiboRecords, AGameThePlayerSavedGoesThroughPgnAndGibUnchanged) {
  TempFolder t;
  // Two persons play the keyboard game (a capture, a pass, horses out and
  // back) and save it.
  const RunResult played =
      run_md(t.path(), {"VGA"}, TWO_PERSONS + " n " + move_keys(played_game()) + " t s " + typed("game1") + " Enter q y");
  ASSERT_EQ(played.code, 0) << played.err;
  const std::string saved = slurp(t.path() / "game1.gam");
  ASSERT_EQ(moves_in(saved), 41);
  for (const char* via : {"game1.pgn", "game1.gib"}) {
    SCOPED_TRACE(via);
    ASSERT_EQ(kibo(t.path(), {"game1.gam", via}).code, 0);
    const std::string back = std::string("back-") + via + ".gam";
    ASSERT_EQ(kibo(t.path(), {via, back}).code, 0);
    EXPECT_EQ(slurp(t.path() / back), saved);
  }
}

// Load Game takes a file whose recorded check mark is not what its move
// does (the mark changes no position), and RePlay and Save write it again:
// md-kibo reads that file as Load Game does, corrects the mark and says so.
TEST(KiboRecords, TheGamesOwnFileWithAWrongCheckMarkConverts) {
  TempFolder t;
  write_file(t.path() / "casual.pgn", PGN);
  ASSERT_EQ(kibo(t.path(), {"casual.pgn", "right.gam"}).code, 0);
  const RunResult right = kibo(t.path(), {"right.gam", "--to", "pgn", "-"});
  std::string gam = slurp(t.path() / "right.gam");
  const size_t first_move = 25 + 1 + 90 + 2;
  gam[first_move + 2] = static_cast<char>(gam[first_move + 2] ^ 0x10);  // move 1 "gives check"
  fs::remove(t.path() / "right.gam");
  write_file(t.path() / "WRONG.GAM", gam);
  const RunResult r = run_md(t.path(), {"VGA"}, "l Enter Enter r " + repeat("n", 24) + "n Enter t y s " + typed("saved") +
                                                    " Enter q y");
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(slurp(t.path() / "saved.gam"), gam);  // the game wrote the mark again
  const RunResult converted = kibo(t.path(), {"saved.gam", "saved.pgn"});
  EXPECT_EQ(converted.code, 0);
  EXPECT_EQ(converted.err.rfind("md-kibo: saved.gam: warning: game 1, move 1 (", 0), 0u) << converted.err;
  EXPECT_EQ(slurp(t.path() / "saved.pgn"), right.out);
}

// A game played on after a win: HAN's chariot gives check on CHO's back
// rank, CHO ignores it and loses with move 5, Continue lets HAN take the
// king. The game saves and loads that file; md-kibo writes it again as the
// same game file, and as PGN, .gib and FEN up to the win with its result,
// warning that move 6 is left out.
TEST(KiboRecords, AGamePlayedOnAfterAWinConverts) {
  TempFolder t;
  const std::vector<Move> to_the_win = {{0, 3, 1, 3, 0}, {0, 6, 1, 6, 0}, {8, 3, 8, 4, 0}, {0, 9, 0, 1, 1}, {8, 4, 8, 5, 0}};
  const Move takes_the_king = {0, 1, 4, 1, 0};
  const RunResult played = run_md(t.path(), {"VGA"},
                                  TWO_PERSONS + " n " + move_keys(to_the_win) + " Esc c " + move_keys({takes_the_king}) +
                                      " t s " + typed("won") + " Enter q y");
  ASSERT_EQ(played.code, 0) << played.err;
  std::vector<Move> whole = to_the_win;
  whole.push_back(takes_the_king);
  const std::string saved = slurp(t.path() / "won.gam");
  ASSERT_EQ(saved, game_file(factory(), whole));
  // Load Game takes it: loaded and saved at once, the start twice.
  ASSERT_EQ(run_md(t.path(), {"VGA"}, "l Enter Enter s " + typed("loaded") + " Enter q y").code, 0);
  EXPECT_EQ(slurp(t.path() / "loaded.gam"), game_file(factory(), {}));

  const RunResult gam = kibo(t.path(), {"won.gam", "back.gam"});
  EXPECT_EQ(gam.code, 0);
  EXPECT_EQ(gam.err, "");
  EXPECT_EQ(slurp(t.path() / "back.gam"), saved);
  const std::string up_to_the_win = game_file(factory(), to_the_win);
  const std::string warning = "md-kibo: won.gam: warning: game 1: the game ended with move 5 (HAN wins, 0-1); move 6, "
                              "played on after it, is left out: ";
  struct Case {
    const char* out;
    const char* format;
  };
  for (const Case& c : {Case{"won.pgn", "PGN"}, Case{"won.gib", ".gib"}}) {
    SCOPED_TRACE(c.out);
    const RunResult r = kibo(t.path(), {"won.gam", c.out});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, warning + c.format + " holds a game up to its end\n");
    const std::string back = std::string(c.out) + ".gam";
    ASSERT_EQ(kibo(t.path(), {c.out, back}).code, 0);
    EXPECT_EQ(slurp(t.path() / back), up_to_the_win);
  }
  EXPECT_NE(slurp(t.path() / "won.pgn").find("[Result \"0-1\"]"), std::string::npos);
  EXPECT_NE(slurp(t.path() / "won.gib").find(to_cp949("[대국결과 \"한 완승\"]")), std::string::npos);
  const RunResult fen = kibo(t.path(), {"won.gam", "--to", "fen", "-"});
  EXPECT_EQ(fen.code, 0);
  EXPECT_EQ(fen.err, warning + "FEN (the position at its end) holds a game up to its end\n");
  EXPECT_EQ(fen.out, "1nba1anbr/4k4/1c5c1/1pp1p1p1p/8P/9/1PP1P1P2/1C5C1/r3K4/RNBA1ANBR b\n");
}

// Save Game after a Change Set command that put a new position on the
// board (a move played and stopped first): the board holds no game then,
// and the file is that board with no moves, start and closing alike. Load
// Game takes it back as the board the player saw, and md-kibo converts it.
TEST(KiboRecords, SavedAfterAChangeSetCommandLoadsBackAsTheBoard) {
  auto at = [](Cells& c, int col, int row) -> uint8_t& { return c[col * 10 + row]; };
  Cells played = factory();
  move_bytes(played, {{0, 3, 0, 4, 0}});
  Cells rotated = played, cleared = played, swapped = factory(), modified = played;
  for (int col = 0; col < 9; ++col)
    for (int row = 0; row < 5; ++row) std::swap(at(rotated, col, row), at(rotated, col, 9 - row));
  for (uint8_t& v : cleared)
    if (v != 2 && v != 7 && v != 10 && v != 15) v = 0;
  std::swap(at(swapped, 1, 0), at(swapped, 2, 0));
  at(modified, 0, 4) = 6;  // a CHO chariot on the square the cursor was left on
  struct Case {
    const char* name;
    const char* keys;  // on the Change Set screen
    Cells board;
    bool formation;  // a start .gib can hold
  };
  const Case cases[] = {
      {"Rotate Board", "r", rotated, false},
      {"Clear  Board", "c", cleared, false},
      {"Factoty Setup", "f", factory(), true},
      {"reTrieve Setup", "t", factory(), true},
      {"Pozin Change", "p Home Esc", swapped, true},
      {"Modify Board", "e F10 Down Down Down Down Down Enter Ins Esc y", modified, false},
      {"First : on the Miscellany screen", "m f q", factory(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder t;
    // Saved; then the board turned (so that a refused load would show), and
    // the file loaded and saved again at once.
    const RunResult r = run_md(t.path(), {"VGA"},
                               TWO_PERSONS + " n " + move_keys({{0, 3, 0, 4, 0}}) + " t h " + c.keys +
                                   " q shot:saw.png s " + typed("edited") + " Enter h r q l Enter Enter shot:loaded.png s " +
                                   typed("again") + " Enter q y");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string saved = slurp(t.path() / "edited.gam");
    EXPECT_EQ(saved, game_file(c.board, {}));
    EXPECT_EQ(slurp(t.path() / "again.gam"), saved);
    Picture saw, loaded;
    ASSERT_TRUE(read_png(t.path() / "saw.png", saw));
    ASSERT_TRUE(read_png(t.path() / "loaded.png", loaded));
    const Mode& vga = MODES[9];
    for (int y = 0; y < vga.board_bottom(); ++y)
      for (int x = 0; x < vga.panel_left() - 2; ++x)
        ASSERT_EQ(loaded.at(x, y), saw.at(x, y)) << "the board loaded differs at " << x << "," << y;
    // md-kibo: through PGN to the same file; through .gib when .gib can
    // hold the start, else a message that says so.
    ASSERT_EQ(kibo(t.path(), {"edited.gam", "edited.pgn"}).code, 0);
    ASSERT_EQ(kibo(t.path(), {"edited.pgn", "back.gam"}).code, 0);
    EXPECT_EQ(slurp(t.path() / "back.gam"), saved);
    const RunResult gib = kibo(t.path(), {"edited.gam", "edited.gib"});
    if (c.formation) {
      ASSERT_EQ(gib.code, 0) << gib.err;
      ASSERT_EQ(kibo(t.path(), {"edited.gib", "back2.gam"}).code, 0);
      EXPECT_EQ(slurp(t.path() / "back2.gam"), saved);
    } else {
      EXPECT_EQ(gib.code, 1);
      EXPECT_NE(gib.err.find("not one of the sixteen formation pairs"), std::string::npos) << gib.err;
    }
  }
  // A visit that changes only an option leaves the game on the board: the
  // file is the game, its move included.
  TempFolder t;
  ASSERT_EQ(run_md(t.path(), {"VGA"}, TWO_PERSONS + " n " + move_keys({{0, 3, 0, 4, 0}}) + " t h m s q q s " +
                                          typed("game") + " Enter q y")
                .code,
            0);
  EXPECT_EQ(slurp(t.path() / "game.gam"), game_file(factory(), {{0, 3, 0, 4, 0}}));
}
