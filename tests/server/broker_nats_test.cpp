// The libnats broker link against a real md-server: the log's order and
// numbering, exactly-once sending, a server killed and restarted on its
// store, the reconnecting state, and an unreachable server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/broker_link.h"
#include "link_wait.h"
#include "server_fixture.h"

using server_test::reaches;
using server_test::TestServer;

namespace {

const std::string MD_SERVER = std::string(MARU_BIN_DIR) + "/md-server";
const char* const GAME = "maru.g.00112233445566778899aabbccddeeff";
const char* const OTHER = "maru.g.ffeeddccbbaa99887766554433221100";

class BrokerNats : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server_.start(error)) << error;
    link_ = open(server_.url());
    ASSERT_NE(link_, BROKER_NONE);
  }
  void TearDown() override {
    for (int16_t l : opened_) broker_close(l);
  }

  int16_t open(const std::string& url) {
    char error[256] = "";
    const int16_t l = broker_open(url.c_str(), 5000, error, sizeof error);
    EXPECT_NE(l, BROKER_NONE) << error;
    if (l != BROKER_NONE) opened_.push_back(l);
    return l;
  }

  BrokerSent send(int16_t link, const char* subject, const std::string& id, uint64_t expected,
                  const std::string& payload, uint64_t& seq) {
    const uint32_t ticket = broker_send(link, subject, id.c_str(), expected, payload);
    char reason[256] = "";
    BrokerSent sent = BROKER_PENDING;
    for (int i = 0; i < 100 && sent == BROKER_PENDING; ++i)
      sent = broker_sent(link, ticket, 100, seq, reason, sizeof reason);
    last_reason_ = reason;
    return sent;
  }

  // Reads until want messages have come, or none more within wait_ms of
  // the one before; one more look then shows that nothing else follows.
  std::vector<BrokerMessage> drain(int16_t reader, size_t want, uint32_t wait_ms = 10000) {
    std::vector<BrokerMessage> got;
    BrokerMessage m;
    while (got.size() < want && broker_next(reader, wait_ms, m) == BROKER_MESSAGE) got.push_back(m);
    while (broker_next(reader, 200, m) == BROKER_MESSAGE) got.push_back(m);
    return got;
  }

  TestServer server_{MD_SERVER};
  int16_t link_ = BROKER_NONE;
  std::vector<int16_t> opened_;
  std::string last_reason_;
};

// The wall clock in Unix milliseconds, as the server stamps its messages.
uint64_t wall_ms() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

TEST_F(BrokerNats, EachGameIsALogOfItsOwnNumberedFromOne) {
  const uint64_t began = wall_ms();
  uint64_t seq = 0;
  // Interleaved with another game: the stream's numbers run on, each log's
  // do not.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(send(link_, GAME, "g" + std::to_string(i), i, "game " + std::to_string(i), seq), BROKER_STORED)
        << last_reason_;
    EXPECT_EQ(seq, static_cast<uint64_t>(i + 1));
    ASSERT_EQ(send(link_, OTHER, "o" + std::to_string(i), i, "other " + std::to_string(i), seq), BROKER_STORED)
        << last_reason_;
    EXPECT_EQ(seq, static_cast<uint64_t>(i + 1));
  }

  // A link that has seen nothing numbers the log the same way.
  const int16_t fresh = open(server_.url());
  char error[256] = "";
  const int16_t all = broker_follow(fresh, GAME, 1, error, sizeof error);
  ASSERT_NE(all, BROKER_NONE) << error;
  const std::vector<BrokerMessage> got = drain(all, 3);
  ASSERT_EQ(got.size(), 3u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].seq, i + 1);
    EXPECT_EQ(got[i].payload, "game " + std::to_string(i));
    // Stored during this test (the server is on this machine's clock).
    EXPECT_GE(got[i].time_ms + 1000, began);
    EXPECT_LE(got[i].time_ms, wall_ms() + 1000);
  }
  const int16_t late = broker_follow(open(server_.url()), OTHER, 3, error, sizeof error);
  const std::vector<BrokerMessage> tail = drain(late, 1);
  ASSERT_EQ(tail.size(), 1u);
  EXPECT_EQ(tail[0].seq, 3u);
  EXPECT_EQ(tail[0].payload, "other 2");

  // The writing link knows where its log's messages are: its reader starts
  // there, and numbers the same.
  const std::vector<BrokerMessage> own = drain(broker_follow(link_, OTHER, 2, error, sizeof error), 2);
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[0].seq, 2u);
  EXPECT_EQ(own[0].payload, "other 1");
  EXPECT_EQ(own[1].seq, 3u);

  uint64_t last = 99;
  ASSERT_TRUE(broker_last_seq(open(server_.url()), GAME, 3000, last, error, sizeof error)) << error;
  EXPECT_EQ(last, 3u);
  ASSERT_TRUE(broker_last_seq(fresh, "maru.g.0000000000000000000000000000000a", 3000, last, error, sizeof error))
      << error;
  EXPECT_EQ(last, 0u);

  // A reader waiting at the end wakes for the next message.
  ASSERT_EQ(send(link_, GAME, "g3", 3, "game 3", seq), BROKER_STORED) << last_reason_;
  BrokerMessage m;
  ASSERT_EQ(broker_next(all, 3000, m), BROKER_MESSAGE);
  EXPECT_EQ(m.seq, 4u);
  EXPECT_EQ(m.payload, "game 3");
}

TEST_F(BrokerNats, AResendIsStoredOnceAndAStaleExpectationIsRefused) {
  uint64_t seq = 0;
  ASSERT_EQ(send(link_, GAME, "m1", 0, "one", seq), BROKER_STORED) << last_reason_;
  ASSERT_EQ(send(link_, GAME, "m2", 1, "two", seq), BROKER_STORED) << last_reason_;
  // The resend from another link (the program started again) finds the
  // message where it was stored.
  const int16_t again = open(server_.url());
  EXPECT_EQ(send(again, GAME, "m1", 0, "one", seq), BROKER_DUPLICATE) << last_reason_;
  EXPECT_EQ(seq, 1u);
  EXPECT_EQ(send(link_, GAME, "m2", 1, "two", seq), BROKER_DUPLICATE) << last_reason_;
  EXPECT_EQ(seq, 2u);
  // A new message on a stale picture of the log: refused, whatever the gap.
  struct Case {
    uint64_t expected;
  } cases[] = {{0}, {1}, {3}, {40}};
  for (const Case& c : cases)
    EXPECT_EQ(send(again, GAME, "m3-" + std::to_string(c.expected), c.expected, "three", seq), BROKER_WRONG_LAST)
        << "expected " << c.expected << ": " << last_reason_;
  EXPECT_EQ(send(again, GAME, "m3", 2, "three", seq), BROKER_STORED) << last_reason_;
  EXPECT_EQ(seq, 3u);

  char error[256] = "";
  const std::vector<BrokerMessage> got = drain(broker_follow(open(server_.url()), GAME, 1, error, sizeof error), 3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].payload, "one");
  EXPECT_EQ(got[1].payload, "two");
  EXPECT_EQ(got[2].payload, "three");
}

TEST_F(BrokerNats, AServerKilledAndRestartedLosesAndRepeatsNothing) {
  char error[256] = "";
  const int16_t reader = broker_follow(link_, GAME, 1, error, sizeof error);
  ASSERT_NE(reader, BROKER_NONE) << error;
  uint64_t seq = 0;
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(send(link_, GAME, "k" + std::to_string(i), i, "move " + std::to_string(i), seq), BROKER_STORED)
        << last_reason_;
  std::vector<BrokerMessage> got = drain(reader, 5);

  server_.kill_nats(SIGKILL);
  EXPECT_TRUE(reaches(link_, BROKER_RECONNECTING, 10000));
  EXPECT_EQ(send(link_, GAME, "k5", 5, "move 5", seq), BROKER_FAILED);
  // Nothing waits on the absent server beyond its wait.
  const uint64_t asked = broker_clock_ms();
  EXPECT_EQ(broker_follow(link_, GAME, 1, error, sizeof error), BROKER_NONE);
  EXPECT_FALSE(broker_last_seq(link_, GAME, 300, seq, error, sizeof error));
  BrokerMessage none;
  EXPECT_EQ(broker_next(reader, 0, none), BROKER_NOTHING);
  EXPECT_LT(broker_clock_ms() - asked, 1000u);
  std::string why;
  ASSERT_TRUE(server_.start(why)) << why;
  ASSERT_TRUE(reaches(link_, BROKER_CONNECTED, 10000));

  // The last message before the kill sent again, and five more.
  EXPECT_EQ(send(link_, GAME, "k4", 4, "move 4", seq), BROKER_DUPLICATE) << last_reason_;
  EXPECT_EQ(seq, 5u);
  for (int i = 5; i < 10; ++i)
    ASSERT_EQ(send(link_, GAME, "k" + std::to_string(i), i, "move " + std::to_string(i), seq), BROKER_STORED)
        << last_reason_;
  for (const BrokerMessage& m : drain(reader, 5)) got.push_back(m);
  ASSERT_EQ(got.size(), 10u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].seq, i + 1);
    EXPECT_EQ(got[i].payload, "move " + std::to_string(i));
  }
}

TEST_F(BrokerNats, AnUnreachableServerIsToldWithinTheWait) {
  const std::string nobody = "nats://127.0.0.1:" + std::to_string(server_test::free_port());
  struct Case {
    std::string urls;
  } cases[] = {{nobody}, {nobody + "," + nobody}};
  for (const Case& c : cases) {
    char error[256] = "";
    const uint64_t start = broker_clock_ms();
    EXPECT_EQ(broker_open(c.urls.c_str(), 5000, error, sizeof error), BROKER_NONE);
    EXPECT_LT(broker_clock_ms() - start, 5000u);
    EXPECT_NE(std::string(error).find("connection refused"), std::string::npos) << c.urls << ": " << error;
  }
  char error[256] = "";
  EXPECT_EQ(broker_open("nats://no-such-host.invalid:4222", 5000, error, sizeof error), BROKER_NONE);
  EXPECT_NE(std::string(error), "");
  // The first reachable of several is taken.
  EXPECT_NE(open(nobody + "," + server_.url()), BROKER_NONE);
}

}  // namespace
