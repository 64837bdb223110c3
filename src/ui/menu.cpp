/*
 * Lists items on panel text rows and lets the keys move a frame over them. choose_menu_item needs
 * the count and first_row given to draw_menu, or its frame misses the items. Its result is an
 * index or a raw key, and item_of_menu_key turns either into an index.
 */
#include "ui/menu.h"

#include <cstdarg>

#include "platform/graph.h"
#include "ui/input.h"
#include "ui/layout.h"
#include "ui/pointer_map.h"

void draw_menu(int16_t count, int first_row, ...) {
  va_list items;
  va_start(items, first_row);
  for (int16_t i = 0; i < count; ++i)
    show_text('w', static_cast<int16_t>(first_row + i), 1, "%s", va_arg(items, const char*));
  va_end(items);
}

int16_t choose_menu_item(int16_t count, int16_t first_row, int16_t current) {
  const int16_t last_row = static_cast<int16_t>(first_row + count - 1);
  int16_t r = static_cast<int16_t>(first_row + current);
  const int16_t h = textheight("H");
  // The frame takes half of the free space between lines on each side of the text.
  const int16_t gap = static_cast<int16_t>(layout.line_height - h);
  auto frame = [&] {
    rectangle(static_cast<int16_t>(layout.panel_left + 4), static_cast<int16_t>(text_y(r) - gap / 2 + 1),
              static_cast<int16_t>(layout.panel_right - 4), static_cast<int16_t>(text_y(r) + h + gap / 2 + 1));
  };
  // The scope is given the address of r, so r is declared before it and outlives it.
  const PointerScope pointer(menu_at_work(first_row, count, &r));
  setwritemode(XOR_PUT);
  int16_t result;
  for (;;) {
    frame();
    const int16_t key = read_key(1);
    // Drawing the same frame twice in exclusive-or restores the pixels, so it is erased before r
    // changes.
    frame();
    if (key == KEY_UP) {
      r = r > first_row ? static_cast<int16_t>(r - 1) : last_row;
    } else if (key == KEY_DOWN) {
      r = r < last_row ? static_cast<int16_t>(r + 1) : first_row;
    } else if (key == KEY_PGUP) {
      r = first_row;
    } else if (key == KEY_PGDN) {
      r = last_row;
    } else if (key == KEY_ENTER || key == KEY_SPACE) {
      result = static_cast<int16_t>(r - first_row);
      break;
    } else {
      result = key;
      break;
    }
  }
  // Without this, later lines would still be drawn in exclusive-or.
  setwritemode(COPY_PUT);
  return result;
}

int16_t item_of_menu_key(int16_t value, int16_t count, const char* letters) {
  if (value >= 0 && value < count) return value;
  if (value == KEY_ESC) return static_cast<int16_t>(count - 1);
  // letters needs at least count characters, in lower case, because read_key lowers them.
  for (int16_t i = 0; i < count; ++i)
    if (value == letters[i]) return i;
  return -1;
}
