// The window's keyboard as a PC keyboard: a key press, given by its USB HID
// usage number (the scancode numbering SDL uses) and the modifier state,
// becomes the 16-bit BIOS code a PC keyboard would give. No SDL here, so the
// table can be checked without a window.
#pragma once
#include <cstdint>

#include "platform/dos_keys.h"

// USB HID usage numbers of the keys the table knows, by name.
namespace hid {
constexpr int32_t A = 4, Z = 29, N1 = 30, N9 = 38, N0 = 39;
constexpr int32_t ENTER = 40, ESCAPE = 41, BACKSPACE = 42, TAB = 43, SPACE = 44;
constexpr int32_t MINUS = 45, EQUALS = 46, LEFTBRACKET = 47, RIGHTBRACKET = 48, BACKSLASH = 49,
                  NONUSHASH = 50, SEMICOLON = 51, APOSTROPHE = 52, GRAVE = 53, COMMA = 54,
                  PERIOD = 55, SLASH = 56;
constexpr int32_t F1 = 58, F10 = 67, F11 = 68, F12 = 69;
constexpr int32_t INSERT = 73, HOME = 74, PAGEUP = 75, DELETE = 76, END = 77, PAGEDOWN = 78,
                  RIGHT = 79, LEFT = 80, DOWN = 81, UP = 82;
constexpr int32_t KP_DIVIDE = 84, KP_MULTIPLY = 85, KP_MINUS = 86, KP_PLUS = 87, KP_ENTER = 88,
                  KP_1 = 89, KP_9 = 97, KP_0 = 98, KP_PERIOD = 99, NONUSBACKSLASH = 100;
}  // namespace hid

// Modifier state: PC_SHIFT, PC_CTRL, PC_ALT, PC_NUMLOCK, PC_CAPSLOCK of
// dos_keys.h. Returns 0 for keys the BIOS gives nothing for (modifiers
// alone, unknown keys).
uint16_t keymap_bios_code(int32_t hid_scancode, uint16_t modifiers);
