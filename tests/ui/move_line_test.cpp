// A recorded move on a side-panel row: what show_move_line draws must be the
// screen that the expected number and notation give when drawn directly at
// the same cells.
#include "screen_fixture.h"
#include "ui/move_line.h"

using screen_test::snapshot;

class MoveLineTest : public ScreenTest {};

TEST_F(MoveLineTest, NumberAndNotationInEachStyle) {
  open("EGA");
  for (int i = 1; i < 12; ++i) record_append(pack_square(0, 3), pack_square(0, 4), 0);
  record_append(pack_square(1, 9), pack_square(2, 7), 16 + 12);  // move 12: capture and check
  record_append(pack_square(1, 9), pack_square(2, 7), 0);        // move 13: neither
  record_append(pack_square(1, 9), pack_square(2, 7), 5);        // move 14: capture only
  record_append(pack_square(1, 9), pack_square(2, 7), 16);       // move 15: check only
  record_append(0, 0, 16 + 3);                                   // move 16: a pass, marks ignored

  const struct {
    int16_t style, n;
    const char* number;
    const char* move;
  } cases[] = {
      {0, 12, "12  ", "1 9 * 2 7+"}, {0, 13, "13  ", "1 9 - 2 7 "}, {0, 14, "14  ", "1 9 * 2 7 "},
      {0, 15, "15  ", "1 9 - 2 7+"}, {1, 12, "12  ", "2 0 * 2 8+"}, {2, 12, "12  ", "0 2 * 8 3+"},
      {1, 1, "1   ", "0 4 - 0 5 "},  {0, 16, "16  ", "P A S S - "}, {1, 16, "16  ", "P A S S - "},
      {2, 16, "16  ", "P A S S - "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << " move " << c.n);
    kibo_style = c.style;
    cleardevice();
    show_move_line(c.n, 5);
    const auto drawn = snapshot();
    cleardevice();
    show_text('w', 5, 1, "%s", c.number);
    show_text('w', 5, 6, "%s", c.move);
    EXPECT_TRUE(drawn == snapshot());
  }
}

// Numbers of five digits keep to the four columns before the move text: from
// 10000 on the last four digits show, so "32765" never runs into "8 4 - 0 6".
TEST_F(MoveLineTest, FiveDigitNumbersShowTheirLastFourDigits) {
  open("EGA");
  kibo_style = 0;
  for (int i = 1; i < 32766; ++i) record_append(pack_square(8, 4), pack_square(0, 6), 0);
  const struct {
    int16_t n;
    const char* number;
  } cases[] = {{9999, "9999"}, {10000, "0000"}, {10007, "0007"}, {32765, "2765"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    cleardevice();
    show_move_line(c.n, 5);
    const auto drawn = snapshot();
    cleardevice();
    show_text('w', 5, 1, "%s", c.number);
    show_text('w', 5, 6, "%s", "8 4 - 0 6 ");
    EXPECT_TRUE(drawn == snapshot());
  }
}
