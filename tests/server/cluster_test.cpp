// Three md-servers in a cluster on loopback, each game's log kept on all
// three: the server leading the log killed in the middle of a game, the
// game going on through the others with every message once and in order;
// then all three stopped and started again, the log whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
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
    int ports[3];
    std::string routes;
    for (int& p : ports) {
      p = server_test::free_port();
      if (!routes.empty()) routes += ',';
      routes += "nats-route://127.0.0.1:";
      routes += std::to_string(p);
    }
    for (int i = 0; i < 3; ++i) {
      servers_.push_back(std::make_unique<TestServer>(MD_SERVER));
      servers_[i]->extra = {"--websocket=off", "--cluster=test", "--cluster-listen=127.0.0.1:" + std::to_string(ports[i]),
                            "--routes=" + routes};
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
    // A reader is made by the cluster's leader: after a kill, once the two
    // left have chosen one.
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

  std::vector<std::unique_ptr<TestServer>> servers_;
  std::vector<int16_t> opened_;
};

TEST_F(Cluster, LeaderKilledMidGameLosesAndRepeatsNothingAndAllThreeRestartWhole) {
  start({0, 1, 2});
  const int lead = leader();
  ASSERT_GE(lead, 0) << "no single stream leader in the servers' logs";
  // The client is on the leader, the others after it in its list.
  std::vector<int> order = {lead};
  for (int i = 0; i < 3; ++i)
    if (i != lead) order.push_back(i);
  const int16_t link = open(order);
  ASSERT_NE(link, BROKER_NONE);

  uint64_t seq = 0;
  for (int n = 1; n <= 10; ++n) {
    ASSERT_EQ(send(link, n, seq), BROKER_STORED);
    ASSERT_EQ(seq, static_cast<uint64_t>(n));
  }

  servers_[lead]->kill_nats(SIGKILL);
  const uint64_t killed = broker_clock_ms();
  // The client finds another server by itself: for 5 s after the kill,
  // the longest time it is not connected, and connected at the end.
  uint64_t away_since = 0, longest_away = 0;
  while (broker_clock_ms() - killed < 5000) {
    const uint64_t now = broker_clock_ms();
    if (broker_state(link) != BROKER_CONNECTED) {
      if (!away_since) away_since = now;
      longest_away = std::max(longest_away, now - away_since);
    } else {
      away_since = 0;
    }
    usleep(1000);
  }
  EXPECT_EQ(broker_state(link), BROKER_CONNECTED);
  EXPECT_LT(longest_away, 5000u);
  // The game goes on once the two left have chosen a new leader.
  for (int n = 11; n <= 20; ++n) {
    ASSERT_EQ(send(link, n, seq), BROKER_STORED) << n;
    EXPECT_EQ(seq, static_cast<uint64_t>(n));
    if (n == 11)
      std::printf("longest away %llu ms; message 11 stored %llu ms after the kill\n",
                  static_cast<unsigned long long>(longest_away),
                  static_cast<unsigned long long>(broker_clock_ms() - killed));
  }
  // Resends of messages the old leader stored, and the new one, count once.
  for (int n : {10, 20}) {
    const BrokerSent again = send(link, n, seq);
    std::printf("message %d sent again: %d (seq %llu)\n", n, again, static_cast<unsigned long long>(seq));
    EXPECT_TRUE(again == BROKER_DUPLICATE || again == BROKER_WRONG_LAST) << n << ": " << again;
  }
  expect_log(link, 20);

  // The killed server back on its store catches up; then all three stopped
  // and started again.
  start({lead});
  broker_close(link);
  opened_.clear();
  for (auto& s : servers_) s->stop(SIGTERM);
  for (auto& s : servers_) EXPECT_TRUE(WIFEXITED(s->exit_status()) && WEXITSTATUS(s->exit_status()) == 0);
  start({0, 1, 2});
  const int16_t again = open({0, 1, 2});
  ASSERT_NE(again, BROKER_NONE);
  expect_log(again, 20);
  ASSERT_EQ(send(again, 21, seq), BROKER_STORED);
  EXPECT_EQ(seq, 21u);
}

TEST(ClusterOptions, RefusedWithTheReason) {
  struct Case {
    std::vector<std::string> words;
    const char* says;
  } cases[] = {
      {{"--cluster-listen=127.0.0.1:6222"}, "need --cluster=NAME"},
      {{"--cluster=club"}, "needs --cluster-listen"},
      {{"--cluster=a b", "--cluster-listen=127.0.0.1:6222"}, "letters, digits"},
      {{"--cluster=club", "--cluster-listen=127.0.0.1:6222", "--routes=127.0.0.1:6223"}, "nats-route://HOST:PORT"},
      {{"--cluster=club", "--cluster-listen=127.0.0.1:6222", "--routes=nats-route://h:0"}, "not a port"},
      {{"--cluster=club", "--cluster-listen=127.0.0.1", "--routes=nats-route://h:1"}, "expected HOST:PORT"},
  };
  for (const Case& c : cases) {
    std::string command = MD_SERVER;
    for (const std::string& w : c.words) command += " '" + w + "'";
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buffer[512];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    const int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), 2) << command;
    EXPECT_NE(out.find(c.says), std::string::npos) << command << ": " << out;
  }
}

}  // namespace
