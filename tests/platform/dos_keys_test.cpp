// The BIOS key buffer and the key services over it, with a headless machine
// whose script types nothing unless a test asks for it.
#include <gtest/gtest.h>

#include <memory>

#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/headless/headless.h"
#include "platform/pointer.h"
#include "graph_fixture.h"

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

// The pointer service: presses wait in the key buffer in order with the
// keys; at the front, the program's translator turns each into keys.
class PointerTest : public KeyBufferTest {
 protected:
  void SetUp() override {
    KeyBufferTest::SetUp();
    ASSERT_EQ(open_graph_mode(CGA, CGAC0), grOk);  // 320 x 200
    translated.clear();
    dos_set_pointer_translator(translator);
  }
  void TearDown() override {
    dos_set_pointer_translator(nullptr);
    closegraph();
    KeyBufferTest::TearDown();
  }
  struct Press {
    uint16_t code;
    int16_t x, y;
  };
  static inline std::vector<Press> translated;
  // Left: n keys 0x1E00 + x + i for i < n = y (y may ask for too many);
  // right: none.
  static int translator(uint16_t code, int16_t x, int16_t y, uint16_t* keys) {
    translated.push_back({code, x, y});
    if (code != POINTER_LEFT) return 0;
    for (int i = 0; i < y && i < POINTER_MAX_KEYS; ++i) keys[i] = static_cast<uint16_t>(0x1E00 + x + i);
    return y;
  }
};

TEST_F(PointerTest, APressBecomesItsKeysWhenItReachesTheFront) {
  dos_push_key(0x011B);
  dos_push_pointer(POINTER_LEFT, 10, 3);
  dos_push_key(0x1C0D);
  EXPECT_EQ(dos_keys_waiting(), 3);
  EXPECT_TRUE(translated.empty());  // not yet at the front
  EXPECT_EQ(bioskey(0), 0x011B);
  EXPECT_EQ(bioskey(1), 0x1E00 + 10);  // a key test sees the first of its keys
  ASSERT_EQ(translated.size(), 1u);
  EXPECT_EQ(translated[0].x, 10);
  for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(bioskey(0), 0x1E00 + 10 + i);
  EXPECT_EQ(bioskey(0), 0x1C0D);
  EXPECT_EQ(translated.size(), 1u);  // translated once
}

TEST_F(PointerTest, PressesThatMeanNothingAreDroppedUnseen) {
  dos_push_pointer(POINTER_RIGHT, 1, 1);       // the translator gives no key
  dos_push_pointer(POINTER_LEFT, 5, 0);        // nor here
  dos_push_pointer(POINTER_LEFT, 320, 10);     // outside the mode: not queued
  dos_push_pointer(POINTER_LEFT, 10, 200);
  dos_push_pointer(POINTER_LEFT, -1, 10);
  dos_push_pointer(0xFF09, 1, 1);              // no pointer code
  dos_push_key(POINTER_LEFT);                  // a pointer code is no key
  EXPECT_EQ(dos_keys_waiting(), 2);
  EXPECT_EQ(kbhit(), 0);
  EXPECT_EQ(dos_keys_waiting(), 0);
  // Without a translator a press is dropped as well.
  dos_set_pointer_translator(nullptr);
  dos_push_pointer(POINTER_LEFT, 1, 1);
  dos_push_key(0x1C0D);
  EXPECT_EQ(getch(), 0x0D);
}

TEST_F(PointerTest, AFullBufferDropsPressesAndTheirKeysStillFit) {
  // POINTER_MAX_KEYS keys from each of KEY_BUFFER_SIZE presses, none lost.
  for (int i = 0; i < KEY_BUFFER_SIZE + 3; ++i) dos_push_pointer(POINTER_LEFT, static_cast<int16_t>(i * 16), 50);
  EXPECT_EQ(dos_keys_waiting(), KEY_BUFFER_SIZE);
  for (int i = 0; i < KEY_BUFFER_SIZE; ++i)
    for (int k = 0; k < POINTER_MAX_KEYS; ++k) ASSERT_EQ(bioskey(0), 0x1E00 + i * 16 + k) << i << " " << k;
  EXPECT_EQ(kbhit(), 0);
  // A press's keys take places in the buffer: keys typed behind them are
  // kept in order up to a full buffer, and the rest dropped.
  dos_push_pointer(POINTER_LEFT, 0, POINTER_MAX_KEYS);
  dos_push_key(0x3920);
  EXPECT_EQ(bioskey(0), 0x1E00);
  for (int i = 0; i < KEY_BUFFER_SIZE; ++i) dos_push_key(static_cast<uint16_t>(0x0200 + i));
  EXPECT_EQ(dos_keys_waiting(), KEY_BUFFER_SIZE);
  for (int k = 1; k < POINTER_MAX_KEYS; ++k) EXPECT_EQ(bioskey(0), 0x1E00 + k);
  EXPECT_EQ(bioskey(0), 0x3920);
  for (int i = 0; i < KEY_BUFFER_SIZE - POINTER_MAX_KEYS; ++i) EXPECT_EQ(bioskey(0), 0x0200 + i);
  EXPECT_EQ(kbhit(), 0);
}

TEST_F(PointerTest, APressQueuedUnderAnotherSceneIsDropped) {
  dos_set_pointer_scene(1);
  dos_push_pointer(POINTER_LEFT, 7, 1);
  dos_push_pointer(POINTER_LEFT, 8, 1);
  dos_set_pointer_scene(2);  // the screen changed: both were aimed at the old one
  dos_push_pointer(POINTER_LEFT, 9, 1);
  dos_push_key(0x1C0D);
  EXPECT_EQ(bioskey(0), 0x1E00 + 9);
  EXPECT_EQ(bioskey(0), 0x1C0D);
  ASSERT_EQ(translated.size(), 1u);
  EXPECT_EQ(translated[0].x, 9);
}

TEST_F(PointerTest, ThePointersStateIsWhatTheBackendReported) {
  dos_pointer_moved(12, 34, true);
  dos_pointer_buttons(7);
  PointerState s = pointer_state();
  EXPECT_EQ(s.x, 12);
  EXPECT_EQ(s.y, 34);
  EXPECT_TRUE(s.inside);
  EXPECT_EQ(s.buttons, 3);
  dos_pointer_moved(0, 0, false);
  EXPECT_FALSE(pointer_state().inside);
}

}  // namespace
