#include <gtest/gtest.h>

#include <set>

#include "core/board.h"
#include "core/record.h"
#include "heap_fixture.h"

namespace {
void* failing_allocate(std::size_t) { return nullptr; }

class RecordTest : public CountingHeapTest {
 protected:
  void SetUp() override {
    CountingHeapTest::SetUp();
    record_init();
  }
  void TearDown() override {
    record_clear();
    heap_release(record_first);
    record_first = record_current = record_last = nullptr;
    CountingHeapTest::TearDown();
  }

  // Checks the ring: closed, doubly linked, numbered 1, 2, ... from the
  // first node, last = first.prev, current within first..last. Returns the
  // number of nodes.
  int check_ring() {
    int count = 0;
    bool current_seen = false;
    const MoveNode* n = record_first;
    do {
      EXPECT_EQ(n->next->prev, n);
      EXPECT_EQ(n->number, count + 1);
      if (n == record_current) current_seen = true;
      ++count;
      n = n->next;
    } while (n != record_first && count < 1000);
    EXPECT_EQ(record_last, record_first->prev);
    EXPECT_TRUE(current_seen);
    return count;
  }

  void append_moves(int count) {
    for (int i = 0; i < count; ++i)
      record_append(pack_square(static_cast<int16_t>(i % 9), 3), pack_square(static_cast<int16_t>(i % 9), 4),
                    static_cast<int16_t>(i % 32));
  }
};

TEST_F(RecordTest, InitAppendTruncateClear) {
  EXPECT_EQ(live_blocks, 1);
  EXPECT_EQ(record_first->next, record_first);
  EXPECT_EQ(record_first->prev, record_first);
  EXPECT_EQ(record_current, record_first);
  EXPECT_EQ(record_last, record_first);
  EXPECT_EQ(check_ring(), 1);

  record_append(pack_square(1, 9), pack_square(2, 7), 16 + 12);
  EXPECT_EQ(check_ring(), 2);
  EXPECT_EQ(record_first->from, 0x19);
  EXPECT_EQ(record_first->to, 0x27);
  EXPECT_EQ(record_first->flags, 28);
  EXPECT_EQ(record_current, record_first->next);
  EXPECT_EQ(record_last, record_current);
  EXPECT_EQ(record_current->number, 2);
  EXPECT_EQ(record_current->next, record_first);

  append_moves(5);
  EXPECT_EQ(check_ring(), 7);
  EXPECT_EQ(live_blocks, 7);

  // Take one move back, then cut at the current node as play does.
  record_current = record_current->prev;
  record_truncate(record_current);
  record_last = record_current;
  EXPECT_EQ(check_ring(), 6);
  EXPECT_EQ(live_blocks, 6);
  EXPECT_EQ(record_last->number, 6);

  // Truncating at the last node frees nothing.
  record_truncate(record_last);
  EXPECT_EQ(live_blocks, 6);

  record_clear();
  EXPECT_EQ(live_blocks, 1);
  EXPECT_EQ(check_ring(), 1);
  EXPECT_EQ(record_current, record_first);
  EXPECT_EQ(record_first->number, 1);
  record_clear();  // empty: frees nothing
  EXPECT_EQ(live_blocks, 1);
}

TEST_F(RecordTest, RewindAndFindFromAnyNode) {
  append_moves(9);
  record_rewind();
  EXPECT_EQ(record_current, record_first);
  EXPECT_EQ(record_last->number, 10);
  EXPECT_EQ(check_ring(), 10);

  // From every current node, every recorded move is found and unpacked.
  for (MoveNode* start = record_first; start != record_last; start = start->next) {
    record_current = start;
    for (int16_t n = 1; n <= 9; ++n) {
      int16_t fc = -1, fr = -1, tc = -1, tr = -1, flags = -1;
      record_find(n, fc, fr, tc, tr, flags);
      EXPECT_EQ(fc, (n - 1) % 9);
      EXPECT_EQ(fr, 3);
      EXPECT_EQ(tc, (n - 1) % 9);
      EXPECT_EQ(tr, 4);
      EXPECT_EQ(flags, (n - 1) % 32);
    }
    EXPECT_EQ(record_current, start);
  }
}

TEST_F(RecordTest, FindOutsideTheRecordEnds) {
  append_moves(3);
  int16_t fc, fr, tc, tr, flags;
  record_find(40, fc, fr, tc, tr, flags);  // returns instead of walking for ever
  record_find(0, fc, fr, tc, tr, flags);
  EXPECT_EQ(check_ring(), 4);
}

TEST(RecordMemory, AppendWithoutMemoryEndsTheProgram) {
  EXPECT_EXIT(
      {
        record_init();
        heap_allocate = failing_allocate;
        record_append(1, 2, 0);
      },
      ::testing::ExitedWithCode(1), "Not enough memory !");
}

// Move numbers are 16-bit: the node numbered 32767 is the last one the record
// can hold. The turn loop stops a game there; an append beyond it ends the
// program like a heap that gives no more, instead of wrapping the number
// (which gave every move to one side).
TEST(RecordMemory, AppendBeyondTheLastMoveNumberEndsTheProgram) {
  record_init();
  for (int i = 1; i < INT16_MAX; ++i) record_append(0x03, 0x04, 0);
  ASSERT_EQ(record_current->number, INT16_MAX);
  EXPECT_EXIT(record_append(0x03, 0x04, 0), ::testing::ExitedWithCode(1), "Not enough memory !");
  EXPECT_EQ(record_current->number, INT16_MAX);
  record_clear();
  heap_release(record_first);
  record_first = record_current = record_last = nullptr;
}

TEST(PackSquare, PacksColumnTimesSixteenPlusRow) {
  EXPECT_EQ(pack_square(0, 0), 0x00);
  EXPECT_EQ(pack_square(8, 9), 0x89);
  EXPECT_EQ(pack_square(4, 1), 0x41);
}

TEST(Notation, ThreeStyles) {
  struct Case {
    int16_t col, row;
    int16_t com[2], neu[2], old[2];
  };
  const Case cases[] = {
      {0, 0, {0, 0}, {0, 1}, {1, 1}}, {4, 1, {4, 1}, {4, 2}, {2, 5}}, {1, 9, {1, 9}, {2, 0}, {0, 2}},
      {8, 9, {8, 9}, {9, 0}, {0, 9}}, {8, 8, {8, 8}, {8, 9}, {9, 9}},
  };
  const int16_t saved = kibo_style;
  for (const Case& c : cases) {
    const int16_t* expected[3] = {c.com, c.neu, c.old};
    for (int16_t style = 0; style < 3; ++style) {
      kibo_style = style;
      EXPECT_EQ(notation_first(c.col, c.row), expected[style][0]) << c.col << "," << c.row << " style " << style;
      EXPECT_EQ(notation_second(c.col, c.row), expected[style][1]) << c.col << "," << c.row << " style " << style;
    }
  }
  // NEW numbers the squares 1..90 column by column.
  kibo_style = 1;
  std::set<int> numbers;
  for (int16_t col = 0; col < 9; ++col)
    for (int16_t row = 0; row < 10; ++row) {
      const int number = notation_first(col, row) * 10 + notation_second(col, row);
      EXPECT_EQ(number, col * 10 + row + 1);
      numbers.insert(number);
    }
  EXPECT_EQ(numbers.size(), 90u);
  kibo_style = saved;
}
}  // namespace
