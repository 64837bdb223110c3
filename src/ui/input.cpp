/*
 * Turns keystrokes into single key values and builds the line editor and the message box on them.
 * Both read through read_key, while the two console waits take getch directly. Around each of
 * these waits a PointerScope holds a layer describing what the screen shows at that moment. A box
 * is measured by message_bounds first, which also leaves the triplex style set for the drawing
 * that follows.
 */
#include "ui/input.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "platform/graph.h"
#include "ui/layout.h"
#include "ui/pointer_map.h"

namespace {
constexpr int MESSAGE_BUFFER = 40;  // 39 characters and the terminator

// Relies on the text style that message_bounds left set. The box is three letter heights tall, so
// text starting one height down fills the middle third; the frame takes the current drawing
// colour.
void draw_box(const MessageBounds& b, const char* text) {
  setfillstyle(SOLID_FILL, 0);
  bar(b.left, b.top, b.right, b.bottom);
  rectangle(static_cast<int16_t>(b.left + 2), static_cast<int16_t>(b.top + 2), static_cast<int16_t>(b.right - 2),
            static_cast<int16_t>(b.bottom - 2));
  outtextxy(static_cast<int16_t>(b.left + b.hw / 2), static_cast<int16_t>(b.top + b.hh), text);
}

// Character position p of a line being edited, as a text cell.
void show_at(int16_t row, int16_t p, const char* text) {
  // At least one column, so that the division below cannot be by zero. With 20 columns, position
  // 23 lands one row down in column 3.
  const int16_t columns = layout.text_columns > 0 ? layout.text_columns : int16_t{1};
  show_text('w', static_cast<int16_t>(row + p / columns), static_cast<int16_t>(p % columns), "%s", text);
}
// The box as the pointer sees it: the Y and the N of "(Y/N)" (in the box's
// text style, which is set), each with half a letter's width around it.
PointerLayer box_under_pointer(const MessageBounds& b, const char* text) {
  // All four stay -1 when the text offers no "(Y/N)".
  int16_t yes_left = -1, yes_right = -1, no_left = -1, no_right = -1;
  if (const char* yn = std::strstr(text, "(Y/N)")) {
    char prefix[MESSAGE_BUFFER];
    const int16_t text_left = static_cast<int16_t>(b.left + b.hw / 2);
    // Finds a letter's pixel position by measuring the text before it. The copy fits because
    // show_message has already cut its text to 39 characters.
    auto span = [&](const char* letter, int16_t& from, int16_t& to) {
      const size_t n = static_cast<size_t>(letter - text);
      std::memcpy(prefix, text, n);
      prefix[n] = 0;
      const int16_t x = static_cast<int16_t>(text_left + textwidth(prefix));
      const char one[2] = {*letter, 0};
      from = static_cast<int16_t>(x - b.hw / 2);
      to = static_cast<int16_t>(x + textwidth(one) + b.hw / 2);
    };
    span(yn + 1, yes_left, yes_right);
    span(yn + 3, no_left, no_right);
  }
  return message_box(b.left, b.top, b.right, b.bottom, std::strchr(text, '?') != nullptr, yes_left, yes_right,
                     no_left, no_right);
}
}  // namespace

// The style is set before anything is measured. Nine columns put the middle on column 4; ten rows
// put it halfway between rows 4 and 5. The extra letter width in w becomes half a letter of margin
// on either side.
MessageBounds message_bounds(int16_t size, const char* text) {
  settextstyle(TRIPLEX_FONT, HORIZ_DIR, size);
  MessageBounds b;
  b.hw = textwidth("H");
  b.hh = textheight("H");
  const int16_t w = static_cast<int16_t>(textwidth(text) + b.hw);
  const int16_t h = static_cast<int16_t>(3 * b.hh);
  b.left = static_cast<int16_t>(column_x(4) - w / 2);
  b.top = static_cast<int16_t>((row_y(4) + row_y(5)) / 2 - h / 2);
  b.right = static_cast<int16_t>(b.left + w);
  b.bottom = static_cast<int16_t>(b.top + h);
  return b;
}

int16_t read_key(int16_t wait) {
  uint16_t key = 0;
  if (wait == 1)
    key = bioskey(0);  // blocks inside the DOS layer until a key is typed
  else if (bioskey(1) != 0)
    key = bioskey(0);
  // The low seven bits are the character: 0x1E41 gives 'A' and returns as 'a'. Space, Enter, Esc
  // and the arrows fall outside the range and keep their full code, which is what the KEY_
  // constants compare with.
  const int c = key & 0x7F;
  if (c > 0x20 && c <= 0x7E) return static_cast<int16_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return static_cast<int16_t>(key);
}

int16_t read_line(int16_t row, int16_t col, int16_t max_len, char* buffer) {
  const PointerScope typing(typed_text());
  show_text('w', row, col, "_");
  int16_t i = 0;
  // The entry also ends by itself, without Enter, as soon as max_len characters are in.
  while (i < max_len) {
    int16_t key;
    for (;;) {
      key = read_key(1);
      // Space is ignored here, since read_key returns it as 0x3920. Backspace counts only after a
      // character, which keeps buffer[i - 1] inside the buffer.
      if ((key >= 0x21 && key <= 0x7E) || key == KEY_ENTER || key == KEY_ESC || (key == KEY_BACKSPACE && i >= 1))
        break;
    }
    if (key == KEY_ENTER) {
      if (i > 0) break;
      // The default replaces the underscore on the screen. The buffer must already be terminated,
      // as its length is taken from it.
      show_text('w', row, col, "%s", buffer);
      return static_cast<int16_t>(std::strlen(buffer));
    }
    if (key == KEY_ESC) {
      buffer[0] = 0;
      return 0;
    }
    const int16_t p = static_cast<int16_t>(col + i);
    if (key == KEY_BACKSPACE) {
      // The old underscore at p is blanked first, then the erased character's cell becomes the new
      // cursor.
      show_at(row, p, " ");
      show_at(row, static_cast<int16_t>(p - 1), "_");
      buffer[i - 1] = 0;
      --i;
      continue;
    }
    buffer[i] = static_cast<char>(key);
    const char typed[3] = {static_cast<char>(key), '_', 0};
    show_at(row, p, typed);
    ++i;
  }
  buffer[i] = 0;
  return i;
}

int16_t show_message(int16_t size, const char* format, ...) {
  char text[MESSAGE_BUFFER];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);

  const MessageBounds b = message_bounds(size, text);
  void* saved = std::malloc(imagesize(b.left, b.top, b.right, b.bottom));
  if (!saved) out_of_memory();
  // The pixels must be saved before the box is drawn, because they are put back once the key has
  // come.
  getimage(b.left, b.top, b.right, b.bottom, saved);
  draw_box(b, text);
  int16_t key;
  {
    // This inner block ends the pointer scope before the box leaves the screen.
    const PointerScope box(box_under_pointer(b, text));
    key = read_key(1);
  }
  putimage(b.left, b.top, saved, COPY_PUT);
  // message_bounds left the triplex font set; later panel text needs the small one again.
  settextstyle(SMALL_FONT, HORIZ_DIR, 0);
  std::free(saved);
  return key;
}

void wait_console_key() {
  const PointerScope wait(any_key());
  if (getch() == 0) getch();
}

void out_of_memory() {
  const char* text = "Not enough memory !";
  if (graph_frame().open) {
    // The box may come while something draws in black (the board lines):
    // it is always white on black. A window closed while it waits still
    // ends the program as a failure.
    setcolor(15);
    dos_set_close_handler([] { dos_exit(1); });
    draw_box(message_bounds(2, text), text);
    const PointerScope wait(any_key());
    getch();
  } else {
    // Without open graphics there is no box to draw, so the text goes to standard output, flushed
    // before the program ends.
    std::printf("%s\n", text);
    std::fflush(stdout);
  }
  dos_exit(1);
}
