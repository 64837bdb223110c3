// Text as people copy records: a byte-order mark in front, passes written
// the ways other programs write them, and the messages that quote input,
// which show what cannot be seen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The UTF-8 byte-order mark, EF BB BF.
extern const char UTF8_BOM[];
// The length of the byte-order mark text starts with: 3 or 0.
size_t bom_length(std::string_view text);

// A pass as other programs spell it: "--", "pass" (any case), "@@@@" or
// "0000". The king to its own square is read by each format's reader.
bool is_pass_word(std::string_view word);

// The text with every character a reader cannot see shown by its code
// point ("<U+FEFF>" for the byte-order mark, "<U+0009>" for a tab, the
// other control characters, the format and zero-width characters, the
// unusual spaces), and every byte that is no UTF-8 by its value
// ("<0xFF>").
std::string escape_invisible(std::string_view text);

// The code point of the UTF-8 sequence at text[i] and its length in len;
// -1 (len 1) for a byte that starts no well-formed sequence.
int32_t utf8_code_point(std::string_view text, size_t i, size_t& len);

// Whether text is UTF-8 throughout.
bool is_utf8(std::string_view text);

// The line (counted from 1) that holds byte pos of text.
size_t line_of(std::string_view text, size_t pos);
