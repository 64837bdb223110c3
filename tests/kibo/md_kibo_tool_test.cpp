// The converter as a person runs it: formats by extension in any case,
// --to with - for standard output, --game and --list, the messages and exit
// codes of bad input (and no output file then), the usage for anything it
// does not know.
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kibo/gib.h"
#include "kibo/kibo_text.h"
#include "kibo/pgn.h"
#include "kibo_fixture.h"

namespace fs = std::filesystem;

namespace {
struct ToolRun {
  // The exit code of md-kibo, or one of the special values that run() describes.
  int code;
  // Both streams as read back from their files; out is empty when the run sent standard output
  // elsewhere.
  std::string out, err;
};

// Runs the built md-kibo through the shell, each test in a temporary folder of its own. The
// members are public because the set-up functions in the case tables get the fixture as an
// argument and use write() and dir_ from outside the class.
class ToolTest : public KiboTest {
 public:
  void SetUp() override {
    // The base set-up resets the shared board state, on which random_game plays its moves.
    KiboTest::SetUp();
    char name[] = "/tmp/md_kibo_XXXXXX";
    // mkdtemp writes the folder's real name over the X's, so name has to be a writable array. Both
    // paths start out the same, and fresh_folder later moves only dir_.
    root_ = dir_ = mkdtemp(name);
  }
  void TearDown() override { fs::remove_all(root_); }
  // A fresh folder for the next case of a table.
  void fresh_folder(const std::string& name) {
    // Made under root_ and not under the current dir_, so the case folders lie side by side and
    // one case's snapshot never holds another's files.
    dir_ = root_ / name;
    fs::create_directory(dir_);
  }

  // md-kibo with args (shell words) in the folder; standard output to
  // `to` (default: a file read back). A run that hangs is ended after 30 s
  // (code 124); one that ends by a signal gives -1.
  ToolRun run(const std::string& args, const std::string& to = "") {
    // The captured streams go beside the folder, not into it, so that files() and snapshot() see
    // only what md-kibo itself left. For a folder root/case3 they are root/case3.out and
    // root/case3.err.
    const fs::path out = dir_.parent_path() / (dir_.filename().string() + ".out");
    const fs::path err = dir_.parent_path() / (dir_.filename().string() + ".err");
    // The cd happens in the child shell, so the test's own working directory stays put. The paths
    // are quoted, but args is not, since the shell is meant to split it into words; a name with a
    // backslash must bring its own quotes.
    const std::string command = "cd '" + dir_.string() + "' && timeout 30 '" + std::string(MARU_BIN_DIR) +
                                "/md-kibo' " + args + " >" + (to.empty() ? "'" + out.string() + "'" : to) + " 2>'" +
                                err.string() + "'";
    const int status = std::system(command.c_str());
    // std::system gives a wait status and not the exit code, so it has to be unpacked. The files
    // are read here, before they are removed below.
    ToolRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp_file(out.string()), slurp_file(err.string())};
    // In a test without case folders these files lie beside root_, where TearDown would not reach
    // them.
    fs::remove(out);
    fs::remove(err);
    return r;
  }
  // Every entry under the folder: its path, its kind and an ordinary
  // file's bytes; what a run must leave alone is compared by this.
  std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      const std::string name = fs::relative(e.path(), dir_).string();
      // symlink_status describes the link itself. With status a link to /dev/zero would show as
      // the device it points to, and a link to a file as one more file.
      const fs::file_status st = fs::symlink_status(e.path());
      // An ordinary file is recorded with its number of hard links before its bytes: one that
      // holds keep and has a single name reads "file 1 keep". Pipes and devices are only named by
      // kind, since opening a pipe without a writer would block.
      if (fs::is_symlink(st)) out[name] = "link to " + fs::read_symlink(e.path()).string();
      else if (fs::is_regular_file(st)) out[name] = "file " + std::to_string(fs::hard_link_count(e.path())) + " " + read(name);
      else if (fs::is_directory(st)) out[name] = "folder";
      else if (fs::is_fifo(st)) out[name] = "fifo";
      else out[name] = "other";
    }
    return out;
  }
  void write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before the next run starts.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) { return slurp_file((dir_ / name).string()); }
  bool exists(const std::string& name) { return fs::exists(dir_ / name); }
  std::vector<std::string> files() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted to be comparable with a
    // written list.
    std::sort(out.begin(), out.end());
    return out;
  }

  // root_ is what TearDown deletes; dir_ is where runs take place and files are written and read.
  fs::path root_, dir_;
};

// The first game stops after CHO's second move and so has 3 moves, the second has 5; the listing
// test counts on both numbers.
const char TWO_GAMES[] =
    "[White \"kim\"]\n[Black \"lee\"]\n\n1. Hc3 Hc8 2. Pab4 *\n\n"
    "[White \"park\"]\n[Black \"choi\"]\n\n1. Pe5 Pe6 2. Pxe6 Pc6 3. Pe7 *\n";
}  // namespace

TEST_F(ToolTest, ConvertsByExtensionInAnyCase) {
  // The seed is fixed, so each run of the test converts the same game, with whatever passes and
  // captures it holds.
  const KiboGame game = random_game(factory_board, CHO, 11, 60);
  const std::vector<uint8_t> gam = game_file_of(game);
  write("GAME1.GAM", std::string(gam.begin(), gam.end()));
  ASSERT_EQ(run("GAME1.GAM game1.Pgn").code, 0);
  ASSERT_EQ(run("game1.Pgn back.gam").code, 0);
  // The game file went through PGN and back, and the comparison is byte for byte: anything PGN
  // failed to carry would show here.
  EXPECT_EQ(read("back.gam"), read("GAME1.GAM"));
  ASSERT_EQ(run("GAME1.GAM game1.GIB").code, 0);
  ASSERT_EQ(run("game1.GIB back2.GAM").code, 0);
  EXPECT_EQ(read("back2.GAM"), read("GAME1.GAM"));
  // Standard output, with the format named; the FEN is the final position.
  const ToolRun pgn = run("GAME1.GAM --to pgn -");
  EXPECT_EQ(pgn.code, 0);
  EXPECT_EQ(pgn.out, read("game1.Pgn"));
  // The option may stand after the file names, and its format is taken in upper case as well.
  const ToolRun fen = run("game1.Pgn - --to FEN");
  EXPECT_EQ(fen.code, 0);
  EXPECT_EQ(fen.out, write_fen(game.closing, game.side_to_move_at_end()) + "\n");
  // Nothing is left beside the files written.
  EXPECT_EQ(files(), (std::vector<std::string>{"GAME1.GAM", "back.gam", "back2.GAM", "game1.GIB", "game1.Pgn"}));
}

TEST_F(ToolTest, ListsAndPicksGames) {
  write("two.pgn", TWO_GAMES);
  const ToolRun list = run("--list two.pgn");
  EXPECT_EQ(list.code, 0);
  // Each line holds the game's number from 1, the White and Black tags and the count of moves,
  // parted by tabs.
  EXPECT_EQ(list.out, "1\tkim\tlee\t3\n2\tpark\tchoi\t5\n");
  ASSERT_EQ(run("--game 2 two.pgn second.pgn").code, 0);
  // The picked game is read back with the library and not with a second run, so the tool does not
  // vouch for itself.
  const std::vector<KiboGame> second = read_pgn(read("second.pgn"));
  // Fatal, because the lines below index the first game.
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(*second[0].tag("White"), "park");
  EXPECT_EQ(second[0].moves.size(), 5u);
  const ToolRun third = run("two.pgn third.pgn --game 3");
  EXPECT_EQ(third.code, 1);
  EXPECT_EQ(third.err, "md-kibo: two.pgn: holds 2 games: there is no game 3\n");
  EXPECT_FALSE(exists("third.pgn"));
}

TEST_F(ToolTest, BadInputIsNamedAndWritesNothing) {
  // CHO's move is legal and HAN's reply is not, so the message has to name it as move 1... with
  // the three dots.
  write("match.pgn", "[Variant \"Janggi\"]\n\n1. Hc3 Rxa1 *\n");
  // Serves twice: as an output that must survive a failed conversion, and in the last case as an
  // input that is no game file.
  write("old.gam", "keep me");
  struct Case {
    std::string args, out, err;
  };
  const std::vector<Case> cases = {
      {"match.pgn new.gam", "new.gam", "md-kibo: match.pgn: game 1, move 1... Rxa1: not a legal move\n"},
      {"match.pgn old.gam", "old.gam", "md-kibo: match.pgn: game 1, move 1... Rxa1: not a legal move\n"},
      {"missing.pgn new.gam", "new.gam", "md-kibo: missing.pgn: cannot be read: No such file or directory\n"},
      {"old.gam new.pgn", "new.pgn", "md-kibo: old.gam: not a game file\n"},
  };
  for (const Case& c : cases) {
    // The mark "(none)" stands for a missing file, so the comparison after the run catches a file
    // that appeared as well as one that was changed or lost.
    const std::string before = exists(c.out) ? read(c.out) : "(none)";
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.code, 1) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(exists(c.out) ? read(c.out) : "(none)", before) << c.args;
  }
  // An edited start position has no .gib: the message says to use PGN.
  write("edited.pgn", "[FEN \"4k4/9/9/9/9/9/9/9/4K4/R8 w\"]\n\n1. Ra2 *\n");
  const ToolRun gib = run("edited.pgn edited.gib");
  EXPECT_EQ(gib.code, 1);
  EXPECT_NE(gib.err.find("md-kibo: edited.pgn: game 1: the start position is not one of the sixteen formation pairs"),
            std::string::npos)
      << gib.err;
  EXPECT_NE(gib.err.find("write PGN instead"), std::string::npos);
  EXPECT_FALSE(exists("edited.gib"));
  // The temporary name next to the output must be gone too after a refusal.
  EXPECT_FALSE(exists("edited.gib.$$$"));
}

TEST_F(ToolTest, UsageForWhatItDoesNotKnow) {
  write("a.pgn", TWO_GAMES);
  // In turn: no files, one file, three files, an unknown option, - without a format, an unknown
  // format, game 0 where the count starts at 1, and two options without what must follow them.
  for (const char* args : {"", "a.pgn", "a.pgn b.pgn c.pgn", "--frob a.pgn b.gam",
                           "a.pgn -", "a.pgn - --to doc", "--game 0 a.pgn b.gam", "--list", "--to"}) {
    const ToolRun r = run(args);
    // Code 2 means that the command was not understood; input that is understood but bad gives 1.
    EXPECT_EQ(r.code, 2) << args;
    // rfind with position 0 looks only at the start of the text, so this asks whether the message
    // begins with the usage.
    EXPECT_EQ(r.err.rfind("usage: md-kibo", 0), 0u) << args;
  }
  EXPECT_FALSE(exists("b.gam"));
  EXPECT_FALSE(exists("b.txt"));
}

namespace {
// A PGN as people keep notes: a comment and a variation, which md-kibo
// does not keep (so rewriting it in place would lose them).
const char NOTES[] = "[White \"kim\"]\n\n1. Hc3 {the horse} Hc8 (1... Pe6) 2. Pab4 *\n";
}  // namespace

// IN and OUT are the system's paths, byte for byte: no case-blind look-up,
// no drive letter, no backslash as a separator; OUT that is IN under any
// name is refused; folders, endless devices and pipes end with a message.
// No file but OUT ever changes.
TEST_F(ToolTest, PathsAreTheSystemsOwnAndNothingButOutChanges) {
  const KiboGame game = random_game(factory_board, CHO, 5, 40);
  const std::vector<uint8_t> gam_bytes = game_file_of(game);
  const std::string gam(gam_bytes.begin(), gam_bytes.end());
  // The expected text is made from the game file's bytes and not from the game in memory, because
  // the file is what the tool gets to read.
  const std::string gam_pgn = write_pgn(game_from_game_file(gam_bytes.data(), gam_bytes.size()));
  // Reading and writing NOTES drops its comment and variation, so this differs from NOTES, and a
  // rewrite of notes.pgn would be seen in the snapshot.
  const std::string notes_pgn = write_pgn(read_pgn(NOTES)[0]);
  struct Case {
    const char* name;
    // Prepares the folder after a.gam and notes.pgn are written; empty when those two are enough.
    std::function<void(ToolTest&)> setup;
    std::string args;
    int code;
    std::string err;   // a part of standard error ("" for none at all)
    std::string out;   // the file written ("" for none)
    // Points at one of the two texts above, which outlive the table; null when no file is to be
    // written.
    const std::string* bytes;  // what it holds
  };
  auto file = [](const char* name, const char* bytes) {
    // The captured pointers are copied and the names and bytes are string literals, so the
    // function stays usable after file() has returned.
    return [=](ToolTest& t) { t.write(name, bytes); };
  };
  const std::vector<Case> cases = {
      {"case", file("OUT.PGN", "keep"), "a.gam out.pgn", 0, "", "out.pgn", &gam_pgn},
      {"drive letter", file("x.pgn", "keep"), "a.gam c:x.pgn", 0, "", "c:x.pgn", &gam_pgn},
      {"backslash",
       [](ToolTest& t) {
         // The folder and its y.pgn exist on purpose: if the backslash were taken as a separator,
         // this file would change and the snapshot would tell.
         fs::create_directory(t.dir_ / "sub");
         t.write("sub/y.pgn", "keep");
       },
       "a.gam 'sub\\y.pgn'", 0, "", "sub\\y.pgn", &gam_pgn},
      {"IN in another case is another file", nullptr, "notes.pgn NOTES.PGN", 0, "", "NOTES.PGN", &notes_pgn},
      {"IN as OUT by another path", nullptr, "notes.pgn ./notes.pgn", 1,
       "md-kibo: ./notes.pgn: is the same file as notes.pgn; nothing is written\n", "", nullptr},
      {"IN as OUT by a hard link", [](ToolTest& t) { fs::create_hard_link(t.dir_ / "notes.pgn", t.dir_ / "hard.pgn"); },
       "notes.pgn hard.pgn", 1, "is the same file as notes.pgn", "", nullptr},
      {"IN as OUT by a symbolic link", [](ToolTest& t) { fs::create_symlink("notes.pgn", t.dir_ / "soft.PGN"); },
       "notes.pgn soft.PGN", 1, "is the same file as notes.pgn", "", nullptr},
      {"OUT a folder", [](ToolTest& t) { fs::create_directory(t.dir_ / "dir.pgn"); }, "a.gam dir.pgn", 1,
       "md-kibo: dir.pgn: is a folder; nothing is written\n", "", nullptr},
      {"/dev/zero behind .pgn", [](ToolTest& t) { fs::create_symlink("/dev/zero", t.dir_ / "zero.pgn"); },
       "zero.pgn x.gam", 1, "md-kibo: zero.pgn: more than 64 MiB, the most md-kibo reads of a file\n", "", nullptr},
      {"/dev/zero behind .gam", [](ToolTest& t) { fs::create_symlink("/dev/zero", t.dir_ / "zero.gam"); },
       "--list zero.gam", 1, "more than 64 MiB", "", nullptr},
      {"a FIFO as IN, no writer", [](ToolTest& t) { ASSERT_EQ(mkfifo((t.dir_ / "pipe.pgn").c_str(), 0600), 0); },
       "pipe.pgn x.gam", 1, "md-kibo: pipe.pgn: holds 0 games: there is no game 1\n", "", nullptr},
      {"a FIFO as OUT", [](ToolTest& t) { ASSERT_EQ(mkfifo((t.dir_ / "pipe.pgn").c_str(), 0600), 0); },
       "a.gam pipe.pgn", 1, "md-kibo: pipe.pgn: is not an ordinary file (a pipe or a device); it is left alone\n", "",
       nullptr},
      {"a file under the temporary name", file("out.pgn.$$$", "someone's"), "a.gam out.pgn", 0, "", "out.pgn",
       &gam_pgn},
      {"a read-only OUT",
       [](ToolTest& t) {
         // On Unix a rename over a file asks only for a writable folder, so this case holds the
         // tool to the file's own permissions.
         t.write("ro.pgn", "keep");
         fs::permissions(t.dir_ / "ro.pgn", fs::perms::owner_read | fs::perms::group_read);
       },
       "a.gam ro.pgn", 1, "md-kibo: ro.pgn: cannot be written: Permission denied\n", "", nullptr},
      {"OUT in a missing folder", nullptr, "a.gam none/x.pgn", 1,
       "md-kibo: none/x.pgn: cannot be written: No such file or directory\n", "", nullptr},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    fresh_folder("case" + std::to_string(i));
    write("a.gam", gam);
    write("notes.pgn", NOTES);
    if (c.setup) c.setup(*this);
    // Taken after the set-up, so links, pipes and other files made for the case count as things
    // the run must leave as they are.
    std::map<std::string, std::string> expected = snapshot();
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.code, c.code);
    // An empty text demands an empty standard error; otherwise the text needs only to occur in it.
    if (c.err.empty()) EXPECT_EQ(r.err, "");
    else EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    // The only change allowed: OUT is added or replaced, with a single hard link. In the first
    // case OUT.PGN therefore still has to hold keep beside the new out.pgn.
    if (!c.out.empty()) expected[c.out] = "file 1 " + *c.bytes;
    // One comparison covers the whole folder, so a leftover temporary file or a changed input
    // fails it just as a wrong output does.
    EXPECT_EQ(snapshot(), expected);
  }
}

// Records as people copy them (a byte-order mark, CRLF lines, the passes
// other programs write), and records md-kibo refuses: each with its exit
// code and message, and nothing written when it fails.
TEST_F(ToolTest, RecordsAsPeopleCopyThemAndWhatIsRefused) {
  const std::string bom = UTF8_BOM;
  auto crlf = [](std::string text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  auto gib = [](const std::string& utf8) {
    std::string out;
    EXPECT_TRUE(utf8_to_cp949(utf8, out));
    return out;
  };
  const std::string pgn_passes = "[Variant \"Janggi\"]\n\n1. Hc3 Ke9 2. Ke2 Hc8 *\n";
  const std::string gib_passes = "[초차림 \"마상마상\"]\n[한차림 \"마상마상\"]\n\n1. 71졸72 2. 한수쉼 3. 한수쉼 4. 41병42\n";
  const std::string fen = "4k4/9/9/9/9/9/9/9/4K4/R8 w\n";
  const char* const STANDARD_JANGGI_FEN_HAN =
      "rnba1abnr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ABNR b - - 0 1";
  const std::string fen_han = "rnba1abnr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ABNR b\n";
  // What the tool writes for the passes spelled as it writes them.
  const std::string pgn_out = write_pgn(read_pgn(pgn_passes)[0]);
  const std::string gib_out = write_pgn(read_gib(gib(gib_passes))[0]);
  const KiboGame game = random_game(factory_board, CHO, 9, 30);
  std::vector<uint8_t> marked = game_file_of(game);
  marked[25 + 1 + 90 + 2 + 2] ^= 0x10;  // move 1's check mark
  struct Case {
    const char* name;
    std::string file, bytes, args;
    int code;
    std::string out;  // standard output; for a refusal, a part of standard error
  };
  const std::vector<Case> cases = {
      {"PGN with a byte-order mark", "x.pgn", bom + pgn_passes, "x.pgn --to pgn -", 0, pgn_out},
      {"PGN as Notepad saves it, BOM and CRLF", "x.pgn", bom + crlf(pgn_passes), "x.pgn --to pgn -", 0, pgn_out},
      {"PGN pass --", "x.pgn", "1. Hc3 -- 2. -- Hc8 *", "x.pgn --to pgn -", 0, pgn_out},
      {"PGN pass pass", "x.pgn", "1. Hc3 pass 2. PASS Hc8 *", "x.pgn --to pgn -", 0, pgn_out},
      {"PGN pass @@@@", "x.pgn", "1. Hc3 @@@@ 2. @@@@ Hc8 *", "x.pgn --to pgn -", 0, pgn_out},
      {"PGN pass 0000", "x.pgn", "1. Hc3 0000 2. 0000 Hc8 *", "x.pgn --to pgn -", 0, pgn_out},
      {"PGN pass king to its square", "x.pgn", "1. Hc3 Ke9e9 2. Ke2 Hc8 *", "x.pgn --to pgn -", 0, pgn_out},
      {"FEN with BOM and CRLF", "x.fen", bom + crlf(fen), "x.fen --to fen -", 0, fen},
      {".gib with CRLF", "x.gib", gib(crlf(gib_passes)), "x.gib --to pgn -", 0, gib_out},
      {".gib in UTF-8 with a BOM", "x.gib", bom + crlf(gib_passes), "x.gib --to pgn -", 0, gib_out},
      {".gib pass --", "x.gib", gib("1. 71졸72 2. -- 3. pass 4. 41병42\n"), "x.gib --to pgn -", 0, gib_out},
      {".gib pass @@@@ 0000", "x.gib", gib("1. 71졸72 2. @@@@ 3. 0000 4. 41병42\n"), "x.gib --to pgn -", 0, gib_out},
      {".gib pass king to its square", "x.gib", gib("1. 71졸72 2. 25장25 3. 95장95 4. 41병42\n"), "x.gib --to pgn -",
       0, gib_out},
      {"a missing file", "", "", "missing.pgn x.gam", 1, "md-kibo: missing.pgn: cannot be read: No such file or directory\n"},
      {"a folder", "", "", "folder.gib x.gam", 1, "md-kibo: folder.gib: cannot be read: Is a directory\n"},
      {"an unknown extension", "x.txt", pgn_passes, "x.txt x.pgn", 2,
       "md-kibo: x.txt: unknown extension \".txt\" (known: .gam .pgn .gib .fen, in any case; or --to)\nusage: md-kibo"},
      {"no extension", "notes", pgn_passes, "x.pgn notes", 2, "md-kibo: notes: no extension (known: .gam"},
      {"an invisible character quoted", "x.pgn", "1. Hc3 " + bom + "Hc8 *", "x.pgn x.gam", 1,
       "md-kibo: x.pgn: game 1, move 1... <U+FEFF>Hc8: not a move\n"},
      {".gib comment never closed", "x.gib",
       gib("[총수 \"4\"]\r\n\r\n1. 71졸72 {좋은 수\r\n2. 41병42 3. 72졸62 4. 42병52\r\n"), "x.gib x.pgn", 1,
       "md-kibo: x.gib: line 3: a comment { is never closed\n"},
      {".gib total not the moves", "x.gib", gib("[총수 \"30\"]\r\n\r\n1. 71졸72 2. 41병42\r\n"), "x.gib x.pgn", 1,
       "md-kibo: x.gib: game 1: [총수 \"30\"] says 30 moves, but the record holds 2\n"},
      {"FEN of 90 chariots", "x.fen", "RRRRRRRRR/RRRRRRRRR/RRRRRRRRR/RRRRRRRRR/RRRRRRRRR/RRRRRRRRR/RRRRRRRRR/RRRRRRRRR/RRRRRRRRR/RRRRRRRRR w\n",
       "x.fen x.pgn", 1, "md-kibo: x.fen: not a position the game plays from: CHO has no king (a position holds one king a side): RRRRRRRRR/"},
      {"FEN of nine kings a side", "x.fen", "kkkkkkkkk/9/9/9/9/9/9/9/9/KKKKKKKKK w\n", "x.fen x.pgn", 1,
       "CHO has 9 kings"},
      {"FEN without a HAN king", "x.fen", "9/9/9/9/9/9/9/9/4K4/9 b\n", "x.fen x.gib", 1, "HAN has no king"},
      {"PGN whose FEN has two HAN kings", "x.pgn", "[FEN \"3kk4/9/9/9/9/9/9/9/4K4/9 w\"]\n\n1. Kd2 *\n", "x.pgn x.gam",
       1, "md-kibo: x.pgn: game 1: not a position the game plays from: HAN has 2 kings"},
      {"game file with a wrong check mark", "x.gam", std::string(marked.begin(), marked.end()), "x.gam --to pgn -", 0,
       write_pgn(game)},
      // A game file takes the first side from move 1: with no move it cannot
      // say HAN is to move, PGN and FEN can.
      {"PGN, HAN to move and no move, to a game file", "x.pgn", "[FEN \"" + std::string(STANDARD_JANGGI_FEN_HAN) + "\"]\n\n*\n",
       "x.pgn x.gam", 1, "md-kibo: x.pgn: game 1: HAN is to move and there is no move, which a game file cannot tell"},
      {"FEN, HAN to move, to a game file", "x.fen", fen_han, "x.fen x.gam", 1, "HAN is to move and there is no move"},
      {"PGN, HAN to move and no move, to FEN", "x.pgn", "[FEN \"" + std::string(STANDARD_JANGGI_FEN_HAN) + "\"]\n\n*\n",
       "x.pgn --to fen -", 0, fen_han},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    fresh_folder("case" + std::to_string(i));
    if (!c.file.empty()) write(c.file, c.bytes);
    fs::create_directory(dir_ / "folder.gib");
    const std::map<std::string, std::string> before = snapshot();
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    if (c.code == 0) {
      EXPECT_EQ(r.out, c.out);
      if (c.file == "x.gam") EXPECT_NE(r.err.find("md-kibo: x.gam: warning: game 1, move 1 ("), std::string::npos) << r.err;
      else EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.out), std::string::npos) << r.err;
      EXPECT_EQ(snapshot(), before);
    }
  }
}

// A tag holding ] and " goes to .gib and back unchanged.
TEST_F(ToolTest, TagsWithBracketAndQuoteComeBackFromGib) {
  write("tags.pgn", "[Event \"the \\\"A\\\" cup\"]\n[Site \"hall ]2[\"]\n[White \"kim\"]\n\n1. Hc3 Hc8 *\n");
  // PGN written straight from PGN is the yardstick, so differences from the input's own layout do
  // not count, only what the way through .gib changes.
  const ToolRun direct = run("tags.pgn --to pgn -");
  ASSERT_EQ(direct.code, 0);
  ASSERT_EQ(run("tags.pgn tags.gib").code, 0);
  const ToolRun back = run("tags.gib --to pgn -");
  EXPECT_EQ(back.code, 0) << back.err;
  EXPECT_EQ(back.out, direct.out);
  // The comparison above would also hold if both runs lost the tag, so its text is looked for as
  // well, with the quotes still escaped.
  EXPECT_NE(back.out.find("[Event \"the \\\"A\\\" cup\"]"), std::string::npos) << back.out;
}

// A UTF-8 .gib whose tags hold characters EUC-KR lacks (a byte-order mark
// inside a tag, an emoji, a byte that is no UTF-8 in a PGN) is written as
// .gib with each such character as its code, a warning naming it; the
// .gib written reads back to the same bytes, and PGN keeps the characters.
TEST_F(ToolTest, TagCharactersEucKrLacksAreWrittenAsTheirCodes) {
  const std::string bom = UTF8_BOM;
  write("utf8.gib", bom + "[대회명 \"연습" + bom + "대국\"]\r\n[초대국자 \"김\xF0\x9F\x98\x80\"]\r\n"
                    "[\xF0\x9F\x8F\x86 \"x\"]\r\n\r\n1. 71졸72 2. 41병42\r\n");
  write("latin.pgn", "[White \"Jos\xE9\"]\n\n1. Hc3 *\n");
  struct Case {
    const char* in;
    std::string expected_tags;  // the tags of the .gib written, in UTF-8
    std::string warnings;
  };
  const Case cases[] = {
      {"utf8.gib", "[대회명 \"연습<U+FEFF>대국\"]\r\n[초대국자 \"김<U+1F600>\"]\r\n",
       "md-kibo: utf8.gib: warning: game 1: the tag 대회명: a character EUC-KR (CP949) cannot hold, written as <U+FEFF>\n"
       "md-kibo: utf8.gib: warning: game 1: the tag 초대국자: a character EUC-KR (CP949) cannot hold, written as <U+1F600>\n"
       "md-kibo: utf8.gib: warning: game 1: the tag <U+1F3C6>: a character EUC-KR (CP949) cannot hold, written as "
       "<U+1F3C6>\n"},
      {"latin.pgn", "[초대국자 \"Jos<0xE9>\"]\r\n",
       "md-kibo: latin.pgn: warning: game 1: the tag 초대국자: a character EUC-KR (CP949) cannot hold, written as <0xE9>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    fs::remove(dir_ / "out.gib");
    const ToolRun r = run(std::string(c.in) + " out.gib");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, c.warnings);
    std::string tags;
    ASSERT_TRUE(utf8_to_cp949(c.expected_tags, tags));
    EXPECT_NE(read("out.gib").find(tags), std::string::npos);
    // Written again from itself: the same bytes, nothing to warn of.
    const ToolRun again = run("out.gib --to gib -");
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(again.out, read("out.gib"));
  }
  const ToolRun pgn = run("utf8.gib --to pgn -");
  EXPECT_EQ(pgn.code, 0);
  EXPECT_NE(pgn.out.find("[White \"김\xF0\x9F\x98\x80\"]"), std::string::npos) << pgn.out;
  EXPECT_NE(pgn.out.find("[Event \"연습" + bom + "대국\"]"), std::string::npos) << pgn.out;
}

// Standard output that cannot be written is an error, for each kind of
// output.
TEST_F(ToolTest, AFullStandardOutputIsAnError) {
  write("two.pgn", TWO_GAMES);
  // On Linux each write to /dev/full fails for want of space. Output is often buffered, so such an
  // error may show only when the buffer is flushed at the end; short texts such as the version are
  // the ones that would slip through.
  for (const char* args : {"--list two.pgn", "two.pgn --to gib -", "--help", "--version"}) {
    // The second argument takes the place of the capture file, so only the code and standard error
    // can be judged here.
    const ToolRun r = run(args, "/dev/full");
    EXPECT_EQ(r.code, 1) << args;
    EXPECT_EQ(r.err, "md-kibo: standard output: cannot be written: No space left on device\n") << args;
  }
}

TEST_F(ToolTest, HelpAndVersionOnStandardOutput) {
  // Help that was asked for goes to standard output with code 0, unlike the usage after a mistake,
  // which goes to standard error with code 2.
  const ToolRun help = run("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("usage: md-kibo", 0), 0u);
  // The coordinates of each format, the pass, and what is not kept.
  for (const char* part : {"files a..i", "ranks 1..10", "CHO's king starts on e2", "CHO's king is 95", "A pass",
                           "--, pass, @@@@, 0000", "Not kept: comments", "variations"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  const ToolRun version = run("--version");
  EXPECT_EQ(version.code, 0);
  // Compared whole, so one line with the build's version is all that may be printed.
  EXPECT_EQ(version.out, std::string("md-kibo (Maru-do) ") + MARU_VERSION + "\n");
  EXPECT_EQ(version.err, "");
}
