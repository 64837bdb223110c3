/*
 * Turns a message into its text line and back, refusing alternative spellings such as leading
 * zeros or needless escapes. encode_message writes five head fields shared by all kinds and then
 * the kind's own; decode_message splits the line, reads the same head, and lets the kind decide
 * how many fields must follow. Nothing here keeps state between calls. Only the form is checked,
 * so whether a ply is current or a position playable is left to the caller.
 */
#include "online_client/message.h"

#include <vector>

#include "engine/fen.h"

namespace {
// Indexed by the value of MessageKind, so the order must match the enum: the encoder looks the
// word up by kind, and the decoder casts the index it found back to a kind.
constexpr const char* KIND_NAMES[] = {"offer", "join", "move", "takeback", "answer",
                                      "resign", "abort", "claim", "ping", "bye"};
constexpr int KINDS = sizeof KIND_NAMES / sizeof KIND_NAMES[0];

// The result never holds a blank, which would split the field in two, and is never empty. A blank
// inside a name becomes "%20", so "A b" is written "A%20b". A name that is just "-" becomes "%2D",
// because a bare "-" already stands for the empty name. The cut counts raw bytes before escaping,
// so a field can reach 72 characters.
std::string escape_name(const std::string& name) {
  static const char DIGITS[] = "0123456789ABCDEF";
  if (name.empty()) return "-";
  std::string out;
  for (size_t i = 0; i < name.size() && i < ONLINE_NAME_MAX; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c > ' ' && c <= '~' && c != '%' && !(c == '-' && name.size() == 1)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += DIGITS[c >> 4];
      out += DIGITS[c & 15];
    }
  }
  return out;
}

// Lower-case digits give -1 as well, so "%2d" is refused and an escaped byte has one spelling.
int upper_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The name's field back, accepting only the form escape_name writes.
bool unescape_name(std::string_view field, std::string& out) {
  out.clear();
  if (field == "-") return true;
  for (size_t i = 0; i < field.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(field[i]);
    if (c == '%') {
      // Both digits must lie inside the field: in "%4" the index i + 2 is 2, equal to the size, so
      // it is refused before reading past the end.
      if (i + 2 >= field.size()) return false;
      const int hi = upper_hex(field[i + 1]), lo = upper_hex(field[i + 2]);
      if (hi < 0 || lo < 0) return false;
      const unsigned char byte = static_cast<unsigned char>(hi << 4 | lo);
      // A byte that needs no escape must not be escaped (one form per name),
      // except a name that is "-" alone.
      if (byte > ' ' && byte <= '~' && byte != '%' && !(byte == '-' && field.size() == 3)) return false;
      out += static_cast<char>(byte);
      i += 2;
    } else if (c > ' ' && c <= '~') {
      out += static_cast<char>(c);
    } else {
      return false;
    }
  }
  // The limit applies to the decoded bytes, not to the longer escaped field.
  if (out.empty() || out.size() > ONLINE_NAME_MAX) return false;
  if (out == "-" && field != "%2D") return false;
  return true;
}

// A decimal number without leading zeros, at most max.
bool read_number(std::string_view text, uint64_t max, uint32_t& out) {
  // Ten digits are enough for UINT32_MAX, and the largest ten-digit value, 9999999999, still fits
  // the 64-bit v, so the sum cannot wrap before it is compared with max.
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return false;
  uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > max) return false;
  // The cast keeps the value as long as max is at most UINT32_MAX, which holds for the callers
  // here.
  out = static_cast<uint32_t>(v);
  return true;
}

// The line's fields, split on single blanks; false when a field is empty
// (two blanks together, a blank at either end).
bool split_fields(std::string_view line, std::vector<std::string_view>& fields) {
  size_t start = 0;
  for (;;) {
    const size_t blank = line.find(' ', start);
    // The last field has no blank after it; passing npos as the length takes the rest of the line.
    // The views point into line and must not outlive it.
    const std::string_view field = line.substr(start, blank == std::string_view::npos ? blank : blank - start);
    if (field.empty()) return false;
    fields.push_back(field);
    if (blank == std::string_view::npos) return true;
    start = blank + 1;
  }
}

bool read_seat(std::string_view field, OnlineSeat& seat) {
  if (field == "h") seat = SEAT_HOST;
  else if (field == "j") seat = SEAT_JOINER;
  else return false;
  return true;
}

// The placement part of a FEN as this line allows it: ten ranks of the
// piece letters and digits.
bool plausible_placement(std::string_view text) {
  // Slashes separate ranks, so the count starts at one and nine slashes make ten. The width of a
  // rank and the number of kings are not looked at.
  int ranks = 1;
  for (const char c : text) {
    if (c == '/') ++ranks;
    else if (!((c >= '1' && c <= '9') || std::string_view("KABNCRPkabncrp").find(c) != std::string_view::npos))
      return false;
  }
  return ranks == 10;
}
}  // namespace

const char* message_kind_name(MessageKind kind) {
  // MessageKind is signed, so the lower bound matters too before it is used as an index.
  return kind >= 0 && kind < KINDS ? KIND_NAMES[kind] : "?";
}

// Does not check its input: the number's range and the form of rules and fen are the caller's
// concern, and a bad value gives a line that decode_message refuses.
std::string encode_message(const OnlineMessage& m) {
  std::string line = "MD1 ";
  line += seat_letter(m.seat);
  line += ' ' + std::to_string(m.number) + ' ' + to_hex(m.reveal.data(), m.reveal.size()) + ' ';
  line += message_kind_name(m.kind);
  switch (m.kind) {
    case MSG_OFFER:
      line += ' ' + std::to_string(m.protocol) + ' ' + m.rules + (m.host_side == CHO ? " cho " : " han ") +
              escape_name(m.name) + ' ' + m.fen;
      break;
    case MSG_JOIN:
      line += ' ' + std::to_string(m.protocol) + ' ' + escape_name(m.name);
      break;
    case MSG_MOVE:
      line += ' ' + std::to_string(m.ply) + ' ' + move_name(m.move);
      break;
    case MSG_TAKEBACK:
      line += ' ' + std::to_string(m.ply);
      break;
    case MSG_ANSWER:
      line += ' ' + std::to_string(m.ply) + (m.yes ? " yes" : " no");
      break;
    // The remaining kinds have no fields, so the line ends with the kind's word.
    default:
      break;
  }
  return line;
}

bool decode_message(std::string_view line, OnlineMessage& out) {
  if (line.size() > ONLINE_LINE_MAX) return false;
  std::vector<std::string_view> f;
  // Five fields are the shared head: mark, seat, number, reveal and kind. Checking the count first
  // makes f[1] to f[4] valid below.
  if (!split_fields(line, f) || f.size() < 5 || f[0] != "MD1") return false;
  OnlineMessage m;
  if (!read_seat(f[1], m.seat)) return false;
  if (!read_number(f[2], SEAT_CHAIN_LENGTH - 1, m.number)) return false;
  if (!from_hex(f[3], m.reveal.data(), m.reveal.size())) return false;
  int kind = 0;
  while (kind < KINDS && f[4] != KIND_NAMES[kind]) ++kind;
  if (kind == KINDS) return false;
  m.kind = static_cast<MessageKind>(kind);
  // Fields after the head. Each kind compares this with its exact count before it touches f[5] or
  // later, so a short line is not read out of bounds and a long one is refused.
  const size_t extra = f.size() - 5;
  switch (m.kind) {
    case MSG_OFFER: {
      if (extra != 6) return false;
      if (!read_number(f[5], UINT32_MAX, m.protocol)) return false;
      // Rules: a word of lower-case letters, digits and '-'; the judge
      // tells which it is.
      for (const char c : f[6])
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
      m.rules = std::string(f[6]);
      if (f[7] == "cho") m.host_side = CHO;
      else if (f[7] == "han") m.host_side = HAN;
      else return false;
      if (!unescape_name(f[8], m.name)) return false;
      if (!plausible_placement(f[9]) || (f[10] != "w" && f[10] != "b")) return false;
      // The blank was lost in splitting, so placement and side are joined again.
      m.fen = std::string(f[9]) + " " + std::string(f[10]);
      break;
    }
    case MSG_JOIN:
      if (extra != 2 || !read_number(f[5], UINT32_MAX, m.protocol) || !unescape_name(f[6], m.name)) return false;
      break;
    case MSG_MOVE: {
      if (extra != 2 || !read_number(f[5], UINT32_MAX, m.ply)) return false;
      // Writing the move back and comparing refuses any other text that read_move might take for
      // the same move.
      if (!read_move(std::string(f[6]), m.move) || move_name(m.move) != f[6]) return false;
      break;
    }
    case MSG_TAKEBACK:
      if (extra != 1 || !read_number(f[5], UINT32_MAX, m.ply)) return false;
      break;
    case MSG_ANSWER:
      if (extra != 2 || !read_number(f[5], UINT32_MAX, m.ply)) return false;
      if (f[6] == "yes") m.yes = true;
      else if (f[6] == "no") m.yes = false;
      else return false;
      break;
    default:
      if (extra != 0) return false;
      break;
  }
  // Assigned only once every field has passed, so a refused line leaves out as it was.
  out = m;
  return true;
}

std::string encode_beat(OnlineSeat seat) { return std::string("MD1 ") + seat_letter(seat) + " beat"; }

// Whole-line comparison, so an extra blank or newline makes the beat unreadable.
bool decode_beat(std::string_view line, OnlineSeat& seat) {
  if (line == "MD1 h beat") seat = SEAT_HOST;
  else if (line == "MD1 j beat") seat = SEAT_JOINER;
  else return false;
  return true;
}
