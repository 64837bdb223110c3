// A connection that goes silent (every packet to the server dropped, no
// refusal, no reset): the link says RECONNECTING within 10 s and recovers
// when the packets flow again, and opening a link to the silent server
// gives up within its wait. Run in a network namespace of the test's own.
#include <gtest/gtest.h>

#include <string>

#include "platform/broker_link.h"
#include "link_wait.h"
#include "server_fixture.h"

using namespace server_test;

namespace {

const std::string MD_SERVER = std::string(MARU_BIN_DIR) + "/md-server";
const char* const GAME = "maru.g.5555555555555555aaaaaaaaaaaaaaaa";

BrokerSent send(int16_t link, const std::string& id, uint64_t expected, uint64_t& seq) {
  const uint32_t ticket = broker_send(link, GAME, id.c_str(), expected, id);
  char reason[256] = "";
  return broker_sent(link, ticket, 10000, seq, reason, sizeof reason);
}

TEST(Blackhole, InsideAPrivateNetwork) {
  if (!in_private_network()) GTEST_SKIP() << "run by Blackhole.ASilentServerIsLostAndFoundAgain";
  TestServer server(MD_SERVER);
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  char reason[256] = "";
  const int16_t link = broker_open(server.url().c_str(), 5000, reason, sizeof reason);
  ASSERT_NE(link, BROKER_NONE) << reason;
  const int16_t reader = broker_follow(link, GAME, 1, reason, sizeof reason);
  ASSERT_NE(reader, BROKER_NONE) << reason;
  uint64_t seq = 0;
  ASSERT_EQ(send(link, "before", 0, seq), BROKER_STORED);

  Blackhole hole(server.port());
  ASSERT_TRUE(hole.on());
  const uint64_t start = broker_clock_ms();
  EXPECT_TRUE(reaches(link, BROKER_RECONNECTING, 10000));
  std::printf("silent server noticed after %llu ms\n", static_cast<unsigned long long>(broker_clock_ms() - start));
  const uint64_t opening = broker_clock_ms();
  EXPECT_EQ(broker_open(server.url().c_str(), 3000, reason, sizeof reason), BROKER_NONE);
  EXPECT_LT(broker_clock_ms() - opening, 5000u);
  std::printf("opening gave up: %s\n", reason);

  hole.off();
  EXPECT_TRUE(reaches(link, BROKER_CONNECTED, 10000));
  EXPECT_EQ(send(link, "after", 1, seq), BROKER_STORED);
  BrokerMessage m;
  std::vector<std::string> got;
  for (int i = 0; i < 2 && broker_next(reader, 10000, m) == BROKER_MESSAGE; ++i) got.push_back(m.payload);
  EXPECT_EQ(got, (std::vector<std::string>{"before", "after"}));
  broker_close(link);
}

TEST(Blackhole, ASilentServerIsLostAndFoundAgain) {
  if (in_private_network()) GTEST_SKIP();
  std::string why;
  const int code = run_test_in_private_network("Blackhole.InsideAPrivateNetwork", why);
  if (code == SKIPPED) GTEST_SKIP() << why;
  EXPECT_EQ(code, 0) << "the test in the private network failed (its output is above)";
}

}  // namespace
