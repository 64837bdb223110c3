// The window's keys as PC BIOS codes.
#include <gtest/gtest.h>

#include "platform/dos_keys.h"
#include "platform/sdl/keymap.h"

namespace {

// One key press with its modifiers and the code it must give; a code of 0 means the press gives no
// key. what appears only in the failure message.
struct KeyCase {
  const char* what;
  int32_t usage;
  uint16_t mods;
  uint16_t code;
};

// Letter usages run on from A in alphabetical order, so N is A + 13.
const int32_t KEY_A = hid::A, KEY_N = hid::A + 13, KEY_Z = hid::Z;

// The high byte is mostly the key's scan code and the low byte its character. Shift and CapsLock
// cancel each other on letters, as Shift and NumLock do on the keypad: 8 gives 0x4838 with either
// one and 0x4800 with both or neither. Ctrl turns a letter into its control character (a, 0x61,
// becomes 0x01), and Alt leaves the low byte 0. Some combinations have a high byte of their own:
// F1 is 0x3B00, but 0x5400 with Shift and 0x6800 with Alt.
const KeyCase KEY_CASES[] = {
    {"a", KEY_A, 0, 0x1E61},
    {"Shift a", KEY_A, PC_SHIFT, 0x1E41},
    {"CapsLock a", KEY_A, PC_CAPSLOCK, 0x1E41},
    {"CapsLock Shift a", KEY_A, PC_CAPSLOCK | PC_SHIFT, 0x1E61},
    {"Ctrl a", KEY_A, PC_CTRL, 0x1E01},
    {"Alt a", KEY_A, PC_ALT, 0x1E00},
    {"Ctrl Alt a: Alt wins", KEY_A, PC_CTRL | PC_ALT, 0x1E00},
    {"n", KEY_N, 0, 0x316E},
    {"Shift N", KEY_N, PC_SHIFT, 0x314E},
    {"z", KEY_Z, 0, 0x2C7A},
    {"Ctrl z", KEY_Z, PC_CTRL, 0x2C1A},
    {"1", hid::N1, 0, 0x0231},
    {"Shift 1", hid::N1, PC_SHIFT, 0x0221},
    {"Alt 1", hid::N1, PC_ALT, 0x7800},
    {"9", hid::N9, 0, 0x0A39},
    {"0", hid::N0, 0, 0x0B30},
    {"Shift 2", hid::N1 + 1, PC_SHIFT, 0x0340},
    {"Ctrl 2", hid::N1 + 1, PC_CTRL, 0x0300},
    {"Ctrl 1: nothing", hid::N1, PC_CTRL, 0},
    {"-", hid::MINUS, 0, 0x0C2D},
    {"Shift =", hid::EQUALS, PC_SHIFT, 0x0D2B},
    {"[", hid::LEFTBRACKET, 0, 0x1A5B},
    {";", hid::SEMICOLON, 0, 0x273B},
    {"Shift '", hid::APOSTROPHE, PC_SHIFT, 0x2822},
    {"`", hid::GRAVE, 0, 0x2960},
    {"\\", hid::BACKSLASH, 0, 0x2B5C},
    {",", hid::COMMA, 0, 0x332C},
    {".", hid::PERIOD, 0, 0x342E},
    {"Shift /", hid::SLASH, PC_SHIFT, 0x353F},
    {"Enter", hid::ENTER, 0, 0x1C0D},
    {"Ctrl Enter", hid::ENTER, PC_CTRL, 0x1C0A},
    {"Esc", hid::ESCAPE, 0, 0x011B},
    {"Backspace", hid::BACKSPACE, 0, 0x0E08},
    {"Tab", hid::TAB, 0, 0x0F09},
    {"Shift Tab", hid::TAB, PC_SHIFT, 0x0F00},
    {"Space", hid::SPACE, 0, 0x3920},
    {"Shift Space", hid::SPACE, PC_SHIFT, 0x3920},
    {"F1", hid::F1, 0, 0x3B00},
    {"F10", hid::F10, 0, 0x4400},
    {"Shift F1", hid::F1, PC_SHIFT, 0x5400},
    {"Ctrl F10", hid::F10, PC_CTRL, 0x6700},
    {"Alt F1", hid::F1, PC_ALT, 0x6800},
    {"F11", hid::F11, 0, 0x8500},
    {"F12", hid::F12, 0, 0x8600},
    {"Up", hid::UP, 0, 0x4800},
    {"Down", hid::DOWN, 0, 0x5000},
    {"Left", hid::LEFT, 0, 0x4B00},
    {"Right", hid::RIGHT, 0, 0x4D00},
    {"Home", hid::HOME, 0, 0x4700},
    {"End", hid::END, 0, 0x4F00},
    {"PgUp", hid::PAGEUP, 0, 0x4900},
    {"PgDn", hid::PAGEDOWN, 0, 0x5100},
    {"Ins", hid::INSERT, 0, 0x5200},
    {"Del", hid::DELETE, 0, 0x5300},
    {"Up with NumLock: the grey key ignores it", hid::UP, PC_NUMLOCK, 0x4800},
    {"Shift Up", hid::UP, PC_SHIFT, 0x4800},
    {"Ctrl Left", hid::LEFT, PC_CTRL, 0x7300},
    {"Ctrl Home", hid::HOME, PC_CTRL, 0x7700},
    {"keypad 8, NumLock", hid::KP_1 + 7, PC_NUMLOCK, 0x4838},
    {"keypad 8, no NumLock", hid::KP_1 + 7, 0, 0x4800},
    {"keypad 8, NumLock and Shift", hid::KP_1 + 7, PC_NUMLOCK | PC_SHIFT, 0x4800},
    {"keypad 8, Shift", hid::KP_1 + 7, PC_SHIFT, 0x4838},
    {"keypad 1, NumLock", hid::KP_1, PC_NUMLOCK, 0x4F31},
    {"keypad 5, NumLock", hid::KP_1 + 4, PC_NUMLOCK, 0x4C35},
    {"keypad 0, NumLock", hid::KP_0, PC_NUMLOCK, 0x5230},
    {"keypad 0, no NumLock", hid::KP_0, 0, 0x5200},
    {"keypad ., NumLock", hid::KP_PERIOD, PC_NUMLOCK, 0x532E},
    {"keypad ., no NumLock", hid::KP_PERIOD, 0, 0x5300},
    {"keypad Enter", hid::KP_ENTER, PC_NUMLOCK, 0x1C0D},
    {"keypad /", hid::KP_DIVIDE, 0, 0x352F},
    {"keypad *", hid::KP_MULTIPLY, 0, 0x372A},
    {"keypad -", hid::KP_MINUS, 0, 0x4A2D},
    {"keypad +", hid::KP_PLUS, 0, 0x4E2B},
    {"a shift key alone", 225, PC_SHIFT, 0},
    {"an unknown key", 300, 0, 0},
};

// Uses EXPECT, so one wrong entry doesn't hide those after it.
TEST(Keymap, EveryKeyGivesThePcCode) {
  for (const KeyCase& c : KEY_CASES)
    EXPECT_EQ(keymap_bios_code(c.usage, c.mods), c.code) << c.what;
}

// Goes through the whole alphabet, where the table above has only a few letters, so two swapped
// letters can't go unnoticed.
TEST(Keymap, EveryLetterIsItsOwnKey) {
  // One scan code per letter in alphabetical order, not in the order of the keyboard rows; entry i
  // belongs to 'a' + i.
  const char* qwerty_scans = "\x1E\x30\x2E\x20\x12\x21\x22\x23\x17\x24\x25\x26\x32\x31\x18\x19\x10\x13\x1F\x14\x16\x2F\x11\x2D\x15\x2C";
  for (int i = 0; i < 26; ++i) {
    // char may be signed; the cast keeps the value from turning negative before it is shifted.
    const uint16_t scan = static_cast<uint8_t>(qwerty_scans[i]);
    // For i = 0 this is 0x1E << 8 | 0x61 = 0x1E61, the same code the table above has for a.
    EXPECT_EQ(keymap_bios_code(hid::A + i, 0), (scan << 8) | ('a' + i)) << char('a' + i);
    EXPECT_EQ(keymap_bios_code(hid::A + i, PC_SHIFT), (scan << 8) | ('A' + i)) << char('A' + i);
  }
}

// A script must give the same codes as the window's keys, so many of these values also stand in
// the table above.
TEST(ScriptKeys, CharactersAndNamesGiveTheKeyboardCodes) {
  // "esc" shows that a name may be written in lower case. F0, F13 and the misspelt Enterr must
  // give 0, which means no such key.
  const struct {
    const char* token;
    uint16_t code;
  } cases[] = {
      {"a", 0x1E61}, {"N", 0x314E}, {"7", 0x0837}, {"?", 0x353F},     {"!", 0x0221},       {"_", 0x0C5F},
      {"~", 0x297E}, {"\"", 0x2822}, {"Enter", 0x1C0D}, {"esc", 0x011B}, {"Space", 0x3920}, {"Backspace", 0x0E08},
      {"Tab", 0x0F09}, {"F1", 0x3B00}, {"F10", 0x4400}, {"F11", 0x8500}, {"F12", 0x8600}, {"Up", 0x4800},
      {"Down", 0x5000}, {"Left", 0x4B00}, {"Right", 0x4D00}, {"Home", 0x4700}, {"End", 0x4F00}, {"PgUp", 0x4900},
      {"PgDn", 0x5100}, {"Ins", 0x5200}, {"Del", 0x5300}, {"F13", 0}, {"F0", 0}, {"Enterr", 0},
  };
  for (const auto& c : cases) {
    // A token of one character is looked up as a character and a longer one as a name: "7" goes
    // the first way, "F1" the second. Reading token[1] needs a token that is not empty.
    const uint16_t got = c.token[1] == 0 ? pc_code_for_char(c.token[0]) : pc_code_for_name(c.token);
    EXPECT_EQ(got, c.code) << c.token;
  }
  // The mask drops the scan code: ~ is 0x297E, which leaves 0x7E. A character without a key would
  // give 0 and fail. The blank, 0x20, is left out; its key is tested above by the name Space.
  for (int ch = 0x21; ch <= 0x7E; ++ch) EXPECT_EQ(pc_code_for_char(static_cast<char>(ch)) & 0xFF, ch) << char(ch);
}

}  // namespace
