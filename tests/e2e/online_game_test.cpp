// Two real md programs, headless, playing one online game through a real
// md-server (Debian's nats-server) started for the test on free loopback
// ports with a temporary store: a whole game with a pass and an accepted
// take-back, the server killed and started again mid-game, one program
// killed and started again with --join, and the faults said before the
// window. Their saved games must hold the same moves.
#include <signal.h>
#include <spawn.h>

#include <regex>
#include <thread>

#include "../server/server_fixture.h"
#include "e2e_support.h"

namespace {

bool nats_installed() { return std::system("command -v nats-server >/dev/null 2>&1") == 0; }

// One md running in the background in its folder, its key script given.
class Md {
 public:
  Md(const fs::path& folder, const std::vector<std::string>& args, const std::string& keys) : folder_(folder) {
    std::ofstream(folder / "keys.txt") << keys << "\n";
    std::string command = "cd " + quoted(folder.string()) +
                          " && MARU_VIDEO=headless MARU_KEYS=keys.txt MARU_FINAL_SHOT=final.png exec " +
                          quoted(BIN + "/md");
    for (const std::string& a : args) command += " " + quoted(a);
    command += " >out.txt 2>err.txt";
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = -1;
  }
  ~Md() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Its exit code, waiting at most wait_ms (then it is killed: -1).
  int wait(uint32_t wait_ms) {
    const uint64_t deadline = server_test::clock_ms() + wait_ms;
    int status = 0;
    while (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0) {
      if (server_test::clock_ms() >= deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void kill_now() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::string out() const { return slurp(folder_ / "out.txt"); }
  std::string err() const { return slurp(folder_ / "err.txt"); }

 private:
  fs::path folder_;
  pid_t pid_ = -1;
};

// Waits (at most wait_ms) until path exists.
bool appears(const fs::path& path, uint32_t wait_ms) {
  const uint64_t deadline = server_test::clock_ms() + wait_ms;
  while (!fs::exists(path)) {
    if (server_test::clock_ms() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The code the host printed, waiting at most wait_ms for it.
std::string printed_code(const Md& host, uint32_t wait_ms) {
  const std::regex line("^Game code: ([0-9A-Z]{5}-[0-9A-Z]{5})\n");
  const uint64_t deadline = server_test::clock_ms() + wait_ms;
  for (;;) {
    std::smatch m;
    const std::string out = host.out();
    if (std::regex_search(out, m, line)) return m[1];
    if (server_test::clock_ms() >= deadline) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// HAN (the host) passes four times, the last time in check, and loses;
// CHO's middle soldier walks up and gives check. Both save and quit.
const char* const HOST_KEYS = "p p p p\nEsc\ns h a n Enter\nq y";
const char* const SAVE_AND_QUIT_CHO = "Esc\ns c h o Enter\nq y";
const size_t GAME_FILE_OF_EIGHT_MOVES = 208 + 3 * 8;

class OnlineGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!nats_installed()) GTEST_SKIP() << "nats-server is not installed";
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    fs::create_directory(host_dir.path() / "h");
    fs::create_directory(join_dir.path() / "j");
  }
  fs::path host_folder() const { return host_dir.path() / "h"; }
  fs::path join_folder() const { return join_dir.path() / "j"; }
  std::vector<std::string> host_args() const { return {"--host", "--server=" + server.url()}; }
  std::vector<std::string> join_args(const std::string& code) const {
    return {"--join=" + code, "--server", server.url()};
  }
  // Both saved games, byte for byte the same, of moves moves.
  void expect_same_games(size_t bytes) {
    const std::string han = slurp(host_folder() / "han.gam"), cho = slurp(join_folder() / "cho.gam");
    EXPECT_EQ(han.size(), bytes);
    EXPECT_EQ(han, cho);
  }

  server_test::TestServer server{BIN + "/md-server"};
  TempFolder host_dir, join_dir;
};
}  // namespace

TEST_F(OnlineGameTest, AWholeGameWithAPassAndAnAcceptedTakeBack) {
  // The host answers CHO's take-back request (the box comes on CHO's turn,
  // after HAN's first pass) with y, and once stops to the main menu and
  // continues (t, c) on its own turn.
  Md host(host_folder(), host_args(),
          "await:Game_code shot:code.png\np y p p t c p p\nshot:end.png Esc\ns h a n Enter\nq y");
  const std::string code = printed_code(host, 10000);
  ASSERT_FALSE(code.empty()) << host.out() << host.err();
  Md joiner(join_folder(), join_args(code),
            "4 4 4 5\nb\n4 4 4 5\n4 5 4 6\n4 6 4 7\n4 7 4 8\nEsc\ns c h o Enter\nq y");
  EXPECT_EQ(joiner.wait(60000), 0) << joiner.err();
  EXPECT_EQ(host.wait(20000), 0) << host.err();
  EXPECT_EQ(host.out().rfind("Game code: " + code + "\n", 0), 0u) << host.out();
  expect_same_games(GAME_FILE_OF_EIGHT_MOVES);

  // The code box over the middle of the board until the join, wider than
  // the box of the end ("CHO Win !"), which stands there at the end.
  const Mode& vga = MODES[0];
  const auto black = [&](const char* name, int left, int right) {
    Picture shot;
    EXPECT_TRUE(read_png(host_folder() / name, shot)) << name;
    return shot.rgb.empty() ? -1 : shot.count(left, vga.row_y(4) + 10, right, vga.row_y(4) + 14, BLACK);
  };
  const int box_left = vga.column_x(2) - 24, box_right = vga.column_x(2) - 4;
  EXPECT_GT(black("code.png", box_left, box_right), 50);
  EXPECT_LT(black("end.png", box_left, box_right), 10);
  EXPECT_GT(black("end.png", vga.column_x(3), vga.column_x(5)), 300);
}

TEST_F(OnlineGameTest, TheServerKilledMidGameLosesNothing) {
  Md host(host_folder(), host_args(), HOST_KEYS);
  const std::string code = printed_code(host, 10000);
  ASSERT_FALSE(code.empty()) << host.err();
  // CHO's second move is made while the server is gone, and goes once it
  // is back.
  Md joiner(join_folder(), join_args(code),
            std::string("4 4 4 5\nshot:second_turn.png await:server_lost@30000\n4 5 4 6\n4 6 4 7\n4 7 4 8\n") +
                SAVE_AND_QUIT_CHO);
  ASSERT_TRUE(appears(join_folder() / "second_turn.png", 20000)) << joiner.err();
  server.kill_nats(SIGKILL);
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  EXPECT_EQ(joiner.wait(90000), 0) << joiner.err();
  EXPECT_EQ(host.wait(30000), 0) << host.err();
  expect_same_games(GAME_FILE_OF_EIGHT_MOVES);
}

TEST_F(OnlineGameTest, AProgramKilledMidGameResumesWithJoin) {
  Md host(host_folder(), host_args(), HOST_KEYS);
  const std::string code = printed_code(host, 10000);
  ASSERT_FALSE(code.empty()) << host.err();
  {
    Md joiner(join_folder(), join_args(code), "4 4 4 5\nshot:second_turn.png await:never_drawn@60000");
    ASSERT_TRUE(appears(join_folder() / "second_turn.png", 20000)) << joiner.err();
    joiner.kill_now();
  }
  // The same folder (its seat file) and code: the game comes back from the
  // log, CHO to move.
  Md again(join_folder(), join_args(code), std::string("4 5 4 6\n4 6 4 7\n4 7 4 8\n") + SAVE_AND_QUIT_CHO);
  EXPECT_EQ(again.wait(60000), 0) << again.err();
  EXPECT_EQ(host.wait(20000), 0) << host.err();
  expect_same_games(GAME_FILE_OF_EIGHT_MOVES);
}

TEST_F(OnlineGameTest, FaultsAreSaidBeforeTheWindow) {
  TempFolder folder;
  const int dead_port = server_test::free_port();
  const std::string dead = "nats://127.0.0.1:" + std::to_string(dead_port);
  const std::string ghost = "ABCDE-FGH23";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--host", "--server=" + dead}, "Maru-do can't reach the server " + dead + ": "},
      {{"--join=" + ghost, "--server=" + server.url()}, "There is no game " + ghost + " on " + server.url() + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const uint64_t start = server_test::clock_ms();
    const RunResult r = run_md(folder.path(), c.args, "");
    EXPECT_LT(server_test::clock_ms() - start, 5000u);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(folder.path() / "final.png"));  // no window opened
  }
  // A full game: host, join, and a third program with the code.
  Md host(host_folder(), host_args(), "await:never_drawn@30000");
  const std::string code = printed_code(host, 10000);
  ASSERT_FALSE(code.empty());
  Md joiner(join_folder(), join_args(code), "await:never_drawn@30000");
  ASSERT_TRUE(appears(join_folder() / "MARU.INI", 10000));
  const RunResult third = run_md(folder.path(), join_args(code), "");
  EXPECT_EQ(third.code, 1);
  EXPECT_EQ(third.err, "Game " + code + " already has two players\n");
}

// A client whose packets to the server are dropped (a blackhole: no refusal,
// no close) is shown away on the other's status line within 10 s; its move
// made meanwhile goes once the blackhole is gone, and the game ends as ever.
// In a network of the test's own, where only the server's address the
// joiner uses (127.0.0.2) is cut off.
TEST(OnlineBlackholeTest, InsideAPrivateNetwork) {
  if (!server_test::in_private_network()) GTEST_SKIP() << "run by OnlineBlackholeTest.AwayWithinTenSecondsAndBackAfter";
  TempFolder root;
  const fs::path host_folder = root.path() / "h", join_folder = root.path() / "j", store = root.path() / "store";
  fs::create_directories(host_folder);
  fs::create_directories(join_folder);
  const std::string p = std::to_string(server_test::free_port());
  const std::string command = "exec " + quoted(BIN + "/md-server") + " --listen=0.0.0.0:" + p +
                              " --websocket=off --store=" + quoted(store.string()) + " >" +
                              quoted((root.path() / "server.txt").string()) + " 2>&1";
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t server = -1;
  ASSERT_EQ(posix_spawn(&server, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
  struct EndServer {
    pid_t pid;
    ~EndServer() {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } end_server{server};
  const uint64_t ready_by = server_test::clock_ms() + 20000;
  while (slurp(root.path() / "server.txt").find("Maru-do server: ") == std::string::npos) {
    ASSERT_LT(server_test::clock_ms(), ready_by) << "md-server not ready";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Md host(host_folder, {"--host", "--server=nats://127.0.0.1:" + p},
          "await:Game_code\np\nawait:CHO_away@30000 shot:away.png\np p p\nEsc\ns h a n Enter\nq y");
  const std::string code = printed_code(host, 10000);
  ASSERT_FALSE(code.empty()) << host.err();
  // The joiner holds its second move until it finds HAN away too.
  Md joiner(join_folder, {"--join=" + code, "--server=nats://127.0.0.2:" + p},
            std::string("4 4 4 5\nshot:second_turn.png await:HAN_away@30000\n4 5 4 6\n4 6 4 7\n4 7 4 8\n") +
                SAVE_AND_QUIT_CHO);
  ASSERT_TRUE(appears(join_folder / "second_turn.png", 20000)) << joiner.err();
  const auto nft = [](std::vector<std::string> words) {
    words.insert(words.begin(), "nft");
    return server_test::run(words);
  };
  ASSERT_EQ(nft({"add", "table", "inet", "maru_bh"}), 0);
  ASSERT_EQ(nft({"add", "chain", "inet", "maru_bh", "out", "{ type filter hook output priority 0; policy accept; }"}), 0);
  ASSERT_EQ(nft({"add", "rule", "inet", "maru_bh", "out", "ip", "daddr", "127.0.0.2", "tcp", "dport", p, "drop"}), 0);
  ASSERT_EQ(nft({"add", "rule", "inet", "maru_bh", "out", "ip", "saddr", "127.0.0.2", "tcp", "sport", p, "drop"}), 0);
  const uint64_t cut = server_test::clock_ms();
  const bool away = appears(host_folder / "away.png", 15000);
  const uint64_t seen = server_test::clock_ms() - cut;
  nft({"delete", "table", "inet", "maru_bh"});
  ASSERT_TRUE(away) << host.err();
  EXPECT_LE(seen, 10000u);
  EXPECT_EQ(joiner.wait(120000), 0) << joiner.err();
  EXPECT_EQ(host.wait(30000), 0) << host.err();
  const std::string han = slurp(host_folder / "han.gam"), cho = slurp(join_folder / "cho.gam");
  EXPECT_EQ(han.size(), GAME_FILE_OF_EIGHT_MOVES);
  EXPECT_EQ(han, cho);
}

TEST(OnlineBlackholeTest, AwayWithinTenSecondsAndBackAfter) {
  if (server_test::in_private_network()) GTEST_SKIP();
  if (!nats_installed()) GTEST_SKIP() << "nats-server is not installed";
  std::string why;
  const int code = server_test::run_test_in_private_network("OnlineBlackholeTest.InsideAPrivateNetwork", why, 240000);
  if (code == server_test::SKIPPED) GTEST_SKIP() << why;
  EXPECT_EQ(code, 0);
}

// The online options as the other options take them, and what they refuse.
TEST(OnlineOptionsTest, RefusedCombinations) {
  TempFolder folder;
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--join=HELLO"}, "md: --join: HELLO is no game code (XXXXX-XXXXX)\nTry md --help.\n"},
      {{"--join"}, "md: --join needs a value\nTry md --help.\n"},
      {{"--side=red", "--host"}, "md: --side: red is neither cho nor han\nTry md --help.\n"},
      {{"--side", "cho"}, "md: --side needs --host\nTry md --help.\n"},
      {{"--server=nats://127.0.0.1:1"}, "md: --server needs --host or --join\nTry md --help.\n"},
      {{"--host", "--join", "ABCDE-FGH23"}, "md: --host and --join exclude each other\nTry md --help.\n"},
      {{"--host=yes"}, "md: --host takes no value\nTry md --help.\n"},
      {{"--host", "--engine=fairy-stockfish"},
       "md: --engine plays the computer's sides; an online game has none\nTry md --help.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const RunResult r = run_md(folder.path(), c.args, "");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, c.err);
  }
  const RunResult help = run_md(folder.path(), {"--help"}, "");
  EXPECT_NE(help.out.find("  --join=CODE "), std::string::npos);
  EXPECT_NE(help.out.find("  --side=cho|han "), std::string::npos);
}
