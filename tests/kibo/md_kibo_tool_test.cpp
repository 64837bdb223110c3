// The converter as a person runs it: formats by extension in any case,
// --to with - for standard output, --game and --list, the messages and exit
// codes of bad input (and no output file then), the usage for anything it
// does not know.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kibo/pgn.h"
#include "kibo_fixture.h"

namespace fs = std::filesystem;

namespace {
struct ToolRun {
  int code;
  std::string out, err;
};

class ToolTest : public KiboTest {
 protected:
  void SetUp() override {
    KiboTest::SetUp();
    char name[] = "/tmp/md_kibo_XXXXXX";
    dir_ = mkdtemp(name);
  }
  void TearDown() override { fs::remove_all(dir_); }

  ToolRun run(const std::string& args) {
    const std::string command = "cd '" + dir_.string() + "' && '" + std::string(MARU_BIN_DIR) + "/md-kibo' " + args +
                                " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    ToolRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp_file((dir_ / "out.txt").string()),
          slurp_file((dir_ / "err.txt").string())};
    fs::remove(dir_ / "out.txt");
    fs::remove(dir_ / "err.txt");
    return r;
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) { return slurp_file((dir_ / name).string()); }
  bool exists(const std::string& name) { return fs::exists(dir_ / name); }
  std::vector<std::string> files() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir_;
};

const char TWO_GAMES[] =
    "[White \"kim\"]\n[Black \"lee\"]\n\n1. Hc3 Hc8 2. Pab4 *\n\n"
    "[White \"park\"]\n[Black \"choi\"]\n\n1. Pe5 Pe6 2. Pxe6 Pc6 3. Pe7 *\n";
}  // namespace

TEST_F(ToolTest, ConvertsByExtensionInAnyCase) {
  const KiboGame game = random_game(factory_board, CHO, 11, 60);
  const std::vector<uint8_t> gam = game_file_of(game);
  write("GAME1.GAM", std::string(gam.begin(), gam.end()));
  ASSERT_EQ(run("GAME1.GAM game1.Pgn").code, 0);
  ASSERT_EQ(run("game1.Pgn back.gam").code, 0);
  EXPECT_EQ(read("back.gam"), read("GAME1.GAM"));
  ASSERT_EQ(run("GAME1.GAM game1.GIB").code, 0);
  ASSERT_EQ(run("game1.GIB back2.GAM").code, 0);
  EXPECT_EQ(read("back2.GAM"), read("GAME1.GAM"));
  // Standard output, with the format named; the FEN is the final position.
  const ToolRun pgn = run("GAME1.GAM --to pgn -");
  EXPECT_EQ(pgn.code, 0);
  EXPECT_EQ(pgn.out, read("game1.Pgn"));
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
  EXPECT_EQ(list.out, "1\tkim\tlee\t3\n2\tpark\tchoi\t5\n");
  ASSERT_EQ(run("--game 2 two.pgn second.pgn").code, 0);
  const std::vector<KiboGame> second = read_pgn(read("second.pgn"));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(*second[0].tag("White"), "park");
  EXPECT_EQ(second[0].moves.size(), 5u);
  const ToolRun third = run("two.pgn third.pgn --game 3");
  EXPECT_EQ(third.code, 1);
  EXPECT_EQ(third.err, "md-kibo: two.pgn: holds 2 games: there is no game 3\n");
  EXPECT_FALSE(exists("third.pgn"));
}

TEST_F(ToolTest, BadInputIsNamedAndWritesNothing) {
  write("match.pgn", "[Variant \"Janggi\"]\n\n1. Hc3 Rxa1 *\n");
  write("old.gam", "keep me");
  struct Case {
    std::string args, out, err;
  };
  const std::vector<Case> cases = {
      {"match.pgn new.gam", "new.gam", "md-kibo: match.pgn: game 1, move 1... Rxa1: not a legal move\n"},
      {"match.pgn old.gam", "old.gam", "md-kibo: match.pgn: game 1, move 1... Rxa1: not a legal move\n"},
      {"missing.pgn new.gam", "new.gam", "md-kibo: missing.pgn: cannot be read\n"},
      {"old.gam new.pgn", "new.pgn", "md-kibo: old.gam: not a game file\n"},
  };
  for (const Case& c : cases) {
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
  EXPECT_FALSE(exists("edited.gib.$$$"));
}

TEST_F(ToolTest, UsageForWhatItDoesNotKnow) {
  write("a.pgn", TWO_GAMES);
  for (const char* args : {"", "a.pgn", "a.pgn b.txt", "a.txt b.pgn", "a.pgn b.pgn c.pgn", "--frob a.pgn b.gam",
                           "a.pgn -", "a.pgn - --to doc", "--game 0 a.pgn b.gam", "--list", "--to"}) {
    const ToolRun r = run(args);
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_EQ(r.err.rfind("usage: md-kibo", 0), 0u) << args;
  }
  EXPECT_FALSE(exists("b.gam"));
  EXPECT_FALSE(exists("b.txt"));
}
