// Keyboard input, the one-line editor, the message box and the box that
// reports lack of memory. read_key gives printable keys as lower-case
// characters and every other key as its 16-bit BIOS code.
#pragma once
#include <cstdint>

constexpr int16_t KEY_ENTER = 0x1C0D;
constexpr int16_t KEY_ESC = 0x011B;
constexpr int16_t KEY_BACKSPACE = 0x0E08;
constexpr int16_t KEY_SPACE = 0x3920;
constexpr int16_t KEY_F10 = 0x4400;
constexpr int16_t KEY_HOME = 0x4700;
constexpr int16_t KEY_UP = 0x4800;
constexpr int16_t KEY_PGUP = 0x4900;
constexpr int16_t KEY_LEFT = 0x4B00;
constexpr int16_t KEY_RIGHT = 0x4D00;
constexpr int16_t KEY_END = 0x4F00;
constexpr int16_t KEY_DOWN = 0x5000;
constexpr int16_t KEY_PGDN = 0x5100;
constexpr int16_t KEY_INS = 0x5200;
constexpr int16_t KEY_DEL = 0x5300;

// wait = 1 blocks until a key is typed; any other value returns 0 at once
// when no key is waiting.
int16_t read_key(int16_t wait);
// Edits up to max_len characters at text cell (row, col); buffer holds at
// least max_len + 1 bytes and may hold a default (Enter on an empty line
// keeps it). Esc empties the buffer. Returns the number of characters.
int16_t read_line(int16_t row, int16_t col, int16_t max_len, char* buffer);
// A box over the middle of the board in the triplex font of that size; waits
// for a key, restores the screen under the box and returns the key.
int16_t show_message(int16_t size, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Where the box of a text in the triplex font of that size lies, centred on
// the board; hw, hh are the width and height of "H" in that style. Leaves
// that style set.
struct MessageBounds {
  int16_t left, top, right, bottom, hw, hh;
};
MessageBounds message_bounds(int16_t size, const char* text);
// Waits for one key from the DOS console input. The console gives a key
// without a character (an arrow, F10) in two reads, 0 and then its scan
// code; both are taken, so that no half of the key is left for later.
void wait_console_key();
// "Not enough memory !", one key, exit code 1.
[[noreturn]] void out_of_memory();
