// md-server as its users meet it: the ready line, the end on SIGTERM, the
// message without nats-server, the administrator's password kept off the
// disk, and a player's connection refused everything but playing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/broker_link.h"
#include "platform/posix/broker_admin.h"
#include "server_fixture.h"
#include "../../tools/md_server/server_config.h"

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

// A raw connection to the server, as a client of one's own would make it:
// the connection's socket, or -1. hello is written at once.
int raw_connect(int port, const std::string& hello) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      write(fd, hello.data(), hello.size()) != static_cast<ssize_t>(hello.size())) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// Reads the socket to its end (at most wait_ms); whether the server closed
// it. What it read is kept in said, if given.
bool closed_by_server(int fd, uint32_t wait_ms, std::string* said = nullptr) {
  const uint64_t deadline = server_test::clock_ms() + wait_ms;
  char buffer[65536];
  while (server_test::clock_ms() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return true;
    if (said) said->append(buffer, static_cast<size_t>(n));
  }
  return false;
}

size_t occurrences(const std::string& text, const std::string& of) {
  size_t n = 0;
  for (size_t at = text.find(of); at != std::string::npos; at = text.find(of, at + 1)) ++n;
  return n;
}

const std::string RAW_HELLO = "CONNECT {\"verbose\":false,\"pedantic\":false,\"protocol\":1}\r\n";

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
      {"maru.r.0123456789abcdef0123456789abcdef", false, true},
      {"maru.r.*", false, true},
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

  // Subscriptions per connection: within the limit a listener hears; past
  // it the server refuses the subscription, and libnats, told so, drops
  // the link (a client of its own is only refused: below).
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

TEST_F(PlayerPermissions, WhatAClientOfItsOwnSendsPastTheLimitsIsRefused) {
  // libnats keeps to the limits on its own side; the server holds them
  // against a client that does not.
  struct Case {
    const char* what;
    std::string sends;
    const char* answered;  // the server's -ERR
    const char* logged;    // the server's log
    bool closed;
  } cases[] = {
      {"a message over the size limit",
       "PUB maru.p.raw " + std::to_string(SERVER_MAX_PAYLOAD + 1) + "\r\n" + std::string(SERVER_MAX_PAYLOAD + 1, 'x') +
           "\r\n",
       "Maximum Payload Violation", "maximum payload exceeded", true},
      {"a control line over its limit", "PUB maru.p." + std::string(1100, 'a') + " 1\r\nx\r\n",
       "maximum control line exceeded", "maximum control line exceeded", true},
      // The subscription past the limit is refused; the connection stays.
      {"more subscriptions than allowed",
       [] {
         std::string subs;
         for (int i = 0; i <= SERVER_MAX_SUBSCRIPTIONS; ++i)
           subs += "SUB maru.p.raw" + std::to_string(i) + " " + std::to_string(i + 1) + "\r\n";
         return subs;
       }(),
       "maximum subscriptions exceeded", "maximum subscriptions exceeded", false},
  };
  const std::string log_file = server_.store() + "/nats-server.log";
  for (const Case& c : cases) {
    const size_t before = occurrences(read_all(log_file), c.logged);
    const int fd = raw_connect(server_.port(), RAW_HELLO + c.sends);
    ASSERT_GE(fd, 0) << c.what;
    std::string answer;
    EXPECT_EQ(closed_by_server(fd, c.closed ? 5000 : 1000, &answer), c.closed) << c.what;
    close(fd);
    EXPECT_NE(answer.find(std::string("-ERR '") + c.answered + "'"), std::string::npos) << c.what << ": " << answer;
    // The server answers and closes before its log line is written.
    size_t logged = 0;
    for (const uint64_t until = broker_clock_ms() + 3000; broker_clock_ms() < until;) {
      logged = occurrences(read_all(log_file), c.logged);
      if (logged > before) break;
      usleep(20000);
    }
    EXPECT_GT(logged, before) << c.what;
  }
  // A message of the largest size allowed passes.
  const int16_t ear = broker_listen(link_, "maru.p.largest");
  const int fd = raw_connect(server_.port(), RAW_HELLO);
  ASSERT_GE(fd, 0);
  std::string heard;
  const uint64_t deadline = broker_clock_ms() + 5000;
  while (heard.empty() && broker_clock_ms() < deadline) {
    const std::string pub = "PUB maru.p.largest " + std::to_string(SERVER_MAX_PAYLOAD) + "\r\n" +
                            std::string(SERVER_MAX_PAYLOAD, 'y') + "\r\n";
    ASSERT_EQ(write(fd, pub.data(), pub.size()), static_cast<ssize_t>(pub.size()));
    broker_heard(ear, 100, heard);
  }
  close(fd);
  EXPECT_EQ(heard, std::string(SERVER_MAX_PAYLOAD, 'y'));
}

TEST_F(PlayerPermissions, AListenerThatNeverReadsIsCutAndTheSenderGoesOn) {
  // A raw connection listening to presence that never reads its socket
  // (a client library would read and queue on its own side), while
  // another floods that subject with the largest messages allowed.
  const std::string log_file = server_.store() + "/nats-server.log";
  const int deaf = raw_connect(server_.port(), RAW_HELLO + "SUB maru.p.flooded 1\r\nPING\r\n");
  ASSERT_GE(deaf, 0);
  const std::string beat(SERVER_MAX_PAYLOAD, 'z');
  const uint64_t deadline = broker_clock_ms() + 20000;
  bool cut = false;
  while (!cut && broker_clock_ms() < deadline) {
    for (int i = 0; i < 1000; ++i) broker_beat(link_, "maru.p.flooded", beat);
    cut = read_all(log_file).find("Slow Consumer Detected") != std::string::npos;
  }
  EXPECT_TRUE(cut) << "the listener that never reads was not cut";
  // Its socket ends once what the kernel holds for it is read.
  EXPECT_TRUE(closed_by_server(deaf, 10000));
  close(deaf);
  // The sender was only held back, never cut: its link still stores.
  EXPECT_EQ(broker_state(link_), BROKER_CONNECTED);
  const uint32_t ticket = broker_send(link_, GAME, "after-flood", 1, "sealed");
  uint64_t seq = 0;
  char reason[256] = "";
  EXPECT_EQ(broker_sent(link_, ticket, 5000, seq, reason, sizeof reason), BROKER_STORED) << reason;
}

TEST_F(PlayerPermissions, AGameLogIsRefusedPastItsLengthAndReadBackWhole) {
  // The log keeps its first messages: when full it takes no more. Each
  // message is as large as a log message gets (a 512-byte line sealed).
  const std::string large(746, 'm');
  uint64_t stored = 1;
  char reason[256] = "";
  BrokerSent sent = BROKER_STORED;
  while (stored < 6000 && sent == BROKER_STORED) {
    char id[32];
    std::snprintf(id, sizeof id, "n%llu", static_cast<unsigned long long>(stored));
    const uint32_t ticket = broker_send(link_, GAME, id, stored, large);
    uint64_t seq = 0;
    sent = broker_sent(link_, ticket, 5000, seq, reason, sizeof reason);
    if (sent == BROKER_STORED) stored = seq;
  }
  EXPECT_EQ(sent, BROKER_FAILED) << reason;
  EXPECT_EQ(stored, 5000u);
  uint64_t last = 0;
  ASSERT_TRUE(broker_last_seq(link_, GAME, 5000, last, reason, sizeof reason)) << reason;
  EXPECT_EQ(last, 5000u);

  // A reader catching up the whole log (near 4 MB at once) is not taken
  // for a slow consumer by the server's pending limit.
  const int16_t reader_link = open_link(server_);
  const int16_t reader = broker_follow(reader_link, GAME, 1, reason, sizeof reason);
  ASSERT_NE(reader, BROKER_NONE) << reason;
  BrokerMessage m;
  uint64_t read = 0;
  const uint64_t deadline = broker_clock_ms() + 60000;
  while (read < 5000 && broker_clock_ms() < deadline)
    if (broker_next(reader, 1000, m) == BROKER_MESSAGE) {
      ++read;
      EXPECT_EQ(m.seq, read);
    }
  EXPECT_EQ(read, 5000u);
  const std::string log = read_all(server_.store() + "/nats-server.log");
  const size_t slow = log.find("Slow Consumer");
  EXPECT_EQ(slow, std::string::npos) << log.substr(slow == std::string::npos ? 0 : slow, 200);
  broker_unfollow(reader);
  broker_close(reader_link);
}

}  // namespace
