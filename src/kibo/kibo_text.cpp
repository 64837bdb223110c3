/*
 * Decodes UTF-8 strictly, one character at a time, and builds on that the validity test and the
 * escaping used in messages. utf8_code_point answers a bad sequence with -1 and a length of 1, so
 * a caller that adds the length moves on and can pick up again at the next byte.
 */
#include "kibo/kibo_text.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

const char UTF8_BOM[] = "\xEF\xBB\xBF";

size_t bom_length(std::string_view text) { return text.substr(0, 3) == UTF8_BOM ? 3 : 0; }

bool is_pass_word(std::string_view word) {
  if (word == "--" || word == "@@@@" || word == "0000") return true;
  if (word.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i)
    if (std::tolower(static_cast<unsigned char>(word[i])) != "pass"[i]) return false;
  return true;
}

// Example: EC 9E A5 starts with 0xC, becomes 0x31E with the second byte and 0xC7A5 with the third.
// i must be below text.size().
int32_t utf8_code_point(std::string_view text, size_t i, size_t& len) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  len = 1;
  if (c < 0x80) return c;
  size_t n = 0;
  int32_t cp = 0, least = 0;
  if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F, least = 0x80;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F, least = 0x800;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07, least = 0x10000;
  else return -1;
  // A sequence cut off by the end of the text is bad, and this keeps the loop inside it.
  if (i + n > text.size()) return -1;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char t = static_cast<unsigned char>(text[i + k]);
    if ((t & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (t & 0x3F);
  }
  // least rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  len = n;
  return cp;
}

namespace {

// Characters that show nothing, or show as a plain space where they are not
// one: controls, format characters, fillers, zero-width and unusual spaces.
bool invisible(int32_t cp) {
  // Line breaks and tabs count too, so escaped text stays on one line.
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0xA0)) return true;
  switch (cp) {
    case 0xAD: case 0x34F: case 0x61C: case 0x115F: case 0x1160: case 0x17B4: case 0x17B5: case 0x180E:
    case 0x3164: case 0xFEFF: case 0xFFA0:
      return true;
    default:
      break;
  }
  return (cp >= 0x2000 && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x205F && cp <= 0x206F) ||
         (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xFFF0 && cp <= 0xFFFB) || (cp >= 0xE0000 && cp <= 0xE0FFF);
}
}  // namespace

std::string escape_invisible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    const int32_t cp = utf8_code_point(text, i, len);
    char code[16];
    if (cp < 0) {
      std::snprintf(code, sizeof code, "<0x%02X>", static_cast<unsigned char>(text[i]));
      out += code;
    } else if (invisible(cp)) {
      std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(cp));
      out += code;
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

bool is_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    if (utf8_code_point(text, i, len) < 0) return false;
    i += len;
  }
  return true;
}

// A newline belongs to the line it ends, and a pos past the end gives the last line.
size_t line_of(std::string_view text, size_t pos) {
  size_t line = 1;
  for (size_t i = 0; i < pos && i < text.size(); ++i) line += text[i] == '\n';
  return line;
}
