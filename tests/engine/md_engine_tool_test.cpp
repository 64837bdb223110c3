// The md-engine tool against the engine it wraps: output formats, counts
// and exit codes. Skipped when the tool has not been built.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/fen.h"
#include "engine/perft.h"
#include "engine_fixture.h"

namespace {
struct ToolRun {
  int status;
  std::string out;
};

ToolRun run_tool(const std::string& arguments) {
  const std::string tool = std::string(MARU_BIN_DIR) + "/md-engine";
  std::string command = tool + " " + arguments + " 2>/dev/null";
  ToolRun run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.out += buffer;
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class MdEngineToolTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (!std::ifstream(std::string(MARU_BIN_DIR) + "/md-engine")) GTEST_SKIP() << "md-engine not built";
  }
};

TEST_F(MdEngineToolTest, MovesPerftAndDivide) {
  const ToolRun moves = run_tool("moves startpos");
  EXPECT_EQ(moves.status, 0);
  Move listed[MAX_LISTED_MOVES];
  factory();
  const int16_t n = list_targets(CHO, listed);
  std::string expected;
  for (int16_t i = 0; i < n; ++i)
    expected += square_name(listed[i].from_col, listed[i].from_row) + square_name(listed[i].to_col, listed[i].to_row) + "\n";
  EXPECT_EQ(moves.out, expected);

  const char* fen = "2ba1a3/4k4/4b4/p1p1pR2p/2n6/2P1c4/P3P1C1P/4C4/3KA4/RNB2ABN1 b";
  Board board{};
  int16_t side = 0;
  ASSERT_TRUE(read_fen(fen, board, side));
  copy_board(live_board, board);
  const int64_t nodes = perft_legal(side, 2);
  EXPECT_EQ(run_tool(std::string("perft 2 ") + fen).out, "Nodes searched: " + std::to_string(nodes) + "\n");
  copy_board(live_board, board);
  const int64_t pseudo = perft_pseudo(side, 2);
  EXPECT_EQ(run_tool(std::string("perft --pseudo 2 ") + fen).out, "Nodes searched: " + std::to_string(pseudo) + "\n");

  // divide: one line per legal first move, counts adding up to the total.
  std::istringstream lines(run_tool(std::string("divide 2 ") + fen).out);
  std::string line;
  int64_t sum = 0;
  int first_moves = 0;
  std::string last;
  while (std::getline(lines, line)) {
    last = line;
    const auto colon = line.find(": ");
    ASSERT_NE(colon, std::string::npos) << line;
    if (line.rfind("Nodes searched", 0) == 0) break;
    sum += std::stoll(line.substr(colon + 2));
    ++first_moves;
  }
  EXPECT_EQ(last, "Nodes searched: " + std::to_string(nodes));
  EXPECT_EQ(sum, nodes);
  copy_board(live_board, board);
  EXPECT_EQ(first_moves, perft_legal(side, 1));
}

TEST_F(MdEngineToolTest, ChooseAttackedAndErrors) {
  const ToolRun choice = run_tool("choose 1 4k4/9/9/9/9/3rrr3/9/9/4K4/9 w");
  EXPECT_EQ(choice.status, 0);
  // Mate: the computer's own choice is a pass, which is not legal in check.
  EXPECT_EQ(choice.out, "material_ratio 1\ncomputer e2e2 pass illegal\nbestmove (none)\n");
  EXPECT_NE(run_tool("choose 5 startpos").out.find("b1c3 0.3600"), std::string::npos);
  EXPECT_EQ(run_tool("attacked e10 w 4k4/9/9/9/9/9/9/9/3K5/4R4 b").out, "1\n");
  EXPECT_EQ(run_tool("attacked e10 w 4k4/9/9/9/9/9/9/4P4/3K5/4R4 b").out, "0\n");
  EXPECT_EQ(run_tool("moves 9/9 w").status, 1);
  EXPECT_EQ(run_tool("moves 4294967291RRRRRRRRRRRRRR/9/9/9/9/9/9/9/9/4K4 w").status, 1);
  EXPECT_EQ(run_tool("eval 4294967297RRRRRRRR/9/9/9/9/9/9/9/9/9 b").status, 1);
  EXPECT_EQ(run_tool("perft x startpos").status, 1);
  // Depths past the limit are refused even where they would be quick.
  const char* kings = "4k4/9/9/9/9/9/9/9/4K4/9 w";
  EXPECT_EQ(run_tool(std::string("perft 6 ") + kings).status, 0);
  EXPECT_EQ(run_tool(std::string("divide 6 ") + kings).status, 0);
  for (const char* deep : {"perft 7 ", "perft --pseudo 7 ", "divide 7 ", "perft 20 "}) {
    const ToolRun refused = run_tool(std::string(deep) + kings);
    EXPECT_EQ(refused.status, 1) << deep;
    EXPECT_EQ(refused.out, "") << deep;
  }
  EXPECT_EQ(run_tool("frobnicate").status, 1);
  EXPECT_EQ(run_tool("choose --variant xiangqi 1 startpos").status, 1);
}

// --help and --version answer on standard output with exit 0; anything
// else after them is a wrong command.
TEST_F(MdEngineToolTest, HelpAndVersion) {
  const ToolRun help = run_tool("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: md-engine moves FEN\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("md-engine uci\n"), std::string::npos);
  const ToolRun version = run_tool("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("md-engine (Maru-do) ") + MARU_VERSION + "\n");
  for (const char* wrong : {"--help x", "--version 2", "--helpme", ""}) {
    const ToolRun run = run_tool(wrong);
    EXPECT_EQ(run.status, 1) << wrong;
    EXPECT_EQ(run.out, "") << wrong;
  }
}

// choose and moves agree on the soldiers' direction where the side to move
// has no king on a palace point: neither king at all, HAN's king outside its
// palace, CHO's missing. The computer's move is one that moves lists.
TEST_F(MdEngineToolTest, ChooseAndMovesAgreeWithoutAKingInThePalace) {
  for (const char* fen : {"9/9/7b1/9/9/9/9/9/9/6p2 b", "k8/9/9/9/9/9/6p2/9/4K4/9 b", "4k4/9/9/9/9/9/9/2P6/9/9 w"}) {
    SCOPED_TRACE(fen);
    const ToolRun choice = run_tool(std::string("choose 1 ") + fen);
    const size_t at = choice.out.find("bestmove ");
    ASSERT_NE(at, std::string::npos) << choice.out;
    const std::string best = choice.out.substr(at + 9, choice.out.find_first_of(" \n", at + 9) - at - 9);
    // Built by appending: GCC 12's Release build takes a prepended literal
    // for an overlapping copy.
    std::string listed = "\n", line = "\n";
    listed += run_tool(std::string("moves ") + fen).out;
    line += best;
    line += '\n';
    EXPECT_NE(listed.find(line), std::string::npos) << best << " not in" << listed;
  }
}
}  // namespace
