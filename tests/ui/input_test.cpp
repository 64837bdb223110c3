// Keys as read_key gives them, the line editor and the message box.
#include <cstdlib>
#include <string>

#include "screen_fixture.h"
#include "ui/input.h"

using screen_test::snapshot;
using screen_test::type_keys;

class InputTest : public ScreenTest {};

TEST_F(InputTest, ReadKeyLowersPrintablesAndKeepsOtherCodes) {
  struct Case {
    uint16_t bios;
    int16_t want;
  };
  const Case cases[] = {
      {0x1E61, 'a'},     {0x1E41, 'a'},     {0x314E, 'n'},     {0x316E, 'n'},    {0x0221, '!'},
      {0x2B7E, '~'},     {0x0B30, '0'},     {0x3920, 0x3920},  {0x1C0D, 0x1C0D}, {0x011B, 0x011B},
      {0x0E08, 0x0E08},  {0x0F09, 0x0F09},  {0x4400, 0x4400},  {0x4800, 0x4800}, {0x5300, 0x5300},
      {0x1E01, 0x1E01},  {0x00E1, 'a'},  // low 7 bits of the character count
      {0x537F, 0x537F},
  };
  for (const Case& c : cases) {
    type_keys({c.bios});
    EXPECT_EQ(read_key(1), c.want) << std::hex << c.bios;
  }
  EXPECT_EQ(read_key(0), 0);
  type_keys({0x1E41});
  EXPECT_EQ(read_key(0), 'a');
  EXPECT_EQ(read_key(2), 0);
}

TEST_F(InputTest, ReadLine) {
  open_with_board("EGA");
  constexpr uint16_t ENTER = 0x1C0D, ESC = 0x011B, BS = 0x0E08, SPACE = 0x3920, LEFT = 0x4B00;
  struct Case {
    const char* name;
    int16_t max_len;
    const char* initial;
    std::vector<uint16_t> keys;
    int16_t want_len;
    const char* want_text;
  };
  const Case cases[] = {
      {"typed and Enter", 8, "", {'A', 'b', '1', ENTER}, 3, "ab1"},
      {"max_len ends the input", 8, "", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, 8, "abcdefgh"},
      {"backspace at the start is ignored", 8, "", {BS, 'x', BS, BS, 'y', ENTER}, 1, "y"},
      {"blank and other keys are ignored", 8, "", {SPACE, LEFT, 'q', SPACE, 'r', ENTER}, 2, "qr"},
      {"Enter on an empty line keeps the default", 8, "old.gam", {ENTER}, 7, "old.gam"},
      {"typing replaces the default", 8, "old.gam", {'n', 'e', 'w', ENTER}, 3, "new"},
      {"Esc clears", 8, "old.gam", {'a', 'b', ESC}, 0, ""},
      {"Esc at once clears", 8, "", {ESC}, 0, ""},
      {"typing overwrites the default even when taken back", 4, "dflt", {'a', BS, ENTER}, 0, ""},
      {"one character", 1, "", {'z'}, 1, "z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%s", c.initial);
    script_keys(c.keys);
    EXPECT_EQ(read_line(14, 7, c.max_len, buffer), c.want_len);
    EXPECT_STREQ(buffer, c.want_text);
    EXPECT_EQ(kbhit(), 0) << "every key is taken";
  }
}

// What the editor shows: each typed character with the "_" after it, a
// blank and the "_" one back for Backspace, and the default text when Enter
// comes on an empty line. Compared with the same texts drawn directly.
TEST_F(InputTest, ReadLineShowsWhatItEdits) {
  open_with_board("EGA");
  constexpr uint16_t ENTER = 0x1C0D, BS = 0x0E08;
  struct Shown {
    int16_t col;
    const char* text;
  };
  struct Case {
    const char* name;
    const char* initial;
    std::vector<uint16_t> keys;
    std::vector<Shown> expected;  // after the "_" at column 7
  };
  const Case cases[] = {
      {"typing", "", {'A', 'b', ENTER}, {{7, "a_"}, {8, "b_"}}},
      {"backspace", "", {'x', 'y', BS, 'z', ENTER}, {{7, "x_"}, {8, "y_"}, {9, " "}, {8, "_"}, {8, "z_"}}},
      {"the default is shown", "old.gam", {ENTER}, {{7, "old.gam"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%s", c.initial);
    clear_panel('d');
    script_keys(c.keys);
    read_line(14, 7, 8, buffer);
    const auto edited = snapshot();
    clear_panel('d');
    show_text('w', 14, 7, "_");
    for (const Shown& s : c.expected) show_text('w', 14, s.col, "%s", s.text);
    EXPECT_TRUE(edited == snapshot());
  }
}

// Input longer than the panel row wraps to column 0 of the next rows.
TEST_F(InputTest, ReadLineWrapsOntoTheNextRow) {
  open_with_board("VGA");
  const int16_t tc = layout.text_columns;
  std::vector<uint16_t> keys(tc, 'i');
  keys.push_back(0x1C0D);
  char buffer[128] = "";
  script_keys(keys);
  clear_panel('d');
  EXPECT_EQ(read_line(14, 7, 100, buffer), tc);
  // Characters after column tc - 1 of row 14 went to row 15 from column 0.
  EXPECT_GT(screen_test::count_colour(text_x(0), text_y(15), text_x(tc - 7), text_y(15) + textheight("H"), 15), 0);
}

TEST_F(InputTest, MessageBoxRestoresTheScreenExactly) {
  for (const char* adapter : {"EGA", "CGA", "VGA", "HERC"}) {
    SCOPED_TRACE(adapter);
    open_with_board(adapter);
    const int16_t w = textwidth("H");
    const auto before = snapshot();
    script_keys({0x316E});
    EXPECT_EQ(show_message(3, "Quit to DOS ?"), 'n');
    ASSERT_EQ(test_backend_shots().size(), 1u);
    EXPECT_FALSE(test_backend_shots()[0] == before) << "the box was shown while it waited";
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(textwidth("H"), w) << "default text style again";
    type_keys({0x011B});
    EXPECT_EQ(show_message(2, "%s", "Invalid maru.ini file !"), 0x011B);
    EXPECT_EQ(snapshot(), before);
    screen_test::release_screen();
  }
}

TEST_F(InputTest, MessageBoxIsCentredOnTheBoardAndCut) {
  open_with_board("VGA");
  const MessageBounds b = message_bounds(3, "Game End !");
  settextstyle(SMALL_FONT, HORIZ_DIR, 0);
  EXPECT_LE(std::abs((b.left + b.right) / 2 - column_x(4)), 1);
  EXPECT_LE(std::abs((b.top + b.bottom) / 2 - (row_y(4) + row_y(5)) / 2), 1);
  // While it waits: a black box with a white frame inset by 2.
  const auto before = snapshot();
  const int width = graph_frame().width;
  script_keys({0x1C0D});
  show_message(3, "Game End !");
  ASSERT_EQ(test_backend_shots().size(), 1u);
  const auto& shown = test_backend_shots()[0];
  auto at = [&](const std::vector<uint8_t>& v, int x, int y) { return v[y * width + x]; };
  EXPECT_EQ(at(shown, b.left, b.top), 0);
  EXPECT_EQ(at(shown, b.right, b.bottom), 0);
  EXPECT_EQ(at(shown, b.left + 2, b.top + 2), 15);
  EXPECT_EQ(at(shown, b.right - 2, b.top + 2), 15);
  EXPECT_EQ(at(shown, b.left + 2, b.bottom - 2), 15);
  EXPECT_EQ(at(shown, b.left - 1, b.top), at(before, b.left - 1, b.top));
  EXPECT_EQ(at(shown, b.right + 1, b.bottom + 1), at(before, b.right + 1, b.bottom + 1));

  // The box shows at most 39 characters.
  const std::string long_text(45, 'i');
  script_keys({'a', 'b'});
  show_message(2, "%s", long_text.c_str());
  show_message(2, "%s", long_text.substr(0, 39).c_str());
  ASSERT_EQ(test_backend_shots().size(), 2u);
  EXPECT_TRUE(test_backend_shots()[0] == test_backend_shots()[1]);
}

namespace {
// Stands in for the window while the memory box waits: ends the run with
// code 7 when the box cannot be seen, else types a key or closes the window.
class MemoryBoxWatcher : public screen_test::TestBackend {
 public:
  MessageBounds box{};
  bool close_window = false;
  void wait(uint64_t, bool) override {
    if (screen_test::pixel(box.left + 2, box.top + 2) != 15 || screen_test::pixel(box.left, box.top) != 0 ||
        screen_test::count_colour(box.left + 3, box.top + 3, box.right - 3, box.bottom - 3, 15) == 0)
      std::_Exit(7);
    if (close_window) dos_window_closed();
    dos_push_key(0x256B);
  }
};
}  // namespace

// Lack of memory shows its box, white on black whatever the drawing colour,
// waits for one key and ends with exit code 1, with graphics or (before they
// start) without; closing the window on the box is a failure too.
TEST_F(InputTest, OutOfMemoryEndsWithCodeOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        script_keys({'k'});
        out_of_memory();
      },
      ::testing::ExitedWithCode(1), "");
  for (bool close_window : {false, true}) {
    SCOPED_TRACE(close_window ? "window closed" : "a key");
    open_with_board("EGA");
    EXPECT_EXIT(
        {
          static MemoryBoxWatcher watcher;
          watcher.box = message_bounds(2, "Not enough memory !");
          watcher.close_window = close_window;
          settextstyle(SMALL_FONT, HORIZ_DIR, 0);
          dos_set_close_handler([] { std::_Exit(0); });
          set_backend(&watcher);
          setcolor(0);  // as while the board lines are drawn
          out_of_memory();
        },
        ::testing::ExitedWithCode(1), "");
    screen_test::release_screen();
  }
}
