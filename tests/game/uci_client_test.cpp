// The UCI client's settings, answers and positions, and the peer process
// under it.
#include "uci_client/uci_client.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core/board.h"
#include "engine/fen.h"
#include "platform/peer_process.h"
#include "../process_running.h"

namespace {
using Words = std::vector<std::string>;

TEST(EngineCommand, SplitAsAShellSplitsWordsWithNothingExpanded) {
  struct Case {
    const char* text;
    Words words;
  };
  // Blanks and tabs part the words and make none of their own at the ends. Quoted and bare pieces
  // that touch join up: c'd'"e" is the one word cde. Inside double quotes a backslash takes the
  // quote after it, while inside single quotes it stays as typed. An empty pair of quotes still
  // counts as a word, so x '' "" gives three.
  const Case cases[] = {
      {"fairy-stockfish", {"fairy-stockfish"}},
      {"  /usr/games/fairy-stockfish   bench\t", {"/usr/games/fairy-stockfish", "bench"}},
      {"engine 'two words' \"and $HOME `id` \\\"q\\\"\"", {"engine", "two words", "and $HOME `id` \"q\""}},
      {"a\\ b c'd'\"e\"", {"a b", "cde"}},
      {"x '' \"\"", {"x", "", ""}},
      {"say *.gam ; rm -rf / | cat", {"say", "*.gam", ";", "rm", "-rf", "/", "|", "cat"}},
      {"back\\\\slash 'it\\s'", {"back\\slash", "it\\s"}},
  };
  for (const Case& c : cases) {
    // Both start empty for each case, so words or a message from an earlier case cannot make this
    // one pass.
    Words words;
    std::string error;
    EXPECT_TRUE(split_command_words(c.text, words, error)) << c.text << ": " << error;
    EXPECT_EQ(words, c.words) << c.text;
  }
  // Refused are a text without a single word, a quote without its end, a backslash with nothing
  // after it, and a control character (\a is byte 7). Each refusal must also fill in the message.
  for (const char* bad : {"", "   ", "open 'quote", "open \"quote", "ends\\", "bell\a"}) {
    Words words;
    std::string error;
    EXPECT_FALSE(split_command_words(bad, words, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(EngineOptions, NameValueAndGoWordsAreCheckedBeforeTheyAreSent) {
  std::string name, value, error;
  EXPECT_TRUE(read_engine_option("Hash=64", name, value, error));
  EXPECT_EQ(name, "Hash");
  EXPECT_EQ(value, "64");
  // The first = ends the name and later ones belong to the value, so /a/b=c.nnue comes through
  // whole.
  EXPECT_TRUE(read_engine_option("EvalFile=/a/b=c.nnue", name, value, error));
  EXPECT_EQ(name, "EvalFile");
  EXPECT_EQ(value, "/a/b=c.nnue");
  EXPECT_TRUE(read_engine_option("Clear Hash=", name, value, error));
  EXPECT_EQ(name, "Clear Hash");
  // The value still held /a/b=c.nnue from the call before, so this also shows that an empty value
  // overwrites the old one. The = itself is required: plain "Hash" is refused below.
  EXPECT_EQ(value, "");
  // A line end would start a command of its own; "value" would move where
  // the engine reads the value from.
  for (const char* bad : {"Hash", "=1", " =1", "Hash=1\nquit", "Skill value=3", "name=3", "a\tb=1"})
    EXPECT_FALSE(read_engine_option(bad, name, value, error)) << bad;

  // Words may be combined in one text, and each but infinite is followed by its number.
  for (const char* good : {"movetime 1000", "depth 1", "wtime 60000 btime 60000 winc 1000 binc 1000 movestogo 40",
                           "nodes 5000", "infinite", "depth 3 movetime 500"})
    EXPECT_TRUE(check_go_words(good, error)) << good << ": " << error;
  // The numbers must be plain digits: a missing one, a sign, an exponent or a word is refused. A
  // line end is refused here for the same reason as in an option.
  for (const char* bad :
       {"", "movetime", "movetime -5", "movetime 1e3", "depth one", "ponder", "searchmoves a1a2", "movetime 100\nquit"})
    EXPECT_FALSE(check_go_words(bad, error)) << bad;
}

TEST(EngineLimits, TheTimeGivenAndFiveSecondsOrAMinute) {
  struct Case {
    const char* go;
    int16_t side;
    uint32_t limit;
  };
  // With movetime the limit is that time plus 5000 ms, also when another word stands before it.
  // With clocks it is the mover's own: from "wtime 30000 btime 2000" CHO gets 30000 + 5000 = 35000
  // and HAN 2000 + 5000 = 7000. If the text gives the side no time, as with only wtime for HAN,
  // the limit is 60000.
  const Case cases[] = {
      {"movetime 1000", CHO, 6000},
      {"movetime 50", HAN, 5050},
      {"wtime 30000 btime 2000", CHO, 35000},
      {"wtime 30000 btime 2000", HAN, 7000},
      {"wtime 30000", HAN, 60000},
      {"depth 1", CHO, 60000},
      {"nodes 100", HAN, 60000},
      {"infinite", CHO, 60000},
      {"depth 9 movetime 200", CHO, 5200},
  };
  for (const Case& c : cases) EXPECT_EQ(answer_limit_ms(c.go, c.side), c.limit) << c.go << " side " << c.side;
}

TEST(EngineAnswers, BestmovePassesAndWhatCannotBeRead) {
  struct Case {
    const char* line;
    EngineLine kind;
    // Compared only for BESTMOVE; the other kinds leave it empty.
    Move move;
  };
  // The letter gives the column from a = 0 and the rank less one gives the row, so e9e10 is {4, 8,
  // 4, 9}. File j and ranks 0 and 11 lie off the board. A move to its own square, e2e2, is still a
  // BESTMOVE with its squares filled in; PASS is kept for (none) and 0000.
  const Case cases[] = {
      {"bestmove b1c3", EngineLine::BESTMOVE, {1, 0, 2, 2}},
      {"bestmove e9e10 ponder e2e3", EngineLine::BESTMOVE, {4, 8, 4, 9}},
      {"bestmove e10e9", EngineLine::BESTMOVE, {4, 9, 4, 8}},
      {"bestmove\te2e2", EngineLine::BESTMOVE, {4, 1, 4, 1}},
      {"bestmove (none)", EngineLine::PASS, {}},
      {"bestmove 0000", EngineLine::PASS, {}},
      {"uciok", EngineLine::UCIOK, {}},
      {"readyok", EngineLine::READYOK, {}},
      {"info depth 5 pv a1a2", EngineLine::OTHER, {}},
      {"Fairy-Stockfish 14 by Fabian Fichter", EngineLine::OTHER, {}},
      {"", EngineLine::OTHER, {}},
      {"bestmove", EngineLine::UNREADABLE, {}},
      {"bestmove j1j2", EngineLine::UNREADABLE, {}},
      {"bestmove a0a1", EngineLine::UNREADABLE, {}},
      {"bestmove a11a1", EngineLine::UNREADABLE, {}},
      {"bestmove e2", EngineLine::UNREADABLE, {}},
      {"info \x01\x02", EngineLine::UNREADABLE, {}},
  };
  for (const Case& c : cases) {
    // No square has a coordinate of -1, so a field the reader forgets to fill shows up in the
    // comparison below.
    Move m{-1, -1, -1, -1};
    EXPECT_EQ(read_engine_line(c.line, m), c.kind) << c.line;
    if (c.kind == EngineLine::BESTMOVE) {
      EXPECT_EQ(m.from_col, c.move.from_col) << c.line;
      EXPECT_EQ(m.from_row, c.move.from_row) << c.line;
      EXPECT_EQ(m.to_col, c.move.to_col) << c.line;
      EXPECT_EQ(m.to_row, c.move.to_row) << c.line;
    }
  }
}

// The client and md-engine share one move text; every move written reads
// back as itself, the two-digit ranks ("b10") included.
TEST(EngineAnswers, MovesInMdEnginesDialect) {
  // Each of the 90 squares is tried with three target rows: the two end rows and its own. The
  // target column is mirrored, so from column 4 with its own row the move stays on its square,
  // which is how a pass is written.
  for (int16_t fc = 0; fc < 9; ++fc)
    for (int16_t fr = 0; fr < 10; ++fr)
      for (int16_t tr : {int16_t{0}, int16_t{9}, fr}) {
        // 8 - fc is computed as an int, and brace initialisation takes no narrowing, so the cast
        // is needed.
        const Move m{fc, fr, static_cast<int16_t>(8 - fc), tr};
        Move a{};
        ASSERT_TRUE(read_move(move_name(m), a)) << move_name(m);
        EXPECT_EQ(a.from_col, m.from_col);
        EXPECT_EQ(a.from_row, m.from_row);
        EXPECT_EQ(a.to_col, m.to_col);
        EXPECT_EQ(a.to_row, m.to_row);
      }
}

TEST(EnginePositions, TheStartAndTheMovesWithAPassAndACapture) {
  const std::vector<Move> moves = {
      {0, 3, 0, 4},  // CHO's zol a4a5
      {0, 0, 0, 0},  // HAN passes: its king's square twice
      {0, 4, 0, 5},  // a5a6
      {0, 6, 0, 5},  // HAN's zol takes it
      {0, 0, 0, 0},  // CHO passes
  };
  // The pass entries carry no king's square, so it comes from the side on move, which alternates
  // from CHO: the second entry is HAN's and becomes e9e9, the fifth is CHO's and becomes e2e2.
  EXPECT_EQ(position_command(factory_board, CHO, moves),
            "position fen " + write_fen(factory_board, CHO) + " - - 0 1 moves a4a5 e9e9 a5a6 a7a6 e2e2");
  // With an empty list the word "moves" is left out too.
  EXPECT_EQ(position_command(factory_board, HAN, {}), "position fen " + write_fen(factory_board, HAN) + " - - 0 1");
  Board read{};
  int16_t side = -1;
  EXPECT_TRUE(read_fen(engine_fen(factory_board, HAN), read, side));
  EXPECT_EQ(side, HAN);
}

// A board set up with CHO at the top goes to the engine turned over, and
// its answers come back.
TEST(EnginePositions, AnUpsideDownBoardIsTurnedOverBothWays) {
  Board turned{};
  // Cells lie ten to a column, and only the rows are turned: what stands on row 3 goes to row 6,
  // and the columns keep their places.
  for (int16_t col = 0; col < 9; ++col)
    for (int16_t row = 0; row < 10; ++row) turned.cells[col * 10 + row] = factory_board.cells[col * 10 + 9 - row];
  EXPECT_FALSE(upside_down(factory_board));
  EXPECT_TRUE(upside_down(turned));
  // Once turned over, the position gives the engine the same text as the usual set-up, so the
  // engine need not know which way up the board is.
  EXPECT_EQ(engine_fen(turned, CHO), engine_fen(factory_board, CHO));
  // CHO's zol on (0, 6) steps to (0, 5): a4a5 for the engine; HAN's king on
  // (4, 1) passes as e9e9.
  EXPECT_EQ(position_command(turned, CHO, {{0, 6, 0, 5}, {0, 0, 0, 0}}),
            "position fen " + write_fen(factory_board, CHO) + " - - 0 1 moves a4a5 e9e9");
  // The engine's b1c3 comes back with rows 0 and 2 as 9 and 7 and the columns kept, hence b10c8.
  const Move back = move_from_engine(turned, Move{1, 0, 2, 2});
  EXPECT_EQ(move_name(back), "b10c8");
}

// The dialogue with a small engine: a move asked before the opening
// dialogue is done waits for it, and an answer behind info lines already
// written is read by a look that does not wait.
TEST(EngineDialogue, AskedEarlyAndAnsweredBehindInfoLines) {
  engine_settings = EngineSettings{};
  engine_settings.command = "sh";
  engine_settings.words = {"sh", "-c",
                           "while read line; do case $line in uci) sleep 0.3; echo uciok;; isready) echo readyok;; "
                           "go*) echo 'info depth 1'; echo 'info depth 2'; echo 'bestmove b1c3';; quit) exit;; "
                           "esac; done"};
  std::string reason;
  ASSERT_TRUE(engine_start(reason)) << reason;
  EXPECT_EQ(engine_ready(0, reason), EngineReady::WAITING);
  const uint64_t before = peer_clock_ms();
  ASSERT_TRUE(engine_ask(factory_board, CHO, {}, CHO, reason)) << reason;
  EXPECT_GE(peer_clock_ms() - before, 200u) << "it waited for uciok";
  EXPECT_EQ(engine_ready(0, reason), EngineReady::READY);
  usleep(100000);
  Move m{};
  bool pass = true;
  ASSERT_EQ(engine_wait(0, m, pass, reason), EngineWait::ANSWERED) << reason;
  EXPECT_FALSE(pass);
  EXPECT_EQ(move_name(m), "b1c3");
  engine_quit();
  EXPECT_FALSE(engine_running());
  engine_settings = EngineSettings{};
}

// --- the peer process -----------------------------------------------------------

int16_t start_shell(const char* script) {
  // The null ends the argument list; without it the length would be unknown to the callee.
  const char* argv[] = {"sh", "-c", script, nullptr};
  char error[128];
  const int16_t peer = peer_start(argv, error, sizeof error);
  // EXPECT and not ASSERT, because GoogleTest's fatal checks can stand only in functions that
  // return void. After a failure the caller goes on with PEER_NONE.
  EXPECT_NE(peer, PEER_NONE) << error;
  return peer;
}

TEST(PeerProcess, LinesBothWaysTimeLimitsAndTheEnd) {
  // The shell stops in read x until a line is sent, which gives the test a quiet peer to time out
  // on. The last words have no line end.
  const int16_t peer = start_shell("echo hello; echo oops >&2; read x; echo \"got $x\"; printf 'last words'");
  char line[64];
  ASSERT_EQ(peer_read_line(peer, 5000, line, sizeof line), PEER_LINE);
  EXPECT_STREQ(line, "hello");
  const uint64_t before = peer_clock_ms();
  // The shell's "oops" went to standard error; if that were mixed into the lines, it would turn up
  // here instead of the timeout. The timeout must also leave the peer usable for the exchange that
  // follows.
  EXPECT_EQ(peer_read_line(peer, 50, line, sizeof line), PEER_TIMEOUT);
  EXPECT_GE(peer_clock_ms() - before, 50u);
  EXPECT_TRUE(peer_write_line(peer, "ping"));
  ASSERT_EQ(peer_read_line(peer, 5000, line, sizeof line), PEER_LINE);
  EXPECT_STREQ(line, "got ping");
  // The end of the output closes an unfinished line, so it is handed over as a line first, and
  // PEER_ENDED comes only on the next read.
  ASSERT_EQ(peer_read_line(peer, 5000, line, sizeof line), PEER_LINE);
  EXPECT_STREQ(line, "last words");
  EXPECT_EQ(peer_read_line(peer, 5000, line, sizeof line), PEER_ENDED);
  peer_end(peer, 100);
}

// A line is cut to the caller's size; one past the limit is the peer's
// fault, dropped to its end, and the next line reads as ever.
TEST(PeerProcess, LongLinesAreCutAndCarriageReturnsDropped) {
  const int16_t peer = start_shell(
      "printf 'abcdefghij\\r\\nxy\\r\\n'; head -c 200000 /dev/zero | tr '\\0' x; printf '\\nnext\\n';"
      "printf '%s\\nlast\\n' \"$(head -c 66000 /dev/zero | tr '\\0' y)\"");
  char line[5];
  ASSERT_EQ(peer_read_line(peer, 5000, line, sizeof line), PEER_LINE);
  EXPECT_STREQ(line, "abcd");
  ASSERT_EQ(peer_read_line(peer, 5000, line, sizeof line), PEER_LINE);
  EXPECT_STREQ(line, "xy");
  EXPECT_EQ(peer_read_line(peer, 5000, line, sizeof line), PEER_TOO_LONG);
  ASSERT_EQ(peer_read_line(peer, 5000, line, sizeof line), PEER_LINE);
  EXPECT_STREQ(line, "next");
  // Just past the limit, its end read with it.
  EXPECT_EQ(peer_read_line(peer, 5000, line, sizeof line), PEER_TOO_LONG);
  ASSERT_EQ(peer_read_line(peer, 5000, line, sizeof line), PEER_LINE);
  EXPECT_STREQ(line, "last");
  EXPECT_EQ(peer_read_line(peer, 5000, line, sizeof line), PEER_ENDED);
  peer_end(peer, 100);
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string word; status >> word;)
    if (word == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
  return 0;
}

// A peer that writes without end: every look comes back soon with a
// line, and what is kept of the flood stays small.
TEST(PeerProcess, AFloodWithoutEndIsReadAsItComes) {
  const int16_t peer = start_shell("yes 'info depth 1 score cp 0 nodes 1 pv a4a5'");
  char line[64];
  const long before = resident_kib();
  const uint64_t start = peer_clock_ms();
  long lines = 0;
  uint64_t slowest = 0;
  while (peer_clock_ms() - start < 1000) {
    const uint64_t asked = peer_clock_ms();
    ASSERT_EQ(peer_read_line(peer, 5000, line, sizeof line), PEER_LINE);
    slowest = std::max(slowest, peer_clock_ms() - asked);
    ++lines;
  }
  EXPECT_STREQ(line, "info depth 1 score cp 0 nodes 1 pv a4a5");
  EXPECT_GT(lines, 10000);
  EXPECT_LT(slowest, 200u);
  EXPECT_LT(resident_kib() - before, 16 * 1024) << "KiB kept of the flood";
  peer_end(peer, 100);
}

// What a peer started goes with it, when it quit by itself and when it was
// killed.
TEST(PeerProcess, ItsChildrenEndWithIt) {
  for (uint32_t grace : {0u, 2000u}) {
    SCOPED_TRACE(grace);
    const int16_t peer = start_shell("sleep 1000 & echo $!; sh -c 'sleep 1000 & echo $!; wait' & read x; exit 0");
    char line[32];
    std::vector<pid_t> family;
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(peer_read_line(peer, 5000, line, sizeof line), PEER_LINE);
      family.push_back(static_cast<pid_t>(std::atol(line)));
    }
    for (pid_t pid : family) EXPECT_TRUE(running(pid)) << pid;
    peer_end(peer, grace);
    for (pid_t pid : family) {
      for (int i = 0; i < 200 && running(pid); ++i) usleep(10000);
      EXPECT_FALSE(running(pid)) << pid;
      kill(pid, SIGKILL);
    }
  }
}

TEST(PeerProcess, AProgramThatIsMissingOrGoneOrDeafHarmsNothing) {
  const char* missing[] = {"no-such-engine-here", nullptr};
  char error[128] = "";
  EXPECT_EQ(peer_start(missing, error, sizeof error), PEER_NONE);
  EXPECT_STREQ(error, "No such file or directory");

  // Writing to a peer that has ended gives false, and no SIGPIPE ends us.
  const int16_t gone = start_shell("exit 0");
  char line[16];
  EXPECT_EQ(peer_read_line(gone, 5000, line, sizeof line), PEER_ENDED);
  // (Its output may close a moment before its input does.)
  bool wrote = true;
  for (int i = 0; i < 200 && wrote; ++i) {
    wrote = peer_write_line(gone, "anyone there?");
    if (wrote) usleep(10000);
  }
  EXPECT_FALSE(wrote);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  peer_end(gone, 100);

  // A peer that pays no heed to the end of its input is killed after the
  // grace, and waited for.
  const int16_t deaf = start_shell("while :; do :; done");
  const uint64_t before = peer_clock_ms();
  peer_end(deaf, 200);
  const uint64_t took = peer_clock_ms() - before;
  EXPECT_GE(took, 200u);
  EXPECT_LT(took, 3000u);
  EXPECT_FALSE(peer_write_line(deaf, "x")) << "the handle is free";
}
}  // namespace
