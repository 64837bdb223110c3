// The PC keyboard as the BIOS reports it: for a key, given by its scan code
// (set 1) and the shift state, the 16-bit code of the BIOS key service (scan
// code high, character low); and the codes of the key names and printable
// characters the headless key script uses.
#pragma once
#include <cstdint>

// Shift state bits.
constexpr uint16_t PC_SHIFT = 0x01;
constexpr uint16_t PC_CTRL = 0x02;
constexpr uint16_t PC_ALT = 0x04;
constexpr uint16_t PC_NUMLOCK = 0x08;
constexpr uint16_t PC_CAPSLOCK = 0x10;
// The key sends the E0 prefix: the grey cursor block, keypad Enter and slash.
constexpr uint16_t PC_EXTENDED = 0x20;

// The BIOS code of a key press, or 0 when the BIOS gives no key for it
// (a shift key alone, or a combination it ignores). Alt has precedence over
// Ctrl, Ctrl over Shift.
uint16_t pc_bios_code(uint8_t scan, uint16_t shifts);

// The code of a printable character (0x21 to 0x7E, and the blank) as typed on
// a US keyboard, with Shift when the character needs it; 0 for others.
uint16_t pc_code_for_char(char c);

// The code of a key name: Enter, Esc, Space, Backspace, Tab, F1 to F12, Up,
// Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del (any case); 0 if unknown.
uint16_t pc_code_for_name(const char* name);
