// md-engine uci driven through its standard input and output: the
// handshake, the answers against `md-engine choose`, positions and moves it
// refuses, held answers, and the game record behind the repetition penalty.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/board.h"
#include "engine/fen.h"
#include "engine/perft.h"
#include "uci.h"

namespace {
const std::string TOOL = std::string(MARU_BIN_DIR) + "/md-engine";
const char* UCI_START = "rnba1abnr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ABNR w - - 0 1";

struct EngineRun {
  int status = -1;
  std::vector<std::string> lines;
  std::string text() const {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
  }
  bool has(const std::string& prefix) const {
    for (const std::string& l : lines)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::vector<std::string> starting(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& l : lines)
      if (l.rfind(prefix, 0) == 0) found.push_back(l);
    return found;
  }
};

// Runs `md-engine ARGS` with `input` on its standard input (then closed) and
// collects its standard output.
EngineRun run_engine(const std::vector<std::string>& args, const std::string& input) {
  int to_child[2], from_child[2];
  EngineRun run;
  if (pipe(to_child) != 0 || pipe(from_child) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    close(to_child[1]);
    close(from_child[0]);
    std::vector<char*> argv{const_cast<char*>(TOOL.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TOOL.c_str(), argv.data());
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = write(to_child[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(to_child[1]);
  });
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(from_child[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  close(from_child[0]);
  writer.join();
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) run.lines.push_back(line);
  return run;
}

EngineRun uci(const std::string& input) { return run_engine({"uci"}, input); }

// The bestmove line of `md-engine choose SEED FEN`, as UCI writes it.
std::string choose(unsigned seed, const std::string& fen) {
  std::vector<std::string> args{"choose", std::to_string(seed)};
  std::istringstream words(fen);
  std::string w;
  while (words >> w) args.push_back(w);
  const EngineRun run = run_engine(args, "");
  const std::vector<std::string> best = run.starting("bestmove ");
  if (best.empty()) return "(none)";
  std::string line = best.back();
  const auto pass = line.find(" pass");
  return pass == std::string::npos ? line : line.substr(0, pass);
}

// The FEN after the moves, made with the engine's own move application.
std::string fen_after(const std::string& fen, const std::vector<std::string>& moves) {
  Board board{};
  int16_t side = CHO;
  EXPECT_TRUE(read_fen(fen, board, side));
  reset_board_state();
  copy_board(live_board, board);
  for (const std::string& m : moves) {
    Move move{};
    EXPECT_TRUE(read_move(m, move)) << m;
    do_move(move);
    side = static_cast<int16_t>(HAN - side);
  }
  return write_fen(live_board, side);
}

std::string joined(const std::vector<std::string>& moves) {
  std::string text;
  for (const std::string& m : moves) text += " " + m;
  return text;
}

class UciTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::ifstream(TOOL)) GTEST_SKIP() << "md-engine not built";
  }
};

TEST_F(UciTest, HandshakeOptionsUnknownInputAndTheEnd) {
  const EngineRun run = uci(
      "uci\n"
      "isready\n"
      "\n"
      "frobnicate now\r\n"
      "setoption name UCI_Variant value janggicasual\n"
      "setoption name uci_variant value JANGGI\n"
      "setoption name UCI_Variant value xiangqi\n"
      "setoption name Hash value 16\n"
      "setoption name Seed value 12x\n"
      "setoption name Seed value -2\n"
      "setoption value 3\n"
      "debug on\n"
      "isready\n"
      "quit\n"
      "isready\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.text(),
            "id name Maru-do md-engine\n"
            "id author the Maru-do developers\n"
            "option name UCI_Variant type combo default janggicasual var janggi var janggicasual\n"
            "option name Seed type spin default -1 min -1 max 2147483647\n"
            "uciok\n"
            "readyok\n"
            "info string unknown command: frobnicate\n"
            "info string unsupported variant: xiangqi\n"
            "info string unknown option: hash\n"
            "info string Seed takes -1 to 2147483647, not 12x\n"
            "info string Seed takes -1 to 2147483647, not -2\n"
            "info string setoption needs a name\n"
            "readyok\n");
  // End of input without quit ends it as well.
  EXPECT_EQ(uci("isready\n").status, 0);
  EXPECT_EQ(uci("").status, 0);
}

// With Seed set, every answer is the game's choice for the position reached,
// as `md-engine choose` gives it, and comes after an info line ending in the
// same move.
TEST_F(UciTest, AnswersAreTheGamesChoiceForTheSeedAndPosition) {
  struct Case {
    std::string fen;  // "" for startpos
    std::vector<std::string> moves;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"", {"b1c3", "h10g8", "c4c5", "c7c6"}},  // a capture: CHO's soldier takes on c6 next
      {"", {"e2e2", "e9e9", "b1c3"}},           // passes of both sides
      {"rbna1anbr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RBNA1ANBR b - - 0 1", {"g10f8"}},
      {"2ba1a3/4k4/4b4/p1p1pR2p/2n6/2P1c4/P3P1C1P/4C4/3KA4/RNB2ABN1 b - - 0 1", {}},
      {"4k4/9/9/9/9/3rrr3/9/9/4K4/9 w - - 0 1", {}},  // mate: (none)
      {"3k5/9/9/9/9/9/9/9/9/4K4 w - - 3 40", {"e1e2", "d10e10"}},
      // Both kings off their palace points: the soldiers' direction as the
      // game's turn finds it.
      {"4K4/9/9/A8/4b4/3R2a2/9/1r4p2/2k5N/b2b5 b", {}},
  };
  for (const Case& c : cases) {
    const std::string start = c.fen.empty() ? UCI_START : c.fen;
    const std::string final_fen = fen_after(start, c.moves);
    for (unsigned seed : {0u, 1u, 7u, 2026u}) {
      const std::string position = (c.fen.empty() ? "position startpos" : "position fen " + c.fen) +
                                   (c.moves.empty() ? "" : " moves" + joined(c.moves));
      const EngineRun run = uci("setoption name Seed value " + std::to_string(seed) + "\n" + position + "\ngo depth 5\n");
      const std::string expected = choose(seed, final_fen);
      ASSERT_EQ(run.lines.size(), 2u) << position << "\n" << run.text();
      EXPECT_EQ(run.lines[1], expected) << position << " seed " << seed;
      if (expected == "bestmove (none)") {
        EXPECT_EQ(run.lines[0], "info depth 0 score mate 0");
        continue;
      }
      EXPECT_EQ(run.lines[0].rfind("info depth 2 ", 0), 0u) << run.lines[0];
      const std::string pv = " pv " + expected.substr(9);
      EXPECT_EQ(run.lines[0].substr(run.lines[0].size() - pv.size()), pv) << run.lines[0];
    }
  }
  // A side without a king and without a move has no legal move either.
  EXPECT_EQ(uci("position fen 4k4/9/9/9/9/9/9/9/9/9 w - - 0 1\ngo\n").text(),
            "info depth 0 score cp 0\nbestmove (none)\n");
  // Every form of go gets the same answer, and the answer does not move the
  // position on: asking twice gives the same move.
  const EngineRun forms = uci(
      "setoption name Seed value 3\nposition startpos moves b1c3\n"
      "go\ngo depth 1\ngo movetime 10\ngo wtime 1000 btime 1000 winc 10 binc 10 movestogo 20\n"
      "go nodes 5 mate 2\n");
  const std::vector<std::string> best = forms.starting("bestmove ");
  ASSERT_EQ(best.size(), 5u) << forms.text();
  for (const std::string& b : best) EXPECT_EQ(b, choose(3, fen_after(UCI_START, {"b1c3"})));
}

// A position or a move list that cannot be taken leaves the previous
// position, its record included, as it was.
TEST_F(UciTest, RefusedPositionsAndMovesKeepThePreviousPosition) {
  const std::string before = "setoption name Seed value 11\nposition startpos moves b1c3 b10c8\n";
  const std::string expected = choose(11, fen_after(UCI_START, {"b1c3", "b10c8"}));
  struct Refused {
    const char* command;
    const char* says;
  };
  const Refused refused[] = {
      {"position", "info string position takes startpos or fen FEN, then moves"},
      {"position startpos e2e3", "info string position takes startpos or fen FEN, then moves"},
      {"position fen", "info string position takes startpos or fen FEN, then moves"},
      {"position fen 9/9 w", "info string not a position: 9/9 w"},
      {"position fen startpos", "info string not a position: startpos"},
      {"position fen rnba1abnr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ABNR x moves b1c3",
       "info string not a position"},
      {"position startpos moves b1c3 zz", "info string illegal move zz after 1 moves"},
      {"position startpos moves j1j2", "info string illegal move j1j2 after 0 moves"},
      {"position startpos moves e2e4", "info string illegal move e2e4 after 0 moves"},      // no such step
      {"position startpos moves a7a6", "info string illegal move a7a6 after 0 moves"},      // HAN's soldier, CHO to move
      {"position startpos moves e2e2 e10e10", "info string illegal move e10e10 after 1 moves"},  // no king there
      {"position startpos moves a1a2a3", "info string illegal move a1a2a3 after 0 moves"},
      // The guard on e2 stands between the king and the chariot: it may not leave the file.
      {"position fen 4k4/9/9/9/9/9/9/4r4/4A4/4K4 w moves e2d3", "info string illegal move e2d3 after 0 moves"},
      // In check no pass.
      {"position fen 4k4/9/9/9/9/9/9/4r4/9/4K4 w moves e1e1", "info string illegal move e1e1 after 0 moves"},
  };
  for (const Refused& r : refused) {
    const EngineRun run = uci(before + r.command + "\ngo\n");
    ASSERT_EQ(run.lines.size(), 3u) << r.command << "\n" << run.text();
    EXPECT_EQ(run.lines[0].rfind(r.says, 0), 0u) << r.command << ": " << run.lines[0];
    EXPECT_EQ(run.lines[2], expected) << r.command;
  }
}

// go infinite and go ponder answer at stop or ponderhit; other commands are
// answered meanwhile, and a new position or go lets the held answer out first.
TEST_F(UciTest, InfiniteAndPonderHoldTheAnswer) {
  const std::string best = choose(4, UCI_START);
  const EngineRun run = uci(
      "setoption name Seed value 4\nposition startpos\n"
      "go infinite\nisready\nstop\nstop\n"
      "go ponder\nponderhit\n"
      "go infinite\nposition startpos\nisready\n");
  const std::vector<std::string>& l = run.lines;
  ASSERT_EQ(l.size(), 8u) << run.text();
  EXPECT_EQ(l[0].rfind("info depth 2", 0), 0u);
  EXPECT_EQ(l[1], "readyok");
  EXPECT_EQ(l[2], best);
  EXPECT_EQ(l[3].rfind("info depth 2", 0), 0u);  // the second stop had nothing to let out
  EXPECT_EQ(l[4], best);
  EXPECT_EQ(l[5].rfind("info depth 2", 0), 0u);
  EXPECT_EQ(l[6], best);
  EXPECT_EQ(l[7], "readyok");
  EXPECT_EQ(run.status, 0);
}

// The moves of a position are the game record: three moves that repeat the
// three before them make the move that would close the cycle again cost
// 0.6, as in the game, though the board is the start position again.
TEST_F(UciTest, MovesRepeatingACycleMeetTheRepetitionPenalty) {
  unsigned seed = 0;
  while (seed < 200 && choose(seed, UCI_START) != "bestmove b1c3") ++seed;
  ASSERT_LT(seed, 200u) << "no seed chooses b1c3 at the start";
  const std::string set_seed = "setoption name Seed value " + std::to_string(seed) + "\n";
  const std::vector<std::string> cycle = {"b1c3", "b10c8", "c3b1", "c8b10", "b1c3", "b10c8", "c3b1", "c8b10"};
  const EngineRun repeated = uci(set_seed + "position startpos moves" + joined(cycle) + "\ngo\n");
  ASSERT_EQ(repeated.lines.size(), 2u) << repeated.text();
  EXPECT_NE(repeated.lines[1], "bestmove b1c3");
  // ucinewgame and a position without moves forget the record.
  const EngineRun fresh = uci(set_seed + "position startpos moves" + joined(cycle) + "\nucinewgame\ngo\n" +
                        "position startpos moves" + joined(cycle) + "\nposition fen " + UCI_START + "\ngo\n");
  EXPECT_EQ(fresh.starting("bestmove "), (std::vector<std::string>{"bestmove b1c3", "bestmove b1c3"}));
  // The cycle played once is no repetition yet.
  const std::vector<std::string> once(cycle.begin(), cycle.begin() + 4);
  const EngineRun four = uci(set_seed + "position startpos moves" + joined(once) + "\ngo\n");
  EXPECT_EQ(four.starting("bestmove "), std::vector<std::string>{"bestmove b1c3"});
}

// The record holds 32,766 moves: a list of that many is played, one more is
// refused before any move is read. (Two passes in a row end the game, so
// the list ends with two moves.)
TEST_F(UciTest, TheLongestMoveList) {
  std::string passes;
  for (int i = 0; i < 32764 / 2; ++i) passes += " e2e2 e9e9";
  const EngineRun longest =
      uci("setoption name Seed value 1\nposition startpos moves" + passes + " b1c3 b10c8\ngo\n");
  ASSERT_EQ(longest.lines.size(), 2u) << longest.text().substr(0, 400);
  EXPECT_EQ(longest.lines[1], choose(1, fen_after(UCI_START, {"b1c3", "b10c8"})));
  const EngineRun too_long = uci("position startpos moves" + passes + " b1c3 b10c8 e2e2\nisready\n");
  EXPECT_EQ(too_long.text(), "info string more than 32766 moves\nreadyok\n");
}
}  // namespace
