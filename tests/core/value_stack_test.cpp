/*
 * Checks a stack of int16_t values that holds one heap block per value, through its pop order, its
 * block count and its exit when memory runs out. The list head value_stack outlives a single test,
 * so the fixture empties the stack before and after each.
 */
#include <gtest/gtest.h>

#include "core/value_stack.h"
#include "heap_fixture.h"

namespace {
class ValueStackTest : public CountingHeapTest {
 protected:
  void SetUp() override {
    clear_values();
    CountingHeapTest::SetUp();
  }
  void TearDown() override {
    clear_values();
    CountingHeapTest::TearDown();
  }
};

TEST_F(ValueStackTest, PopsInReverseOrder) {
  push_values(2, 5, 9);
  int16_t a = 0, b = 0;
  pop_values(2, a, b);
  EXPECT_EQ(a, 9);
  EXPECT_EQ(b, 5);
  EXPECT_EQ(value_stack, nullptr);
  EXPECT_EQ(live_blocks, 0);
}

TEST_F(ValueStackTest, UsualPairingRestoresEveryVariable) {
  int16_t fc = 1, fr = 2, tc = 3, tr = -4;
  push_values(4, fc, fr, tc, tr);
  EXPECT_EQ(live_blocks, 4);
  // Overwritten so that the checks below pass only if pop_values really writes all four back.
  fc = fr = tc = tr = 77;
  push_values(1, int16_t{-32768});
  int16_t extreme = 0;
  pop_values(1, extreme);
  EXPECT_EQ(extreme, -32768);
  pop_values(4, tr, tc, fr, fc);
  EXPECT_EQ(fc, 1);
  EXPECT_EQ(fr, 2);
  EXPECT_EQ(tc, 3);
  EXPECT_EQ(tr, -4);
}

TEST_F(ValueStackTest, ClearFreesWhatIsLeft) {
  clear_values();  // empty: nothing happens
  EXPECT_EQ(live_blocks, 0);
  push_values(3, 1, 2, 3);
  int16_t top = 0;
  pop_values(1, top);
  EXPECT_EQ(top, 3);
  EXPECT_EQ(live_blocks, 2);
  clear_values();
  EXPECT_EQ(live_blocks, 0);
  EXPECT_EQ(value_stack, nullptr);
}

TEST(ValueStackMemory, PushWithoutMemoryEndsTheProgram) {
  // The death test runs its body in a child process, so the failing heap_allocate never reaches
  // other tests.
  EXPECT_EXIT(
      {
        heap_allocate = [](std::size_t) -> void* { return nullptr; };
        push_values(1, 7);
      },
      ::testing::ExitedWithCode(1), "Not enough memory !");
}
}  // namespace
