// The Miscellany screen's value texts, cell by cell: each value cell of the
// screen as the program drew it must match the expected text drawn by
// show_text at the same cell.
#include "../ui/screen_fixture.h"
#include "core/notation.h"
#include "setup/miscellany.h"
#include "ui/input.h"

namespace {
struct Cell {
  int16_t row, col;
  const char* text;
};

// The pixels of the bar show_text paints for text at (row, col).
std::vector<uint8_t> cell_pixels(const std::vector<uint8_t>& screen, const Cell& c) {
  const GraphFrame& f = graph_frame();
  const int left = text_x(c.col) - 1, right = text_x(c.col) + textwidth(c.text) - 1;
  const int top = text_y(c.row) + 1, bottom = text_y(c.row) + textheight("H") + 2;
  std::vector<uint8_t> v;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) v.push_back(screen[static_cast<size_t>(y) * f.width + x]);
  return v;
}

// Each cell of screen holds its text as show_text draws it.
void expect_cells(const std::vector<uint8_t>& screen, const std::vector<Cell>& cells) {
  clear_panel('u');
  clear_panel('d');
  for (const Cell& c : cells) show_text('w', c.row, c.col, "%s", c.text);
  const std::vector<uint8_t> expected = screen_test::snapshot();
  for (const Cell& c : cells)
    EXPECT_TRUE(cell_pixels(screen, c) == cell_pixels(expected, c)) << c.row << "," << c.col << " \"" << c.text << "\"";
}

constexpr uint16_t ESC = 0x011B;
uint16_t letter(char c) { return static_cast<uint16_t>(c); }
}  // namespace

class MiscellanyTest : public ScreenTest {};

TEST_F(MiscellanyTest, ValueTextsAndTheirEchoes) {
  for (const char* adapter : {"EGA", "VGA"}) {
    SCOPED_TRACE(adapter);
    set_default_settings();
    open_with_board(adapter);
    script_keys({letter('s'), letter('l'), letter('k'), letter('v'), letter('f'), letter('c'), letter('h'), ESC});
    miscellany_screen();
    const auto& shots = test_backend_shots();
    ASSERT_EQ(shots.size(), 8u);
    expect_cells(shots[0], {{13, 7, "On "}, {14, 7, "On "}, {15, 7, "NEW"}, {16, 11, "On "}, {17, 9, "CHO"},
                            {18, 7, "COMPUTER"}, {19, 7, "HUMAN   "}, {2, 7, "COMPUTER"}, {6, 7, "HUMAN   "}});
    expect_cells(shots[7], {{13, 7, "Off"}, {14, 7, "Off"}, {15, 7, "OLD"}, {16, 11, "Off"}, {17, 9, "HAN"},
                            {18, 7, "HUMAN   "}, {19, 7, "COMPUTER"}, {2, 7, "HUMAN   "}, {6, 7, "COMPUTER"}});
    screen_test::release_screen();
  }
}

// Values read from a file outside the toggles' 0 and 1.
TEST_F(MiscellanyTest, OddValuesShowAndToggle) {
  open_with_board("EGA");
  sound_off = 2;
  cho_player = 2;
  han_player = 255;
  kibo_style = 0;
  draw_side_panel();
  script_keys({letter('s'), letter('c'), letter('k'), ESC});
  miscellany_screen();
  const auto& shots = test_backend_shots();
  ASSERT_EQ(shots.size(), 4u);
  expect_cells(shots[0], {{13, 7, "Off"}, {15, 7, "COM"}, {18, 7, "COMPUTER"}, {19, 7, "COMPUTER"},
                          {2, 7, "COMPUTER"}, {6, 7, "COMPUTER"}});
  expect_cells(shots[3], {{13, 7, "On "}, {15, 7, "NEW"}, {18, 7, "HUMAN   "}, {2, 7, "HUMAN   "}});
  EXPECT_EQ(sound_off, 0);
  EXPECT_EQ(cho_player, 1);
  EXPECT_EQ(han_player, 255);
}
