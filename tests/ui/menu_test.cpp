// The menu widget: frame movement, wrap-around and what it returns.
#include "screen_fixture.h"
#include "ui/input.h"
#include "ui/menu.h"

using screen_test::snapshot;

// Drives choose_menu_item with scripted keys over a menu drawn beforehand by draw_menu. One test
// checks the returned value and that the screen ends as it began; the other compares the picture
// at each wait with frames drawn here. The menu must be drawn first, because the frame is only
// laid over it.
class MenuTest : public ScreenTest {};

TEST_F(MenuTest, ChooseMenuItem) {
  open_with_board("EGA");
  clear_panel('d');
  draw_menu(8, 13, "New Game", "Continue", "RePlay  ", "cHange Set", "Save Game", "Load Game", "Print Game", "Quit");
  constexpr uint16_t UP = 0x4800, DOWN = 0x5000, PGUP = 0x4900, PGDN = 0x5100, ENTER = 0x1C0D, SPACE = 0x3920;
  struct Case {
    const char* name;
    int16_t count, current;
    std::vector<uint16_t> keys;
    int16_t want;
  };
  // Enter and Space give the zero-based index; keys the widget does not use end it with their
  // read_key value. 0x2348 carries 'H', returned as 'h', 0x68, while Esc keeps its whole code
  // 0x011B.
  const Case cases[] = {
      {"Enter returns the index", 8, 3, {ENTER}, 3},
      {"Space returns the index", 8, 0, {DOWN, SPACE}, 1},
      {"Up from the first wraps to the last", 8, 0, {UP, ENTER}, 7},
      {"Down from the last wraps to the first", 8, 7, {DOWN, ENTER}, 0},
      {"PgDn goes to the last", 8, 2, {PGDN, ENTER}, 7},
      {"PgUp goes to the first", 8, 6, {PGUP, ENTER}, 0},
      {"a letter comes back lower-cased", 8, 0, {0x2348}, 0x68},
      {"Esc comes back as its code", 8, 5, {DOWN, 0x011B}, 0x011B},
      {"F10 comes back as its code", 8, 5, {0x4400}, 0x4400},
      {"a single item stays put", 1, 0, {UP, DOWN, DOWN, ENTER}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = snapshot();
    script_keys(c.keys);
    EXPECT_EQ(choose_menu_item(c.count, 13, c.current), c.want);
    EXPECT_EQ(snapshot(), before) << "no frame is left behind";
    EXPECT_EQ(kbhit(), 0);
  }
}

// The frame starts on row first_row + current, inverts what lies under it
// while the widget waits, and follows the keys.
TEST_F(MenuTest, FrameStartsOnTheCurrentItemAndFollowsTheKeys) {
  open_with_board("VGA");
  clear_panel('d');
  draw_menu(8, 13, "New Game", "Continue", "RePlay  ", "cHange Set", "Save Game", "Load Game", "Print Game", "Quit");
  const auto plain = snapshot();
  // Drawing the same rectangle twice in XOR mode restores the pixels, so each call leaves the
  // plain menu for the next. The snapshot is taken between the two drawings.
  auto framed_at = [&](int16_t row) {
    const int16_t h = textheight("H");
    const int16_t gap = layout.line_height - h;
    setwritemode(XOR_PUT);
    rectangle(layout.panel_left + 4, text_y(row) - gap / 2 + 1, layout.panel_right - 4, text_y(row) + h + gap / 2 + 1);
    setwritemode(COPY_PUT);
    auto framed = snapshot();
    setwritemode(XOR_PUT);
    rectangle(layout.panel_left + 4, text_y(row) - gap / 2 + 1, layout.panel_right - 4, text_y(row) + h + gap / 2 + 1);
    setwritemode(COPY_PUT);
    return framed;
  };
  const auto at16 = framed_at(16), at17 = framed_at(17), at13 = framed_at(13);
  // If a frame were left behind, the later expected pictures would contain it as well.
  ASSERT_EQ(snapshot(), plain);
  // Item 3 puts the frame on row 13 + 3 = 16, Down moves it to 17, and PgUp to 13, where Enter
  // returns 0. Three keys mean three waits, hence three shots.
  script_keys({0x5000, 0x4900, 0x1C0D});
  EXPECT_EQ(choose_menu_item(8, 13, 3), 0);
  ASSERT_EQ(test_backend_shots().size(), 3u);
  EXPECT_TRUE(test_backend_shots()[0] == at16);
  EXPECT_TRUE(test_backend_shots()[1] == at17);
  EXPECT_TRUE(test_backend_shots()[2] == at13);
  EXPECT_EQ(snapshot(), plain);
}
