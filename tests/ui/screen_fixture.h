// Test help for the screen layer: opens a graphics mode with the real
// picture files, reads pixels, feeds keys, and gives back everything the
// start-up allocates so that each test starts from a clean state.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/board.h"
#include "core/notation.h"
#include "core/record.h"
#include "core/settings.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "ui/board_view.h"
#include "ui/layout.h"
#include "ui/pictures.h"

namespace screen_test {

inline int16_t pixel(int x, int y) {
  const GraphFrame& f = graph_frame();
  return f.pixels[y * f.width + x];
}

inline std::vector<uint8_t> snapshot() {
  const GraphFrame& f = graph_frame();
  return std::vector<uint8_t>(f.pixels, f.pixels + static_cast<size_t>(f.width) * f.height);
}

// Pixels of colour c inside the rectangle, corners included.
inline int count_colour(int left, int top, int right, int bottom, int16_t c) {
  int n = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) n += pixel(x, y) == c;
  return n;
}

// Keys typed ahead, taken by the next reads.
inline void type_keys(std::initializer_list<uint16_t> codes) {
  for (uint16_t c : codes) dos_push_key(c);
}
inline void empty_key_buffer() {
  while (kbhit()) bioskey(0);
}

// A backend for unit tests: keys handed out one at a time when the program
// waits, with a copy of the screen as it stood at each wait; virtual time.
class TestBackend : public Backend {
 public:
  std::vector<uint16_t> keys;
  size_t next = 0;
  std::vector<std::vector<uint8_t>> shots;
  uint64_t clock_ms = 0;

  uint64_t now_ms() override { return clock_ms; }
  int64_t calendar_seconds() override { return 1700000000 + static_cast<int64_t>(clock_ms / 1000); }
  void present() override {}
  void wait(uint64_t deadline_ms, bool want_key) override {
    if (want_key && next < keys.size()) {
      if (graph_frame().open) shots.push_back(snapshot());
      dos_push_key(keys[next++]);
      return;
    }
    if (deadline_ms != UINT64_MAX) {
      clock_ms = deadline_ms > clock_ms ? deadline_ms : clock_ms;
      return;
    }
    // The program waits for a key nobody will type: end the test run.
    ADD_FAILURE() << "waiting for a key the test did not give";
    std::fflush(stdout);
    std::_Exit(3);
  }
  void poll() override {}
  void speaker(uint16_t) override {}
};

inline TestBackend& test_backend() {
  static TestBackend b;
  return b;
}

inline void release_screen() {
  std::free(picture_table[0]);
  for (int slot = LARGE_PATCH; slot <= SMALL_PATCH; ++slot) std::free(picture_table[slot]);
  std::memset(picture_table, 0, sizeof picture_table);
  std::free(cursor_save);
  cursor_save = nullptr;
  std::free(background_store);
  background_store = nullptr;
  std::memset(square_background, 0, sizeof square_background);
  if (graph_frame().open) closegraph();
}

}  // namespace screen_test

// Keys typed one by one as the program waits for them.
inline void script_keys(const std::vector<uint16_t>& codes) {
  screen_test::test_backend().keys = codes;
  screen_test::test_backend().next = 0;
  screen_test::test_backend().shots.clear();
}
inline const std::vector<std::vector<uint8_t>>& test_backend_shots() { return screen_test::test_backend().shots; }

// Opens a mode per test; the globals the screen touches are reset.
class ScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    set_backend(&screen_test::test_backend());
  }
  void SetUp() override {
    reset_board_state();
    if (!record_first) record_init();
    record_clear();
    set_default_settings();
    screen_test::empty_key_buffer();
    script_keys({});
  }
  void TearDown() override {
    screen_test::empty_key_buffer();
    screen_test::release_screen();
  }
  void open(const char* adapter) { start_graphics(adapter); }
  void open_with_board(const char* adapter) {
    open(adapter);
    draw_initial_screen();
  }
};
