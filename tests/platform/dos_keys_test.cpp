// The BIOS key buffer and the key services over it, with a headless machine
// whose script types nothing unless a test asks for it.
#include <gtest/gtest.h>

#include <memory>

#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/headless/headless.h"

namespace {

class KeyBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { install({}); }
  void TearDown() override {
    set_backend(nullptr);
    dos_reset_keys();
  }
  void install(std::vector<ScriptToken> script) {
    dos_reset_keys();
    machine.reset(make_headless_backend(std::move(script), HEADLESS_DEFAULT_CLOCK, ""));
    set_backend(machine.get());
  }
  std::unique_ptr<Backend> machine;
};

TEST_F(KeyBufferTest, KeysComeOutInTypingOrderAndAFullBufferDropsTheRest) {
  for (uint16_t k = 1; k <= 20; ++k) dos_push_key(static_cast<uint16_t>(0x1E00 + k));
  EXPECT_EQ(dos_keys_waiting(), KEY_BUFFER_SIZE);
  for (uint16_t k = 1; k <= KEY_BUFFER_SIZE; ++k) EXPECT_EQ(bioskey(0), 0x1E00 + k);
  EXPECT_EQ(dos_keys_waiting(), 0);
  // The ring wraps: after emptying, it holds a full buffer again.
  for (uint16_t k = 1; k <= KEY_BUFFER_SIZE; ++k) dos_push_key(k);
  EXPECT_EQ(bioskey(0), 1);
  dos_push_key(99);
  for (uint16_t k = 2; k <= KEY_BUFFER_SIZE; ++k) EXPECT_EQ(bioskey(0), k);
  EXPECT_EQ(bioskey(0), 99);
}

TEST_F(KeyBufferTest, TestLeavesTheKeyReadTakesIt) {
  EXPECT_EQ(bioskey(1), 0);
  EXPECT_EQ(kbhit(), 0);
  dos_push_key(0x1C0D);
  dos_push_key(0x011B);
  EXPECT_EQ(bioskey(1), 0x1C0D);
  EXPECT_EQ(bioskey(1), 0x1C0D);
  EXPECT_NE(kbhit(), 0);
  EXPECT_EQ(bioskey(0), 0x1C0D);
  EXPECT_EQ(bioskey(1), 0x011B);
  EXPECT_EQ(bioskey(0), 0x011B);
  EXPECT_EQ(kbhit(), 0);
}

TEST_F(KeyBufferTest, GetchGivesCharactersAndExtendedKeysInTwoParts) {
  dos_push_key(0x1E61);  // a
  dos_push_key(0x4800);  // Up
  dos_push_key(0x3920);  // Space
  EXPECT_EQ(getch(), 'a');
  EXPECT_EQ(getch(), 0);
  EXPECT_NE(kbhit(), 0);  // the second half of Up is still to come
  EXPECT_EQ(getch(), 0x48);
  EXPECT_EQ(getch(), ' ');
  EXPECT_EQ(kbhit(), 0);
}

TEST_F(KeyBufferTest, WaitForKeyTakesNothing) {
  install({{ScriptToken::KEY, 0x1E61, 0, {}, 0, 0, 1}});
  dos_wait_for_key();
  EXPECT_EQ(dos_keys_waiting(), 1);
  EXPECT_EQ(bioskey(0), 0x1E61);
}

TEST_F(KeyBufferTest, TheTimeOfATakeIsKept) {
  delay(250);
  dos_push_key(0x1E61);
  EXPECT_EQ(dos_last_take_ms(), 0u);
  bioskey(0);
  EXPECT_EQ(dos_last_take_ms(), 250u);
}

TEST_F(KeyBufferTest, DelayAdvancesVirtualTimeAndTheCalendarFollows) {
  const int32_t start = dos_time();
  EXPECT_EQ(start, HEADLESS_DEFAULT_CLOCK);
  for (int i = 0; i < 3; ++i) delay(999);
  EXPECT_EQ(backend()->now_ms(), 2997u);
  EXPECT_EQ(dos_time(), start + 2);
  delay(3);
  EXPECT_EQ(dos_time(), start + 3);
}

}  // namespace
