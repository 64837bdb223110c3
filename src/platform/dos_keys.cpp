#include "platform/dos_keys.h"

#include <cstring>
#include <strings.h>

namespace {

struct KeyCodes {
  uint16_t normal, shift, ctrl, alt;
};

// Keys with a fixed code per shift state, scan codes 0x00 to 0x58. Letters,
// the keypad and the function keys are computed below. 0: no key.
const KeyCodes MAIN_KEYS[0x59] = {
    /*00*/ {0, 0, 0, 0},
    /*01 Esc*/ {0x011B, 0x011B, 0x011B, 0x0100},
    /*02 1*/ {0x0231, 0x0221, 0, 0x7800},
    /*03 2*/ {0x0332, 0x0340, 0x0300, 0x7900},
    /*04 3*/ {0x0433, 0x0423, 0, 0x7A00},
    /*05 4*/ {0x0534, 0x0524, 0, 0x7B00},
    /*06 5*/ {0x0635, 0x0625, 0, 0x7C00},
    /*07 6*/ {0x0736, 0x075E, 0x071E, 0x7D00},
    /*08 7*/ {0x0837, 0x0826, 0, 0x7E00},
    /*09 8*/ {0x0938, 0x092A, 0, 0x7F00},
    /*0A 9*/ {0x0A39, 0x0A28, 0, 0x8000},
    /*0B 0*/ {0x0B30, 0x0B29, 0, 0x8100},
    /*0C -*/ {0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    /*0D =*/ {0x0D3D, 0x0D2B, 0, 0x8300},
    /*0E Backspace*/ {0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    /*0F Tab*/ {0x0F09, 0x0F00, 0x9400, 0xA500},
    /*10-19 letters*/ {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    /*1A [*/ {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},
    /*1B ]*/ {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},
    /*1C Enter*/ {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    /*1D Ctrl*/ {},
    /*1E-26 letters*/ {}, {}, {}, {}, {}, {}, {}, {}, {},
    /*27 ;*/ {0x273B, 0x273A, 0, 0x2700},
    /*28 '*/ {0x2827, 0x2822, 0, 0x2800},
    /*29 `*/ {0x2960, 0x297E, 0, 0x2900},
    /*2A left Shift*/ {},
    /*2B \*/ {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},
    /*2C-32 letters*/ {}, {}, {}, {}, {}, {}, {},
    /*33 ,*/ {0x332C, 0x333C, 0, 0x3300},
    /*34 .*/ {0x342E, 0x343E, 0, 0x3400},
    /*35 /*/ {0x352F, 0x353F, 0, 0x3500},
    /*36 right Shift*/ {},
    /*37 keypad **/ {0x372A, 0x372A, 0x9600, 0x3700},
    /*38 Alt*/ {},
    /*39 Space*/ {0x3920, 0x3920, 0x3920, 0x3920},
    /*3A CapsLock*/ {},
    /*3B-44 F1-F10*/ {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    /*45 NumLock*/ {},
    /*46 ScrollLock*/ {},
    /*47-49 keypad*/ {}, {}, {},
    /*4A keypad -*/ {0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    /*4B-4D keypad*/ {}, {}, {},
    /*4E keypad +*/ {0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    /*4F-53 keypad*/ {}, {}, {}, {}, {},
    /*54-56*/ {}, {}, {},
    /*57 F11*/ {0x8500, 0x8700, 0x8900, 0x8B00},
    /*58 F12*/ {0x8600, 0x8800, 0x8A00, 0x8C00},
};

// Letters by scan code: 0 where the key is not a letter.
char letter_of(uint8_t scan) {
  static const char* const ROW1 = "qwertyuiop";  // 0x10..0x19
  static const char* const ROW2 = "asdfghjkl";   // 0x1E..0x26
  static const char* const ROW3 = "zxcvbnm";     // 0x2C..0x32
  if (scan >= 0x10 && scan <= 0x19) return ROW1[scan - 0x10];
  if (scan >= 0x1E && scan <= 0x26) return ROW2[scan - 0x1E];
  if (scan >= 0x2C && scan <= 0x32) return ROW3[scan - 0x2C];
  return 0;
}

// The cursor block and keypad, scan codes 0x47 to 0x53 (0x4A and 0x4E are
// the keypad minus and plus, handled in the main table).
struct PadKey {
  char digit;          // with NumLock
  uint16_t ctrl, alt;  // Ctrl and Alt codes of the cursor function (alt: grey keys only)
};
const PadKey PAD_KEYS[0x53 - 0x47 + 1] = {
    /*47 Home*/ {'7', 0x7700, 0x9700}, /*48 Up*/ {'8', 0x8D00, 0x9800}, /*49 PgUp*/ {'9', 0x8400, 0x9900},
    /*4A*/ {0, 0, 0},
    /*4B Left*/ {'4', 0x7300, 0x9B00}, /*4C centre*/ {'5', 0x8F00, 0}, /*4D Right*/ {'6', 0x7400, 0x9D00},
    /*4E*/ {0, 0, 0},
    /*4F End*/ {'1', 0x7500, 0x9F00}, /*50 Down*/ {'2', 0x9100, 0xA000}, /*51 PgDn*/ {'3', 0x7600, 0xA100},
    /*52 Ins*/ {'0', 0x9200, 0xA200}, /*53 Del*/ {'.', 0x9300, 0xA300},
};

uint16_t code(uint8_t scan, int character) { return static_cast<uint16_t>(scan << 8 | (character & 0xFF)); }

}  // namespace

uint16_t pc_bios_code(uint8_t scan, uint16_t shifts) {
  const bool alt = shifts & PC_ALT, ctrl = shifts & PC_CTRL, shift = shifts & PC_SHIFT;
  const bool extended = shifts & PC_EXTENDED;

  if (extended) {
    if (scan == 0x1C) return alt ? 0xA600 : ctrl ? 0x1C0A : 0x1C0D;  // keypad Enter
    if (scan == 0x35) return alt ? 0xA400 : ctrl ? 0x9500 : 0x352F;  // keypad slash
    if (scan >= 0x47 && scan <= 0x53 && PAD_KEYS[scan - 0x47].digit) {
      const PadKey& k = PAD_KEYS[scan - 0x47];
      if (scan == 0x4C) return 0;  // the grey block has no centre key
      return alt ? k.alt : ctrl ? k.ctrl : code(scan, 0);
    }
    return 0;
  }

  if (char c = letter_of(scan)) {
    if (alt) return code(scan, 0);
    if (ctrl) return code(scan, c - 'a' + 1);
    const bool upper = shift != static_cast<bool>(shifts & PC_CAPSLOCK);
    return code(scan, upper ? c - 'a' + 'A' : c);
  }
  if (scan >= 0x3B && scan <= 0x44) {  // F1..F10
    const int n = scan - 0x3B;
    if (alt) return code(static_cast<uint8_t>(0x68 + n), 0);
    if (ctrl) return code(static_cast<uint8_t>(0x5E + n), 0);
    if (shift) return code(static_cast<uint8_t>(0x54 + n), 0);
    return code(scan, 0);
  }
  if (scan >= 0x47 && scan <= 0x53 && PAD_KEYS[scan - 0x47].digit) {
    const PadKey& k = PAD_KEYS[scan - 0x47];
    if (alt) return 0;  // Alt with keypad digits composes a character code: not kept
    if (ctrl) return k.ctrl;
    const bool digits = shift != static_cast<bool>(shifts & PC_NUMLOCK);
    if (digits) return code(scan, k.digit);
    return code(scan, 0);
  }
  if (scan < sizeof MAIN_KEYS / sizeof MAIN_KEYS[0]) {
    const KeyCodes& k = MAIN_KEYS[scan];
    return alt ? k.alt : ctrl ? k.ctrl : shift ? k.shift : k.normal;
  }
  return 0;
}

uint16_t pc_code_for_char(char c) {
  if (c == ' ') return 0x3920;
  const int ch = static_cast<unsigned char>(c);
  if (ch < 0x21 || ch > 0x7E) return 0;
  for (int scan = 1; scan <= 0x39; ++scan) {
    const uint16_t plain = pc_bios_code(static_cast<uint8_t>(scan), 0);
    if (plain && (plain & 0xFF) == ch) return plain;
    const uint16_t shifted = pc_bios_code(static_cast<uint8_t>(scan), PC_SHIFT);
    if (shifted && (shifted & 0xFF) == ch) return shifted;
  }
  return 0;
}

uint16_t pc_code_for_name(const char* name) {
  struct Named {
    const char* name;
    uint16_t code;
  };
  static const Named NAMES[] = {
      {"Enter", 0x1C0D}, {"Esc", 0x011B},  {"Space", 0x3920}, {"Backspace", 0x0E08}, {"Tab", 0x0F09},
      {"Up", 0x4800},    {"Down", 0x5000}, {"Left", 0x4B00},  {"Right", 0x4D00},     {"Home", 0x4700},
      {"End", 0x4F00},   {"PgUp", 0x4900}, {"PgDn", 0x5100},  {"Ins", 0x5200},       {"Del", 0x5300},
      {"F11", 0x8500},   {"F12", 0x8600},
  };
  for (const Named& n : NAMES)
    if (strcasecmp(name, n.name) == 0) return n.code;
  if ((name[0] == 'F' || name[0] == 'f') && name[1] >= '1' && name[1] <= '9') {
    int n = name[1] - '0';
    if (name[2] == '0' && name[3] == 0 && n == 1) n = 10;
    else if (name[2] != 0) return 0;
    return code(static_cast<uint8_t>(0x3B + n - 1), 0);
  }
  return 0;
}
