// show_move_line draws through show_text of the screen layer. The engine
// tests link no screen, so the function is compiled in here beside a
// show_text that records each call's cell and formatted text.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "ui/layout.h"
#include "ui/move_line.cpp"

namespace {
struct Shown {
  int16_t letter, row, col;
  std::string text;
};
std::vector<Shown> shown;
}  // namespace

void show_text(int16_t colour_letter, int16_t row_or_y, int16_t col_or_x, const char* format, ...) {
  char text[200];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  shown.push_back(Shown{colour_letter, row_or_y, col_or_x, text});
}

namespace {
using MoveLineTest = EngineTest;

TEST_F(MoveLineTest, NumberAndNotationInEachStyle) {
  const int16_t saved = kibo_style;
  for (int i = 1; i < 12; ++i) record_append(pack_square(0, 3), pack_square(0, 4), 0);
  record_append(pack_square(1, 9), pack_square(2, 7), 16 + 12);  // move 12: capture and check
  record_append(pack_square(1, 9), pack_square(2, 7), 0);        // move 13: neither
  record_append(0, 0, 16 + 3);                                   // move 14: a pass, marks ignored

  const struct {
    int16_t style, n;
    const char* number;
    const char* move;
  } cases[] = {
      {0, 12, "12  ", "1 9 * 2 7+"}, {0, 13, "13  ", "1 9 - 2 7 "}, {1, 12, "12  ", "2 0 * 2 8+"},
      {2, 12, "12  ", "0 2 * 8 3+"}, {1, 1, "1   ", "0 4 - 0 5 "}, {0, 14, "14  ", "P A S S - "},
      {1, 14, "14  ", "P A S S - "}, {2, 14, "14  ", "P A S S - "},
  };
  for (const auto& c : cases) {
    kibo_style = c.style;
    shown.clear();
    show_move_line(c.n, 5);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].letter, 'w');
    EXPECT_EQ(shown[0].row, 5);
    EXPECT_EQ(shown[0].col, 1);
    EXPECT_EQ(shown[0].text, c.number);
    EXPECT_EQ(shown[1].letter, 'w');
    EXPECT_EQ(shown[1].row, 5);
    EXPECT_EQ(shown[1].col, 6);
    EXPECT_EQ(shown[1].text, c.move) << "style " << c.style << " move " << c.n;
  }
  kibo_style = saved;
}
}  // namespace
