/*
 * Turns a HID key usage and the modifier state into a BIOS key code. A table lookup gives the PC
 * scan code and whether the key is an extended one; both then go to pc_bios_code, which picks the
 * code. A key without a scan code gives 0.
 */
#include "platform/sdl/keymap.h"

namespace {

// PC scan code (set 1) by HID usage, 0 where there is none; keys that send
// the E0 prefix are marked.
struct PcKey {
  uint8_t scan;
  bool extended;
};

PcKey pc_key(int32_t usage) {
  static const uint8_t LETTERS[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (usage >= hid::A && usage <= hid::Z) return {LETTERS[usage - hid::A], false};
  // Usages and scan codes both run 1 to 9 and then 0, so one offset serves: 1 gives 0x02 and 0
  // gives 0x0B.
  if (usage >= hid::N1 && usage <= hid::N0) return {static_cast<uint8_t>(0x02 + usage - hid::N1), false};
  // The run stops at F10 (0x44); F11 and F12 lie apart at 0x57 and 0x58 and are handled in the
  // switch.
  if (usage >= hid::F1 && usage <= hid::F10) return {static_cast<uint8_t>(0x3B + usage - hid::F1), false};
  // Keypad 1..9, 0: the scan codes of the cursor pad they double as.
  static const uint8_t PAD[10] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52};
  // Not extended, which is what tells keypad 8 from the Up key: both have scan code 0x48.
  if (usage >= hid::KP_1 && usage <= hid::KP_0) return {PAD[usage - hid::KP_1], false};
  switch (usage) {
    case hid::ENTER: return {0x1C, false};
    case hid::ESCAPE: return {0x01, false};
    case hid::BACKSPACE: return {0x0E, false};
    case hid::TAB: return {0x0F, false};
    case hid::SPACE: return {0x39, false};
    case hid::MINUS: return {0x0C, false};
    case hid::EQUALS: return {0x0D, false};
    case hid::LEFTBRACKET: return {0x1A, false};
    case hid::RIGHTBRACKET: return {0x1B, false};
    case hid::BACKSLASH:
    case hid::NONUSHASH: return {0x2B, false};
    case hid::NONUSBACKSLASH: return {0x2B, false};
    case hid::SEMICOLON: return {0x27, false};
    case hid::APOSTROPHE: return {0x28, false};
    case hid::GRAVE: return {0x29, false};
    case hid::COMMA: return {0x33, false};
    case hid::PERIOD: return {0x34, false};
    case hid::SLASH: return {0x35, false};
    case hid::F11: return {0x57, false};
    case hid::F12: return {0x58, false};
    case hid::INSERT: return {0x52, true};
    case hid::HOME: return {0x47, true};
    case hid::PAGEUP: return {0x49, true};
    case hid::DELETE: return {0x53, true};
    case hid::END: return {0x4F, true};
    case hid::PAGEDOWN: return {0x51, true};
    case hid::RIGHT: return {0x4D, true};
    case hid::LEFT: return {0x4B, true};
    case hid::DOWN: return {0x50, true};
    case hid::UP: return {0x48, true};
    // Shares 0x35 with the main slash key, as keypad Enter shares 0x1C with Enter; the extended
    // mark keeps them apart.
    case hid::KP_DIVIDE: return {0x35, true};
    case hid::KP_MULTIPLY: return {0x37, false};
    case hid::KP_MINUS: return {0x4A, false};
    case hid::KP_PLUS: return {0x4E, false};
    case hid::KP_ENTER: return {0x1C, true};
    case hid::KP_PERIOD: return {0x53, false};
    default: return {0, false};
  }
}

}  // namespace

uint16_t keymap_bios_code(int32_t hid_scancode, uint16_t modifiers) {
  const PcKey k = pc_key(hid_scancode);
  if (k.scan == 0) return 0;
  // The caller's PC_EXTENDED bit is cleared first, so the table alone decides it and the other
  // modifier bits pass through.
  const uint16_t shifts = static_cast<uint16_t>((modifiers & ~PC_EXTENDED) | (k.extended ? PC_EXTENDED : 0));
  return pc_bios_code(k.scan, shifts);
}
