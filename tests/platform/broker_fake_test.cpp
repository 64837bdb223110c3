// The in-memory broker keeps the broker link's promises: the tests of the
// online game rely on it behaving as the real server does.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/broker_link.h"
#include "platform/fake/broker_fake.h"

namespace {

// Checks the in-memory broker through the same link calls the game uses. Each test starts from a
// reset broker with one open link; sends store numbered messages per subject, readers take them
// back in order, and the broker_fake_ calls bring on lost links, lost answers and refused
// connections. The fake's state outlives a single link, so it is reset before opening and again
// after each test.
class FakeBroker : public ::testing::Test {
 protected:
  void SetUp() override {
    broker_fake_reset();
    char error[128] = "";
    link_ = broker_open("nats://127.0.0.1:4222", 1000, error, sizeof error);
    ASSERT_NE(link_, BROKER_NONE) << error;
  }
  void TearDown() override { broker_fake_reset(); }

  // Sends and waits for the outcome.
  BrokerSent send(const char* subject, const char* id, uint64_t expected, const std::string& payload,
                  uint64_t& seq) {
    // The expected value is the subject's last sequence number, 0 while it is empty; the ticket
    // ties the later outcome to this send.
    const uint32_t ticket = broker_send(link_, subject, id, expected, payload);
    char reason[128] = "";
    return broker_sent(link_, ticket, 1000, seq, reason, sizeof reason);
  }

  int16_t link_ = BROKER_NONE;
};

TEST_F(FakeBroker, EachSubjectIsItsOwnLogNumberedFromOne) {
  uint64_t seq = 0;
  ASSERT_EQ(send("maru.g.a", "a1", 0, "one", seq), BROKER_STORED);
  EXPECT_EQ(seq, 1u);
  ASSERT_EQ(send("maru.g.b", "b1", 0, "other", seq), BROKER_STORED);
  EXPECT_EQ(seq, 1u);
  ASSERT_EQ(send("maru.g.a", "a2", 1, "two", seq), BROKER_STORED);
  EXPECT_EQ(seq, 2u);

  char error[64] = "";
  // Following from 1 replays what was stored before the reader existed.
  const int16_t reader = broker_follow(link_, "maru.g.a", 1, error, sizeof error);
  ASSERT_NE(reader, BROKER_NONE) << error;
  BrokerMessage m;
  ASSERT_EQ(broker_next(reader, 100, m), BROKER_MESSAGE);
  EXPECT_EQ(m.seq, 1u);
  EXPECT_EQ(m.payload, "one");
  EXPECT_GT(m.time_ms, 1600000000000u);
  ASSERT_EQ(broker_next(reader, 100, m), BROKER_MESSAGE);
  EXPECT_EQ(m.seq, 2u);
  EXPECT_EQ(m.payload, "two");
  EXPECT_EQ(broker_next(reader, 20, m), BROKER_NOTHING);

  const int16_t late = broker_follow(link_, "maru.g.a", 2, error, sizeof error);
  ASSERT_EQ(broker_next(late, 100, m), BROKER_MESSAGE);
  EXPECT_EQ(m.seq, 2u);
  // Starts at 99 so that a call which succeeds without writing the result is noticed.
  uint64_t last = 99;
  ASSERT_TRUE(broker_last_seq(link_, "maru.g.a", 100, last, error, sizeof error));
  EXPECT_EQ(last, 2u);
  // An unknown subject is no error: it reports 0, the value a first send must expect.
  ASSERT_TRUE(broker_last_seq(link_, "maru.g.none", 100, last, error, sizeof error));
  EXPECT_EQ(last, 0u);
}

TEST_F(FakeBroker, AResendIsADuplicateAndAStaleExpectationIsRefused) {
  uint64_t seq = 0;
  ASSERT_EQ(send("maru.g.a", "m1", 0, "one", seq), BROKER_STORED);
  // The id is checked before the expectation: 0 is stale by now, yet the answer is a duplicate
  // carrying the original's number.
  EXPECT_EQ(send("maru.g.a", "m1", 0, "one", seq), BROKER_DUPLICATE);
  EXPECT_EQ(seq, 1u);
  // The last number is 1, so 0 is too low and 2 too high. A refused id is not remembered, or the
  // second try would count as a duplicate.
  EXPECT_EQ(send("maru.g.a", "m2", 0, "two", seq), BROKER_WRONG_LAST);
  EXPECT_EQ(send("maru.g.a", "m2", 2, "two", seq), BROKER_WRONG_LAST);
  EXPECT_EQ(broker_fake_stored("maru.g.a"), 1u);

  // Past the window the id is forgotten: the expectation alone guards.
  broker_fake_set_duplicate_window(0);
  EXPECT_EQ(send("maru.g.a", "m1", 0, "one", seq), BROKER_WRONG_LAST);
}

TEST_F(FakeBroker, AnAnswerLostAfterStoringIsFoundByTheResend) {
  broker_fake_lose_answers(link_, true);
  uint64_t seq = 0;
  // Failed here means the outcome is unknown, not that nothing was stored; only a resend with the
  // same id can tell.
  EXPECT_EQ(send("maru.g.a", "m1", 0, "one", seq), BROKER_FAILED);
  broker_fake_lose_answers(link_, false);
  EXPECT_EQ(send("maru.g.a", "m1", 0, "one", seq), BROKER_DUPLICATE);
  EXPECT_EQ(seq, 1u);
  EXPECT_EQ(broker_fake_stored("maru.g.a"), 1u);
}

TEST_F(FakeBroker, ALostLinkReconnectsAndReadsOnWithoutAGap) {
  char error[64] = "";
  const int16_t reader = broker_follow(link_, "maru.g.a", 1, error, sizeof error);
  uint64_t seq = 0;
  ASSERT_EQ(send("maru.g.a", "m1", 0, "one", seq), BROKER_STORED);

  broker_fake_set_lost(link_, true);
  EXPECT_EQ(broker_state(link_), BROKER_RECONNECTING);
  BrokerMessage m;
  // A lost link looks like silence to the reader, which stays valid; only closing the link ends it
  // with BROKER_LOST.
  EXPECT_EQ(broker_next(reader, 10, m), BROKER_NOTHING);
  EXPECT_EQ(send("maru.g.a", "m2", 1, "two", seq), BROKER_FAILED);
  EXPECT_FALSE(broker_last_seq(link_, "maru.g.a", 10, seq, error, sizeof error));

  broker_fake_set_lost(link_, false);
  EXPECT_EQ(broker_state(link_), BROKER_CONNECTED);
  ASSERT_EQ(broker_next(reader, 100, m), BROKER_MESSAGE);
  EXPECT_EQ(m.seq, 1u);
  // Nothing follows the first message, so the send that failed while the link was lost stored
  // nothing.
  EXPECT_EQ(broker_next(reader, 10, m), BROKER_NOTHING);

  // This cuts off the whole broker: open links fall back to reconnecting and new ones are refused.
  broker_fake_set_reachable(false);
  EXPECT_EQ(broker_state(link_), BROKER_RECONNECTING);
  EXPECT_EQ(broker_open("nats://127.0.0.1:4222", 100, error, sizeof error), BROKER_NONE);
  EXPECT_STREQ(error, "connection refused");
  broker_fake_set_reachable(true);
  EXPECT_EQ(broker_state(link_), BROKER_CONNECTED);

  broker_close(link_);
  EXPECT_EQ(broker_state(link_), BROKER_CLOSED);
  EXPECT_EQ(broker_next(reader, 10, m), BROKER_LOST);
}

TEST_F(FakeBroker, AWaitingReaderWakesWhenAnotherThreadStores) {
  char error[64] = "";
  const int16_t reader = broker_follow(link_, "maru.g.a", 1, error, sizeof error);
  std::thread writer([this] {
    uint64_t seq = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    send("maru.g.a", "m1", 0, "one", seq);
  });
  BrokerMessage m;
  const uint64_t start = broker_clock_ms();
  // Not an ASSERT: returning early would destroy a thread still joinable, which terminates the
  // program.
  EXPECT_EQ(broker_next(reader, 5000, m), BROKER_MESSAGE);
  // A reader that looked again only when its 5000 ms ran out would still get the message, but fail
  // here.
  EXPECT_LT(broker_clock_ms() - start, 4000u);
  writer.join();
}

TEST_F(FakeBroker, BeatsReachOnlyThoseListeningNow) {
  char error[64] = "";
  // A second link lets the listener be lost while the sender stays connected.
  const int16_t other = broker_open("nats://127.0.0.1:4222", 100, error, sizeof error);
  EXPECT_TRUE(broker_beat(link_, "maru.p.a", "early"));  // nobody listens yet
  const int16_t ear = broker_listen(other, "maru.p.a");
  ASSERT_NE(ear, BROKER_NONE);
  EXPECT_TRUE(broker_beat(link_, "maru.p.a", "cho 1"));
  EXPECT_TRUE(broker_beat(link_, "maru.p.b", "elsewhere"));
  EXPECT_TRUE(broker_beat(link_, "maru.p.a", "cho 2"));
  std::string heard;
  ASSERT_TRUE(broker_heard(ear, 100, heard));
  EXPECT_EQ(heard, "cho 1");
  ASSERT_TRUE(broker_heard(ear, 100, heard));
  EXPECT_EQ(heard, "cho 2");
  EXPECT_FALSE(broker_heard(ear, 10, heard));

  broker_fake_set_lost(other, true);
  // Sending succeeds without a listener, and the beat is not kept for the reconnect, unlike a
  // stored message.
  EXPECT_TRUE(broker_beat(link_, "maru.p.a", "missed"));
  broker_fake_set_lost(other, false);
  EXPECT_FALSE(broker_heard(ear, 10, heard));
  broker_fake_set_lost(link_, true);
  EXPECT_FALSE(broker_beat(link_, "maru.p.a", "cannot"));
}

}  // namespace
