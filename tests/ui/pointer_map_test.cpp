// The pointer on the screens, through the real widgets: a press anywhere on
// a menu's rows reaches and chooses that item from wherever the frame
// stands, a press on any board point brings the cursor there from anywhere,
// the Y and the N of a question answer it, and a line being typed tells the
// backend and takes a press as Enter.
#include <algorithm>

#include "platform/pointer.h"
#include "screen_fixture.h"
#include "ui/input.h"
#include "ui/menu.h"
#include "ui/pointer_map.h"

namespace {

// Events handed out one at a time as the program waits: a key or a press.
struct Event {
  uint16_t code;  // a BIOS key code or a pointer code
  int16_t x = 0, y = 0;
};

class PointerBackend : public Backend {
 public:
  std::vector<Event> events;
  size_t next = 0;
  std::vector<bool> text_input_calls;
  struct Focus {
    int16_t left, top, right, bottom, target_height;
  };
  Focus focus{};
  uint64_t clock_ms = 0;

  uint64_t now_ms() override { return clock_ms; }
  int64_t calendar_seconds() override { return 1700000000; }
  void present() override {}
  void poll() override {}
  void speaker(uint16_t) override {}
  void text_input(bool active) override { text_input_calls.push_back(active); }
  void pointer_focus(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t target_height) override {
    focus = Focus{left, top, right, bottom, target_height};
  }
  void wait(uint64_t deadline_ms, bool want_key) override {
    if (want_key && next < events.size()) {
      const Event& e = events[next++];
      if (is_pointer_code(e.code))
        dos_push_pointer(e.code, e.x, e.y);
      else
        dos_push_key(e.code);
      return;
    }
    if (deadline_ms != UINT64_MAX) {
      clock_ms = std::max(clock_ms, deadline_ms);
      return;
    }
    ADD_FAILURE() << "waiting for an event the test did not give";
    std::_Exit(3);
  }
};

class PointerMapTest : public ScreenTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    set_backend(&machine);
    open_with_board(GetParam());
  }
  void TearDown() override {
    ScreenTest::TearDown();
    set_backend(&screen_test::test_backend());
  }
  void give(std::vector<Event> events) {
    machine.events = std::move(events);
    machine.next = 0;
  }
  PointerBackend machine;
};

Event click(int x, int y) { return Event{POINTER_LEFT, static_cast<int16_t>(x), static_cast<int16_t>(y)}; }
// The middle of text row `row`, a little way into the panel.
Event row_click(int16_t row) {
  return click(layout.panel_left + 3 * layout.text_char_width, text_y(row) + layout.text_char_height / 2 + 1);
}

TEST_P(PointerMapTest, APressOnAMenuRowChoosesItsItemFromAnyStart) {
  clear_panel('d');
  for (const int16_t count : {1, 2, 8, 11, 12}) {
    const int16_t first_row = count == 12 ? 12 : 13;
    for (int16_t start = 0; start < count; ++start)
      for (int16_t target = 0; target < count; ++target) {
        give({row_click(static_cast<int16_t>(first_row + target))});
        ASSERT_EQ(choose_menu_item(count, first_row, start), target) << count << " from " << start;
        ASSERT_EQ(kbhit(), 0);
      }
  }
  // Between two rows' letters, a press counts for the nearer (either when
  // it is as near to both).
  const int last_of_13 = text_y(13) + layout.text_char_height - 1, first_of_14 = text_y(14);
  for (int y = last_of_13; y <= first_of_14; ++y) {
    const int to_13 = y - last_of_13, to_14 = first_of_14 - y;
    give({click(layout.panel_left + 3 * layout.text_char_width, y)});
    const int16_t got = choose_menu_item(3, 13, 2);
    if (to_13 != to_14) {
      EXPECT_EQ(got, to_13 < to_14 ? 0 : 1) << "y " << y;
    }
  }
  // The wheel moves the frame; a press off the rows does nothing.
  give({Event{POINTER_WHEEL_DOWN, 5, 5}, Event{POINTER_WHEEL_DOWN, 5, 5}, Event{POINTER_WHEEL_UP, 5, 5},
        click(column_x(4), row_y(4)), row_click(11), Event{0x1C0D}});
  EXPECT_EQ(choose_menu_item(8, 13, 6), 7);
}

TEST_P(PointerMapTest, APressOnAPointBringsTheCursorThereAndPressesEnter) {
  const PointerScope board(board_points());
  const int16_t starts[][2] = {{0, 0}, {8, 9}, {4, 4}, {3, 2}, {0, 9}};
  for (const auto& s : starts)
    for (int16_t col = 0; col < 9; ++col)
      for (int16_t row = 0; row < 10; ++row) {
        cursor_col = s[0];
        cursor_row = s[1];
        update_cursor(0);
        // Near the edge of the point's reach: just under half a square off.
        const int dx = (layout.square_width - 1) / 2, dy = (layout.square_height - 1) / 2;
        give({click(column_x(col) - dx, row_y(row) + dy)});
        int16_t key;
        int keys = 0;
        while ((key = move_cursor_by_key()) != KEY_ENTER) ASSERT_LT(++keys, POINTER_MAX_KEYS);
        ASSERT_EQ(cursor_col, col);
        ASSERT_EQ(cursor_row, row);
        ASSERT_EQ(kbhit(), 0);
        update_cursor(1);
      }
  // Off the points: beyond half a square from the outer lines, and the panel.
  int16_t c, r;
  EXPECT_FALSE(board_point_at(static_cast<int16_t>(column_x(0) - layout.square_width / 2 - 1), row_y(0), c, r));
  EXPECT_FALSE(board_point_at(column_x(0), static_cast<int16_t>(row_y(9) + layout.square_height), c, r));
  EXPECT_FALSE(board_point_at(static_cast<int16_t>(layout.panel_left + 2), row_y(3), c, r));
  EXPECT_TRUE(board_point_at(static_cast<int16_t>(column_x(8) + 1), static_cast<int16_t>(row_y(9) + 1), c, r));
  EXPECT_EQ(c, 8);
  EXPECT_EQ(r, 9);
}

TEST_P(PointerMapTest, AQuestionIsAnsweredYesOnlyByAPressAimedAtIt) {
  const char* text = "Overwrite ? (Y/N)";
  // The box's text starts half an "H" in; each letter stands where the
  // text before it ends (message_bounds leaves the box's style set).
  const MessageBounds b = message_bounds(2, text);
  const int middle = (b.top + b.bottom) / 2;
  const int yes = b.left + b.hw / 2 + textwidth("Overwrite ? (") + textwidth("Y") / 2;
  const int no = b.left + b.hw / 2 + textwidth("Overwrite ? (Y/") + textwidth("N") / 2;
  settextstyle(SMALL_FONT, HORIZ_DIR, 0);
  const auto before = screen_test::snapshot();
  const Event right_outside{POINTER_RIGHT, 5, 5}, right_on_box{POINTER_RIGHT, static_cast<int16_t>(yes),
                                                                static_cast<int16_t>(middle)};
  // (Y/N): its Y and its N; the rest of the box means nothing; a press
  // outside it, the right button and a long press (the right button where
  // the finger went down) are No.
  give({click(yes, middle)});
  EXPECT_EQ(show_message(2, "%s", text), 'y');
  give({click(b.left + 3, middle), click(no, b.bottom - 1)});
  EXPECT_EQ(show_message(2, "%s", text), 'n');
  for (const Event& e : {click(5, 5), click(b.right + 1, middle), right_outside, right_on_box}) {
    give({e});
    EXPECT_EQ(show_message(2, "%s", text), 'n');
  }
  EXPECT_EQ(screen_test::snapshot(), before);
  // A question without (Y/N): a press on the box is Enter, anything else No.
  const MessageBounds q = message_bounds(3, "Go to Main ?");
  settextstyle(SMALL_FONT, HORIZ_DIR, 0);
  const Event on_box = click(q.left + 3, (q.top + q.bottom) / 2);
  give({on_box});
  EXPECT_EQ(show_message(3, "Go to Main ?"), KEY_ENTER);
  for (const Event& e : {click(5, 5), click(q.left - 1, q.top), right_outside,
                         Event{POINTER_RIGHT, on_box.x, on_box.y}}) {
    give({e});
    EXPECT_EQ(show_message(3, "Go to Main ?"), 'n');
  }
  // A notice: any press closes it, the right button is Esc.
  give({click(5, 5)});
  EXPECT_EQ(show_message(3, "Game End !"), KEY_ENTER);
  give({right_outside});
  EXPECT_EQ(show_message(3, "Game End !"), KEY_ESC);
}

// A finger's reach (set by the backend for the presses after it): a press
// off every target counts for the nearest one within reach, on each axis in
// its own unit; a press on a target is that target whatever the reach.
TEST_P(PointerMapTest, WithinReachAPressCountsForTheNearestTarget) {
  clear_panel('d');
  const int16_t across = static_cast<int16_t>(3 * layout.text_char_width);
  const int16_t down = static_cast<int16_t>(2 * layout.line_height);
  const int above_first = text_y(13) - layout.line_height - layout.line_height / 2;  // in row 11's band
  const int below_last = text_y(17) + layout.line_height + layout.line_height / 2;   // in row 18's band
  struct Case {
    int16_t reach_across, reach_down;
    int x, y;
    int16_t chosen;  // -1: nothing
  };
  const int in_panel = layout.panel_left + 3 * layout.text_char_width;
  const Case cases[] = {
      {across, down, in_panel, above_first, 0},
      {across, down, in_panel, below_last, 4},
      {0, 0, in_panel, above_first, -1},  // a mouse hits exactly
      {across, 0, in_panel, above_first, -1},
      {across, down, in_panel, text_y(13) - 3 * layout.line_height, -1},  // beyond reach
      {across, down, layout.panel_left - across / 2, text_y(15) + 1, 2},  // left of the panel
      {across, down, layout.panel_left - across - 2, text_y(15) + 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.reach_across << "x" << c.reach_down << " at " << c.x << "," << c.y);
    dos_set_pointer_reach(c.reach_across, c.reach_down);
    give({click(c.x, c.y), Event{KEY_ESC}});
    const int16_t got = choose_menu_item(5, 13, 2);
    EXPECT_EQ(got, c.chosen == -1 ? KEY_ESC : c.chosen);
  }
  // The board and the panel's rows together: the nearer wins. Row 12 of the
  // panel stands for F10, the board's right column is a few pixels to the left.
  const int16_t keys[] = {KEY_F10};
  declare_panel_keys(12, 1, keys);
  dos_set_pointer_reach(across, down);
  {
    const PointerScope board(board_points());
    const int gap_middle = (column_x(8) + layout.square_width / 2 + layout.panel_left) / 2;
    give({click(gap_middle + 3, text_y(12) + 1)});
    EXPECT_EQ(read_key(1), KEY_F10);
    cursor_col = 4;
    cursor_row = 4;
    update_cursor(0);
    give({click(gap_middle - 3, row_y(0))});
    int keys_read = 0;
    while (move_cursor_by_key() != KEY_ENTER) ASSERT_LT(++keys_read, POINTER_MAX_KEYS);
    EXPECT_EQ(cursor_col, 8);
    EXPECT_EQ(cursor_row, 0);
    update_cursor(1);
  }
  forget_panel_keys();
  dos_set_pointer_reach(0, 0);
}

TEST_P(PointerMapTest, ALineBeingTypedTellsTheBackendAndTakesAPressAsEnter) {
  char buffer[9] = "dflt";
  give({click(column_x(4), row_y(4))});
  EXPECT_EQ(read_line(14, 7, 8, buffer), 4);  // Enter on an empty line keeps the default
  EXPECT_STREQ(buffer, "dflt");
  give({Event{0x1E61}, click(1, 1)});
  EXPECT_EQ(read_line(14, 7, 8, buffer), 1);
  EXPECT_STREQ(buffer, "a");
  give({Event{0x1E61}, Event{POINTER_RIGHT, 1, 1}});  // the right button is Esc
  EXPECT_EQ(read_line(14, 7, 8, buffer), 0);
  EXPECT_EQ(machine.text_input_calls, (std::vector<bool>{true, false, true, false, true, false}));
}

// What the backend is told the pointer chooses among, scene by scene: the
// rows of the panel or of a menu (exactly those rows, by panel_row_at), a
// box, the lower panel with nothing to hit while any key is awaited; and
// again the scene below once a layer goes.
TEST_P(PointerMapTest, TheBackendFollowsWhatThePointerChoosesAmong) {
  const auto& f = machine.focus;
  auto expect_rows = [&](int16_t first, int16_t last) {
    EXPECT_EQ(f.left, layout.panel_left);
    EXPECT_EQ(f.right, layout.panel_right);
    EXPECT_EQ(panel_row_at(f.left, f.top), first);
    EXPECT_EQ(panel_row_at(f.left, f.bottom), last);
    EXPECT_NE(panel_row_at(f.left, static_cast<int16_t>(f.top - 1)), first);
    EXPECT_NE(panel_row_at(f.left, static_cast<int16_t>(f.bottom + 1)), last);
    EXPECT_EQ(f.target_height, layout.line_height);
  };
  // The playing screen: its panel rows (the first means nothing and is left
  // out); the board's points add nothing.
  const int16_t keys[] = {0, KEY_F10, 'p', 'b', 't'};
  declare_panel_keys(11, 5, keys);
  const PointerScope board(board_points());
  {
    SCOPED_TRACE("the playing screen");
    expect_rows(12, 15);
  }
  const int16_t frame_row = 14;
  {
    const PointerScope menu(menu_at_work(13, 3, &frame_row));
    SCOPED_TRACE("a menu at work over it");
    expect_rows(13, 15);
    {
      const MessageBounds b = message_bounds(3, "Go to Main ?");
      settextstyle(SMALL_FONT, HORIZ_DIR, 0);
      const PointerScope box(message_box(b.left, b.top, b.right, b.bottom, true, -1, -1, -1, -1));
      EXPECT_EQ(f.left, b.left);
      EXPECT_EQ(f.top, b.top);
      EXPECT_EQ(f.right, b.right);
      EXPECT_EQ(f.bottom, b.bottom);
      EXPECT_EQ(f.target_height, b.bottom - b.top + 1);
    }
    const PointerScope wait(any_key());
    EXPECT_EQ(f.left, layout.panel_left);
    EXPECT_EQ(f.top, layout.panel_split);
    EXPECT_EQ(f.bottom, layout.board_bottom);
    EXPECT_EQ(f.target_height, 0);
  }
  {
    SCOPED_TRACE("the playing screen again");
    expect_rows(12, 15);
  }
  forget_panel_keys();
  // A closed menu with a spot on the panel above it and one on the board:
  // the rows and the panel's spot, each counted as tall as a row.
  const int16_t selected = 0;
  const PointerSpot spots[] = {text_spot(true, 11, 1, " Del", KEY_DEL),
                               PointerSpot{column_x(1), row_y(1), column_x(2), row_y(2), KEY_HOME}};
  const PointerScope palette(closed_menu(13, 4, KEY_F10, &selected)), title(key_spots(spots, 2));
  EXPECT_EQ(f.left, layout.panel_left);
  EXPECT_EQ(f.top, spots[0].top);
  EXPECT_EQ(panel_row_at(f.left, f.bottom), 16);
  EXPECT_EQ(f.target_height, layout.line_height);
}

INSTANTIATE_TEST_SUITE_P(Modes, PointerMapTest, ::testing::Values("CGALO", "VGA"));

}  // namespace
