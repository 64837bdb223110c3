// md-server as its users meet it: the ready line, the end on SIGTERM, the
// message without nats-server, the administrator's password kept off the
// disk, and a player's connection refused everything but playing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/broker_link.h"
#include "platform/posix/broker_admin.h"
#include "server_fixture.h"

using server_test::TestServer;

namespace {

const std::string MD_SERVER = std::string(MARU_BIN_DIR) + "/md-server";
const char* const GAME = "maru.g.0123456789abcdef0123456789abcdef";

// Runs a shell command line; its output (both streams) and exit code.
int shell(const std::string& command, std::string& output) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buffer[512];
  output.clear();
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) output.append(buffer, n);
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whether a TCP connection to the loopback port is taken.
bool tcp_connects(const std::string& port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(std::atoi(port.c_str())));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

int16_t open_link(const TestServer& server) {
  char error[256] = "";
  const int16_t link = broker_open(server.url().c_str(), 5000, error, sizeof error);
  EXPECT_NE(link, BROKER_NONE) << error;
  return link;
}

TEST(MdServer, SaysWherePlayersConnectAndEndsCleanlyOnSigterm) {
  TestServer server(MD_SERVER);
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  EXPECT_EQ(server.printed(), "Maru-do server: " + server.url() + " (window), " + server.ws_url() + " (page)\n");
  const pid_t nats = server.nats_pid();
  ASSERT_GT(nats, 0);
  // The page's port answers too.
  EXPECT_TRUE(tcp_connects(server.ws_url().substr(server.ws_url().rfind(':') + 1)));

  // The administrator's password is in nats-server's environment only.
  const std::string environment = read_all("/proc/" + std::to_string(nats) + "/environ");
  const size_t at = environment.find("MARU_ADMIN_PASSWORD=");
  ASSERT_NE(at, std::string::npos);
  const std::string password = environment.substr(at + 20, environment.find('\0', at) - at - 20);
  EXPECT_GE(password.size(), 32u);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(server.store()))
    if (entry.is_regular_file()) {
      EXPECT_EQ(read_all(entry.path()).find(password), std::string::npos) << entry.path();
    }

  server.stop(SIGTERM);
  EXPECT_TRUE(WIFEXITED(server.exit_status()) && WEXITSTATUS(server.exit_status()) == 0) << server.exit_status();
  EXPECT_NE(kill(nats, 0), 0) << "nats-server outlived md-server";
}

TEST(MdServer, WithoutTheWebsocketAndWithoutNatsServer) {
  TestServer server(MD_SERVER);
  server.extra = {"--websocket=off"};
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  EXPECT_EQ(server.printed(), "Maru-do server: " + server.url() + " (window)\n");

  std::string output;
  EXPECT_EQ(shell("MARU_NATS_SERVER=/nonexistent/nats-server " + MD_SERVER + " --store=" + server.store(), output), 1);
  EXPECT_EQ(output, "md-server needs Debian's nats-server: apt install nats-server\n");
  EXPECT_EQ(shell(MD_SERVER + " --listen=127.0.0.1:http", output), 2);
  EXPECT_NE(output.find("not a port"), std::string::npos) << output;
}

TEST(MdServer, KilledOutrightItTakesNatsServerWithIt) {
  TestServer server(MD_SERVER);
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  const pid_t nats = server.nats_pid();
  ASSERT_GT(nats, 0);
  server.stop(SIGKILL);
  const uint64_t deadline = server_test::clock_ms() + 10000;
  while (kill(nats, 0) == 0 && server_test::clock_ms() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(kill(nats, 0), 0) << "nats-server outlived md-server";
}

class PlayerPermissions : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.extra = {"--max-connections=8"};
    std::string error;
    ASSERT_TRUE(server_.start(error)) << error;
    link_ = open_link(server_);
    ASSERT_NE(link_, BROKER_NONE);
    // A game with a message in it, for the calls that would reach it.
    const uint32_t ticket = broker_send(link_, GAME, "p1", 0, "sealed");
    uint64_t seq = 0;
    char reason[256] = "";
    ASSERT_EQ(broker_sent(link_, ticket, 5000, seq, reason, sizeof reason), BROKER_STORED) << reason;
  }
  void TearDown() override { broker_close(link_); }

  TestServer server_{MD_SERVER};
  int16_t link_ = BROKER_NONE;
};

TEST_F(PlayerPermissions, TheJetStreamCallsBeyondPlayingAreRefused) {
  struct Case {
    const char* subject;
    const char* body;
  } cases[] = {
      {"$JS.API.INFO", ""},
      {"$JS.API.STREAM.NAMES", ""},
      {"$JS.API.STREAM.LIST", ""},
      {"$JS.API.STREAM.INFO.MARU_GAMES", ""},
      {"$JS.API.STREAM.CREATE.MINE", "{\"name\":\"MINE\",\"subjects\":[\"mine.>\"]}"},
      {"$JS.API.STREAM.UPDATE.MARU_GAMES", "{\"name\":\"MARU_GAMES\",\"subjects\":[\">\"]}"},
      {"$JS.API.STREAM.DELETE.MARU_GAMES", ""},
      {"$JS.API.STREAM.PURGE.MARU_GAMES", ""},
      {"$JS.API.STREAM.MSG.GET.MARU_GAMES", "{\"seq\":1}"},
      {"$JS.API.STREAM.MSG.DELETE.MARU_GAMES", "{\"seq\":1}"},
      {"$JS.API.CONSUMER.CREATE.MARU_GAMES", "{\"stream_name\":\"MARU_GAMES\",\"config\":{}}"},
      {"$JS.API.CONSUMER.DURABLE.CREATE.MARU_GAMES.spy", "{\"stream_name\":\"MARU_GAMES\",\"config\":{}}"},
      {"$JS.API.CONSUMER.LIST.MARU_GAMES", ""},
      {"$JS.API.CONSUMER.NAMES.MARU_GAMES", ""},
      {"$JS.API.CONSUMER.INFO.MARU_GAMES.any", ""},
      {"$JS.API.CONSUMER.DELETE.MARU_GAMES.any", ""},
      {"$JS.API.CONSUMER.CREATE.MARU_GAMES.spy.other.subject",
       "{\"stream_name\":\"MARU_GAMES\",\"config\":{\"name\":\"spy\",\"filter_subject\":\"other.subject\"}}"},
  };
  for (const Case& c : cases) {
    std::string answer;
    EXPECT_FALSE(broker_probe_request(link_, c.subject, c.body, 2000, answer)) << c.subject << ": " << answer;
    EXPECT_EQ(answer.rfind("refused: ", 0), 0u) << c.subject << ": " << answer;
  }
  // What playing needs is answered: a subject's last message, and the
  // message after a sequence.
  std::string answer;
  EXPECT_TRUE(broker_probe_request(link_, (std::string("$JS.API.DIRECT.GET.MARU_GAMES.") + GAME).c_str(), "", 2000,
                                   answer))
      << answer;
  EXPECT_TRUE(broker_probe_request(link_, "$JS.API.DIRECT.GET.MARU_GAMES",
                                   std::string("{\"seq\":1,\"next_by_subj\":\"") + GAME + "\"}", 2000, answer))
      << answer;
}

TEST_F(PlayerPermissions, OnlyGameAndPresenceSubjectsAreOpen) {
  struct Case {
    const char* subject;
    bool publish, subscribe;
  } cases[] = {
      {GAME, true, true},
      {"maru.p.0123456789abcdef0123456789abcdef", true, true},
      {"maru.g.*", false, true},
      {"maru.>", false, false},
      {">", false, false},
      {"$JS.API.>", false, false},
      {"$SYS.REQ.SERVER.PING", false, false},
      {"other", false, false},
  };
  for (const Case& c : cases) {
    std::string answer;
    if (std::string(c.subject).find_first_of("*>") == std::string::npos) {
      EXPECT_EQ(broker_probe_publish(link_, c.subject, "x", 2000, answer), c.publish) << c.subject << ": " << answer;
    }
    EXPECT_EQ(broker_probe_subscribe(link_, c.subject, 2000, answer), c.subscribe) << c.subject << ": " << answer;
  }
}

TEST_F(PlayerPermissions, TheLimitsHold) {
  // A message over the size limit is stored nowhere and passed to nobody.
  const std::string big(5000, 'x');
  const uint32_t ticket = broker_send(link_, GAME, "big", 1, big);
  uint64_t seq = 0;
  char reason[256] = "";
  EXPECT_EQ(broker_sent(link_, ticket, 5000, seq, reason, sizeof reason), BROKER_FAILED);
  EXPECT_FALSE(broker_beat(link_, "maru.p.big", big));

  // Subscriptions per connection: within the limit a listener hears; a
  // connection that goes past it is cut by the server (and cut again each
  // time it comes back with as many).
  const std::string log_file = server_.store() + "/nats-server.log";
  for (const int count : {10, 80}) {
    const int16_t other = open_link(server_);
    std::vector<int16_t> ears;
    for (int i = 0; i < count; ++i)
      ears.push_back(broker_listen(other, ("maru.p.limit" + std::to_string(i)).c_str()));
    bool cut = false, first = false;
    std::string heard;
    const uint64_t deadline = broker_clock_ms() + 5000;
    while (broker_clock_ms() < deadline && !(count < 64 ? first : cut)) {
      // (The subscriptions reach the server a moment after broker_listen.)
      broker_beat(link_, "maru.p.limit0", "first");
      first = first || broker_heard(ears.front(), 50, heard);
      cut = cut || broker_state(other) != BROKER_CONNECTED;
    }
    EXPECT_EQ(cut, count >= 64) << count << " subscriptions";
    EXPECT_TRUE(count >= 64 || first) << count << " subscriptions";
    for (int16_t ear : ears) broker_unlisten(ear);
    broker_close(other);
  }
  EXPECT_NE(read_all(log_file).find("maximum subscriptions exceeded"), std::string::npos);

  // Connections: past the limit, refused.
  std::vector<int16_t> many;
  char error[256] = "";
  for (int i = 0; i < 12; ++i) {
    const int16_t l = broker_open(server_.url().c_str(), 2000, error, sizeof error);
    if (l == BROKER_NONE) break;
    many.push_back(l);
  }
  EXPECT_LT(many.size(), 12u);
  EXPECT_NE(std::string(error), "");
  for (int16_t l : many) broker_close(l);
}

TEST_F(PlayerPermissions, AGameLogIsRefusedPastItsLength) {
  // The log keeps its first messages: when full it takes no more.
  uint64_t stored = 1;
  char reason[256] = "";
  BrokerSent sent = BROKER_STORED;
  while (stored < 6000 && sent == BROKER_STORED) {
    char id[32];
    std::snprintf(id, sizeof id, "n%llu", static_cast<unsigned long long>(stored));
    const uint32_t ticket = broker_send(link_, GAME, id, stored, "m");
    uint64_t seq = 0;
    sent = broker_sent(link_, ticket, 5000, seq, reason, sizeof reason);
    if (sent == BROKER_STORED) stored = seq;
  }
  EXPECT_EQ(sent, BROKER_FAILED) << reason;
  EXPECT_EQ(stored, 5000u);
  uint64_t last = 0;
  ASSERT_TRUE(broker_last_seq(link_, GAME, 5000, last, reason, sizeof reason)) << reason;
  EXPECT_EQ(last, 5000u);
}

}  // namespace
