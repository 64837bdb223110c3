// The headless backend, for tests and automation: keys come from a key
// script, time is virtual (waits pass at once), the calendar clock starts at
// a fixed second, and screens are written as PNG files.
//
// Key script: whitespace-separated tokens, '#' to the end of the line is a
// comment. A token is a key name (Enter, Esc, Space, Backspace, Tab, F1-F12,
// Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del), one printable
// character, "sleep:N", "shot:NAME.png", or a pointer press: "click:X,Y" (the
// left button pressed and released, a tap), "rclick:X,Y" (the right button, a
// long press), "wheelup:X,Y" and "wheeldown:X,Y" (the wheel turned one step),
// with X and Y in the mode's pixels, 0,0 at the top left.
// - A plain key is typed when the program next waits for a key; a pointer
//   press is queued the same way (the program turns it into keys). X and Y
//   that are not numbers are an unknown token when the script is read; a
//   press outside the mode is one when it is typed (the mode is known only
//   then): both end the program with exit code 2.
// - sleep:N makes the next key due N ms of virtual time after the program
//   took the previous key; it is typed as soon as the clock reaches that time
//   (a key test then finds it), and a wait for a key moves the clock to it.
// - shot:NAME writes the screen to NAME (current folder) just before the key
//   after it is typed, or when the script ends.
// - Every key test (bioskey(1), kbhit) costs HEADLESS_KEY_TEST_MS of virtual
//   time after it has looked for due keys; blocking waits and delays move the
//   clock as described above.
// - await:TEXT holds the script until the program draws a text that holds
//   TEXT (an underscore stands for a blank) after the key before it was
//   typed: for a program that waits on something outside (an online game's
//   opponent). It waits in real time, at most HEADLESS_AWAIT_MS, or the
//   milliseconds of a suffix "@N" (await:HAN_away@15000); meanwhile no key
//   is typed, a wait for a key returns after a few real milliseconds, and
//   the virtual clock goes with the real one. The shots before it are taken
//   when the program first waits for a key there, the shots right after it
//   as soon as it passes. A text that does not come in time writes
//   the final shot, says so on stderr and ends the program with exit code 4.
// When the program waits for a key and the script is used up, the screen
// goes to MARU_FINAL_SHOT (if set), "key script ended" to stderr, exit code 3.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"

struct ScriptToken {
  enum Kind : uint8_t { KEY, SLEEP, SHOT, POINTER, AWAIT };
  Kind kind;
  uint16_t code;     // KEY: the BIOS code; POINTER: the pointer code
  uint32_t ms;       // SLEEP; AWAIT: the longest real wait
  std::string file;  // SHOT; POINTER: the token as written (for the error); AWAIT: the text
  int16_t x, y;      // POINTER: the position
  int line;          // POINTER: the script line it stands on
};

// Parses a key script; on an unknown token returns false with a message.
bool parse_key_script(const std::string& text, std::vector<ScriptToken>* tokens, std::string* error);

// Virtual milliseconds one key test costs.
constexpr uint64_t HEADLESS_KEY_TEST_MS = 1;
// The longest real wait of an await token without its own.
constexpr uint32_t HEADLESS_AWAIT_MS = 30000;

// Default start of the calendar clock, and the one MARU_CLOCK sets.
constexpr int64_t HEADLESS_DEFAULT_CLOCK = 946684800;  // 2000-01-01 00:00:00 UTC
int64_t headless_clock_start();

// A headless backend playing the given script; final_shot may be empty.
Backend* make_headless_backend(std::vector<ScriptToken> script, int64_t clock_start, std::string final_shot);
// The largest key script read: an endless file (/dev/zero) or a huge one is
// refused instead of filling memory.
constexpr size_t HEADLESS_MAX_SCRIPT_BYTES = size_t{4} << 20;

// A headless backend set up from the environment: MARU_KEYS (the script
// file), MARU_CLOCK, MARU_FINAL_SHOT. A script that can't be read, is larger
// than HEADLESS_MAX_SCRIPT_BYTES or has an unknown token ends the program
// with a message and exit code 2.
Backend* make_headless_backend();

// Writes the screen as an RGB PNG at the mode's resolution in its palette;
// in text mode (graphics closed), a black 640x480 picture. False on failure.
bool write_screen_png(const char* path);
