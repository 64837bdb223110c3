// Three md-servers in a cluster on loopback, each game's log kept on all
// three: the server leading the log killed in the middle of a game that
// two players and a thousand watchers read through it, the game going on
// through the others with every message read once and in order by each;
// every watcher's link closed at once; then all three stopped and started
// again, the log whole and the game going on. A server without the
// cluster's secret is kept out of it, and md-server refuses cluster
// options that would let one in.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/broker_link.h"
#include "server_fixture.h"

using server_test::TestServer;

namespace {

const std::string MD_SERVER = std::string(MARU_BIN_DIR) + "/md-server";
const char* const GAME = "maru.g.c1c2c3c4c5c6c7c8c9cacbcccdcecfd0";

// What a server's log says when it takes the lead of the games' stream.
const char* const LEADER_LINE = "new stream leader for 'MARU > MARU_GAMES'";

class Cluster : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int& p : ports_) {
      p = server_test::free_port();
      if (!routes_.empty()) routes_ += ',';
      routes_ += "nats-route://127.0.0.1:";
      routes_ += std::to_string(p);
    }
    for (int i = 0; i < 3; ++i) {
      servers_.push_back(std::make_unique<TestServer>(MD_SERVER));
      servers_[i]->extra = {"--websocket=off", "--cluster=test", "--cluster-listen=127.0.0.1:" + std::to_string(ports_[i]),
                            "--routes=" + routes_, secret_.option()};
    }
  }
  void TearDown() override {
    for (int16_t l : opened_) broker_close(l);
  }

  // Starts the servers whose numbers are given and waits until each is ready.
  void start(const std::vector<int>& which) {
    std::string error;
    for (int i : which) ASSERT_TRUE(servers_[i]->launch(error)) << error;
    for (int i : which) {
      ASSERT_TRUE(servers_[i]->wait_ready(error, 120000)) << error;
      EXPECT_NE(servers_[i]->printed().find(", cluster test\n"), std::string::npos) << servers_[i]->printed();
    }
  }

  // Which server's log shows it taking the lead of the stream, or -1 (none
  // or several).
  int leader() const {
    int found = -1;
    for (int i = 0; i < 3; ++i) {
      std::ifstream in(servers_[i]->store() + "/nats-server.log");
      std::stringstream s;
      s << in.rdbuf();
      if (s.str().find(LEADER_LINE) == std::string::npos) continue;
      if (found >= 0) return -1;
      found = i;
    }
    return found;
  }

  int16_t open(const std::vector<int>& order) {
    std::string urls;
    for (int i : order) {
      if (!urls.empty()) urls += ',';
      urls += servers_[i]->url();
    }
    char error[256] = "";
    const int16_t l = broker_open(urls.c_str(), 5000, error, sizeof error);
    EXPECT_NE(l, BROKER_NONE) << error;
    if (l != BROKER_NONE) opened_.push_back(l);
    return l;
  }

  // Sends message n (id "m<n>", expected after n - 1), again and again
  // while no server answers, for at most wait_ms; its outcome and seq.
  BrokerSent send(int16_t link, int n, uint64_t& seq, uint32_t wait_ms = 30000) {
    const uint64_t deadline = broker_clock_ms() + wait_ms;
    BrokerSent sent = BROKER_FAILED;
    char reason[256] = "";
    while (broker_clock_ms() < deadline) {
      std::string id = "m";
      id += std::to_string(n);
      const uint32_t ticket = broker_send(link, GAME, id.c_str(), static_cast<uint64_t>(n - 1), "move " + std::to_string(n));
      sent = BROKER_PENDING;
      for (int i = 0; i < 100 && sent == BROKER_PENDING; ++i) sent = broker_sent(link, ticket, 100, seq, reason, sizeof reason);
      if (sent != BROKER_FAILED && sent != BROKER_PENDING) return sent;
      usleep(100000);
    }
    ADD_FAILURE() << "message " << n << " never stored: " << reason;
    return sent;
  }

  // The whole log read from its start: "move 1", "move 2", ... with seqs
  // 1, 2, ... and nothing else.
  void expect_log(int16_t link, int count) {
    char error[256] = "";
    // A reader is made only while the link is connected.
    int16_t reader = BROKER_NONE;
    for (const uint64_t deadline = broker_clock_ms() + 30000; reader == BROKER_NONE && broker_clock_ms() < deadline;)
      reader = broker_follow(link, GAME, 1, error, sizeof error);
    ASSERT_NE(reader, BROKER_NONE) << error;
    std::vector<std::string> got;
    BrokerMessage m;
    while (static_cast<int>(got.size()) < count && broker_next(reader, 10000, m) == BROKER_MESSAGE) {
      EXPECT_EQ(m.seq, got.size() + 1);
      got.push_back(m.payload);
    }
    while (broker_next(reader, 300, m) == BROKER_MESSAGE) got.push_back(m.payload);
    broker_unfollow(reader);
    std::vector<std::string> want;
    for (int n = 1; n <= count; ++n) want.push_back("move " + std::to_string(n));
    EXPECT_EQ(got, want);
  }

  static constexpr const char* SECRET = "the club's secret\n";
  server_test::SecretFile secret_{SECRET};
  int ports_[3] = {};
  std::string routes_;
  std::vector<std::unique_ptr<TestServer>> servers_;
  std::vector<int16_t> opened_;
};

std::string slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a route that dials port without credentials hears: the server's
// INFO, then its answer to CONNECT and PING (at most 5 s in all).
std::string bare_route(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  std::string heard;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return "no connection";
  }
  bool said = false;
  for (const uint64_t deadline = broker_clock_ms() + 5000; broker_clock_ms() < deadline;) {
    if (!said && heard.find("\r\n") != std::string::npos) {
      const std::string words = "CONNECT {\"verbose\":false,\"name\":\"stranger\",\"cluster\":\"test\"}\r\nPING\r\n";
      said = write(fd, words.data(), words.size()) == static_cast<ssize_t>(words.size());
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[2048];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;  // closed
    heard.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return heard;
}

// One reader's view of the game: the seqs and payloads it was given, in
// the order given.
struct Seen {
  int16_t reader = BROKER_NONE;
  std::vector<uint64_t> seqs;
  std::vector<std::string> payloads;
  uint64_t done_at = 0;  // when it had read up to the count last waited for
};

// Reads with every reader (from threads, each its share, as the load
// generator does) until each has count messages or wait_ms has passed.
void read_up_to(std::vector<Seen>& all, size_t count, uint32_t wait_ms) {
  const uint64_t deadline = broker_clock_ms() + wait_ms;
  std::vector<std::thread> threads;
  const size_t shares = std::min<size_t>(8, all.size());
  for (size_t t = 0; t < shares; ++t)
    threads.emplace_back([&, t] {
      for (bool busy = true; busy && broker_clock_ms() < deadline;) {
        busy = false;
        bool got = false;
        for (size_t i = t; i < all.size(); i += shares) {
          Seen& s = all[i];
          if (s.seqs.size() >= count) continue;
          busy = true;
          BrokerMessage m;
          while (s.seqs.size() < count && broker_next(s.reader, 0, m) == BROKER_MESSAGE) {
            s.seqs.push_back(m.seq);
            s.payloads.push_back(m.payload);
            got = true;
          }
          if (s.seqs.size() >= count) s.done_at = broker_clock_ms();
        }
        if (busy && !got) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  for (std::thread& t : threads) t.join();
}

// Whether each reader has read moves 1 to count, each once and in order.
void expect_read(const std::vector<Seen>& all, int count, const char* who) {
  std::vector<uint64_t> seqs;
  std::vector<std::string> payloads;
  for (int n = 1; n <= count; ++n) {
    seqs.push_back(static_cast<uint64_t>(n));
    payloads.push_back("move " + std::to_string(n));
  }
  size_t wrong = 0;
  for (const Seen& s : all)
    if (s.seqs != seqs || s.payloads != payloads) {
      if (++wrong == 1) {
        std::string got;
        for (const std::string& p : s.payloads) got += p + "; ";
        ADD_FAILURE() << who << ": a reader read " << got;
      }
    }
  EXPECT_EQ(wrong, 0u) << who << ": readers that lost or repeated a move, of " << all.size();
}

TEST_F(Cluster, LeaderKilledMidGameLosesAndRepeatsNothingAndAllThreeRestartWhole) {
  start({0, 1, 2});
  const int lead = leader();
  ASSERT_GE(lead, 0) << "no single stream leader in the servers' logs";
  // Both players are on the leader, the others after it in their lists;
  // so are the watchers, many links each reading the game.
  std::vector<int> order = {lead};
  for (int i = 0; i < 3; ++i)
    if (i != lead) order.push_back(i);
  const int16_t players[2] = {open(order), open(order)};
  ASSERT_NE(players[0], BROKER_NONE);
  ASSERT_NE(players[1], BROKER_NONE);
  constexpr int WATCHERS = 1000;
  std::vector<int16_t> watchers;
  for (int i = 0; i < WATCHERS; ++i) {
    watchers.push_back(open(order));
    ASSERT_NE(watchers.back(), BROKER_NONE) << i;
  }
  opened_.resize(2);  // the watchers are closed by the test itself
  char error[256] = "";
  std::vector<Seen> both(2), crowd(WATCHERS);
  for (int p = 0; p < 2; ++p) {
    both[p].reader = broker_follow(players[p], GAME, 1, error, sizeof error);
    ASSERT_NE(both[p].reader, BROKER_NONE) << error;
  }
  for (int i = 0; i < WATCHERS; ++i) {
    crowd[i].reader = broker_follow(watchers[i], GAME, 1, error, sizeof error);
    ASSERT_NE(crowd[i].reader, BROKER_NONE) << error;
  }

  // The players move in turn, each reading the other's move before its own.
  uint64_t seq = 0;
  auto move = [&](int n) {
    ASSERT_EQ(send(players[(n - 1) % 2], n, seq), BROKER_STORED) << n;
    EXPECT_EQ(seq, static_cast<uint64_t>(n));
    read_up_to(both, static_cast<size_t>(n), 15000);
  };
  for (int n = 1; n <= 10; ++n) move(n);
  read_up_to(crowd, 10, 15000);
  expect_read(both, 10, "players");
  expect_read(crowd, 10, "watchers");

  // Move 11 stored, and the leader killed before anyone has read it: the
  // readers learn of it from the others.
  ASSERT_EQ(send(players[0], 11, seq), BROKER_STORED);
  servers_[lead]->kill_nats(SIGKILL);
  const uint64_t killed = broker_clock_ms();
  // The players find another server by themselves: for 5 s after the kill,
  // the longest time either is not connected, and both connected at the end;
  // meanwhile their readers read on.
  uint64_t longest_away = 0;
  bool both_back = false;
  std::thread watch([&] {
    uint64_t away_since[2] = {0, 0};
    while (broker_clock_ms() - killed < 5000) {
      const uint64_t now = broker_clock_ms();
      for (int p = 0; p < 2; ++p)
        if (broker_state(players[p]) != BROKER_CONNECTED) {
          if (!away_since[p]) away_since[p] = now;
          longest_away = std::max(longest_away, now - away_since[p]);
        } else {
          away_since[p] = 0;
        }
      usleep(1000);
    }
    both_back = broker_state(players[0]) == BROKER_CONNECTED && broker_state(players[1]) == BROKER_CONNECTED;
  });
  read_up_to(both, 11, 15000);
  const uint64_t read_11 = std::max(both[0].done_at, both[1].done_at);
  watch.join();
  EXPECT_TRUE(both_back);
  EXPECT_LT(longest_away, 5000u);
  // The game goes on once the two left have chosen a new leader.
  ASSERT_EQ(send(players[1], 12, seq), BROKER_STORED);
  const uint64_t stored_12 = broker_clock_ms();
  read_up_to(both, 12, 15000);
  std::printf("after the kill: a player away at most %llu ms, move 11 read by both at %llu ms; "
              "move 12 stored at %llu ms, read by both %llu ms later\n",
              static_cast<unsigned long long>(longest_away), static_cast<unsigned long long>(read_11 - killed),
              static_cast<unsigned long long>(stored_12 - killed),
              static_cast<unsigned long long>(std::max(both[0].done_at, both[1].done_at) - stored_12));
  for (int n = 13; n <= 20; ++n) move(n);
  // Resends of messages the old leader stored, and the new one, count once.
  for (int n : {10, 20}) {
    const BrokerSent again = send(players[n % 2], n, seq);
    EXPECT_TRUE(again == BROKER_DUPLICATE || again == BROKER_WRONG_LAST) << n << ": " << again;
  }
  read_up_to(both, 20, 15000);
  read_up_to(crowd, 20, 30000);
  uint64_t last = 0;
  for (const Seen& s : crowd) last = std::max(last, s.done_at);
  std::printf("%d watchers read all 20 moves %llu ms after the kill\n", WATCHERS,
              static_cast<unsigned long long>(last - killed));
  expect_read(both, 20, "players");
  expect_read(crowd, 20, "watchers");
  expect_log(players[1], 20);

  // Every watcher closed at once, from threads, while its reader is open.
  {
    std::vector<std::thread> closers;
    for (int t = 0; t < 8; ++t)
      closers.emplace_back([&, t] {
        for (size_t i = static_cast<size_t>(t); i < watchers.size(); i += 8) broker_close(watchers[i]);
      });
    for (std::thread& t : closers) t.join();
    BrokerMessage m;
    for (const Seen& s : crowd) {
      EXPECT_EQ(broker_next(s.reader, 0, m), BROKER_LOST);
      broker_unfollow(s.reader);
    }
  }

  // The killed server back on its store catches up; then all three stopped
  // and started again, and the game resumes where it was.
  start({lead});
  for (const Seen& s : both) broker_unfollow(s.reader);
  for (int16_t l : players) broker_close(l);
  opened_.clear();
  for (auto& s : servers_) s->stop(SIGTERM);
  for (auto& s : servers_) EXPECT_TRUE(WIFEXITED(s->exit_status()) && WEXITSTATUS(s->exit_status()) == 0);
  start({0, 1, 2});
  const int16_t again[2] = {open({0, 1, 2}), open({2, 1, 0})};
  ASSERT_NE(again[0], BROKER_NONE);
  ASSERT_NE(again[1], BROKER_NONE);
  expect_log(again[0], 20);
  for (int p = 0; p < 2; ++p) {
    both[p] = Seen{};
    both[p].reader = broker_follow(again[p], GAME, 21, error, sizeof error);
    ASSERT_NE(both[p].reader, BROKER_NONE) << error;
  }
  for (int n = 21; n <= 22; ++n) {
    ASSERT_EQ(send(again[(n - 1) % 2], n, seq), BROKER_STORED) << n;
    EXPECT_EQ(seq, static_cast<uint64_t>(n));
    read_up_to(both, static_cast<size_t>(n - 20), 15000);
  }
  for (const Seen& s : both) {
    EXPECT_EQ(s.seqs, (std::vector<uint64_t>{21, 22}));
    EXPECT_EQ(s.payloads, (std::vector<std::string>{"move 21", "move 22"}));
    broker_unfollow(s.reader);
  }
}

// A fourth server routed to the three with another secret never joins:
// the three turn its routes away, so it never finds the games' stream (a
// member would be ready at once, the stream being there). A route that
// brings no credentials at all is refused too. Neither the secret nor the
// password made from it is in a member's store (configuration, log,
// games) or its output.
TEST_F(Cluster, AServerWithoutTheSecretIsKeptOut) {
  start({0, 1, 2});
  for (auto& s : servers_)
    EXPECT_EQ(slurp(s->store() + "/nats-server.log").find("authentication error"), std::string::npos) << s->store();

  server_test::SecretFile other("another secret\n");
  TestServer stranger(MD_SERVER);
  stranger.extra = {"--websocket=off", "--cluster=test",
                    "--cluster-listen=127.0.0.1:" + std::to_string(server_test::free_port()), "--routes=" + routes_,
                    other.option()};
  std::string error;
  ASSERT_TRUE(stranger.launch(error)) << error;
  EXPECT_FALSE(stranger.wait_ready(error, 8000));
  EXPECT_EQ(stranger.printed(), "");  // running all the while, not refused
  for (auto& s : servers_)
    EXPECT_NE(slurp(s->store() + "/nats-server.log").find("authentication error"), std::string::npos) << s->store();
  EXPECT_NE(slurp(stranger.store() + "/nats-server.log").find("Authorization Violation"), std::string::npos);

  const std::string heard = bare_route(ports_[0]);
  EXPECT_NE(heard.find("\"auth_required\":true"), std::string::npos) << heard;
  EXPECT_NE(heard.find("-ERR 'Authorization Violation'"), std::string::npos) << heard;
  EXPECT_EQ(heard.find("PONG"), std::string::npos) << heard;

  // The three still keep the games.
  const int16_t link = open({1});
  ASSERT_NE(link, BROKER_NONE);
  uint64_t seq = 0;
  EXPECT_EQ(send(link, 1, seq), BROKER_STORED);

  std::string hex;
  for (unsigned char c : std::string(SECRET, std::strlen(SECRET) - 1)) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  for (auto& s : servers_) {
    EXPECT_EQ(s->printed().find("secret"), std::string::npos) << s->printed();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(s->store()))
      if (entry.is_regular_file()) {
        const std::string text = slurp(entry.path().string());
        EXPECT_EQ(text.find("club's secret"), std::string::npos) << entry.path();
        EXPECT_EQ(text.find(hex), std::string::npos) << entry.path();
      }
  }
}

TEST(ClusterOptions, RefusedWithTheReason) {
  server_test::SecretFile secret("s3cret\n"), shared("s3cret\n", 0640), empty(" \n");
  const std::string missing = secret.path() + ".missing";
  const std::string folder = std::filesystem::path(secret.path()).parent_path().string();
  const std::string club = "--cluster=club", listen = "--cluster-listen=127.0.0.1:6222";
  struct Case {
    std::vector<std::string> words;
    std::string says;
  } cases[] = {
      {{"--cluster-listen=127.0.0.1:6222"}, "need --cluster=NAME"},
      {{secret.option()}, "need --cluster=NAME"},
      {{club, secret.option()}, "needs --cluster-listen"},
      {{"--cluster=a b", listen}, "letters, digits"},
      {{club, listen, "--routes=127.0.0.1:6223"}, "nats-route://HOST:PORT"},
      {{club, listen, "--routes=nats-route://h:0"}, "not a port"},
      {{club, "--cluster-listen=127.0.0.1", "--routes=nats-route://h:1"}, "expected HOST:PORT"},
      // A route's credentials would be on the command line for all to read.
      {{club, listen, "--routes=nats-route://maru-route:pw@h:6223", secret.option()}, "without credentials"},
      // Nothing to hold the routes to: anyone reaching the port would join.
      {{club, listen, "--routes=nats-route://h:6223"}, "give each the same --cluster-secret=FILE"},
      {{club, listen, "--cluster-secret=" + missing}, "can't read the cluster secret " + missing + ": No such file"},
      {{club, listen, "--cluster-secret=" + folder}, "the cluster secret " + folder + " is not a file"},
      {{club, listen, shared.option()}, "may be read or changed by others than its owner (chmod 600 " + shared.path()},
      {{club, listen, empty.option()}, "the cluster secret " + empty.path() + " is empty"},
      {{club, listen, "--cluster-secret"}, "--cluster-secret needs a value"},
  };
  for (const Case& c : cases) {
    // Bounded, and on a store of its own, should one start after all.
    std::string command = "timeout 20 " + MD_SERVER + " '--store=" + folder + "/store'";
    for (const std::string& w : c.words) command += " '" + w + "'";
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buffer[512];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    const int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), 2) << command;
    EXPECT_NE(out.find(c.says), std::string::npos) << command << ": " << out;
    EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
  }
}

}  // namespace
