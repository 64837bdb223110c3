#include "kibo/gib.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

#include "kibo/kibo_text.h"
#include "kibo/pgn.h"

namespace {
// Piece names by type 1..7 (the soldier by side below).
const char* const NAMES[] = {"", "졸", "사", "상", "마", "포", "차", "장"};
const char SOLDIER_CHO[] = "졸";
const char SOLDIER_HAN[] = "병";
const char CHECK[] = "장군";
const char PASS[] = "한수쉼";
const char* const WINGS[] = {"마상", "상마"};

// Tags that map to PGN's.
struct TagName {
  const char* gib;
  const char* pgn;
};
const TagName TAGS[] = {{"대회명", "Event"},     {"회전", "Round"},     {"대국일자", "Date"},
                        {"대국장소", "Site"},    {"초대국자", "White"}, {"한대국자", "Black"}};
const char RESULT_TAG[] = "대국결과";
const char DRAW_WORD[] = "무승부";
const char TOTAL_TAG[] = "총수";
const char CHO_FORMATION[] = "초차림";
const char HAN_FORMATION[] = "한차림";
const char CHO_FORMATION_2[] = "초포진";
const char HAN_FORMATION_2[] = "한포진";

// One conversion descriptor per direction, opened once (opening one loads
// the character tables) and put back to its initial state for each text.
iconv_t converter(bool to_utf8) {
  static iconv_t descriptors[2] = {reinterpret_cast<iconv_t>(-1), reinterpret_cast<iconv_t>(-1)};
  iconv_t& cd = descriptors[to_utf8 ? 1 : 0];
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = to_utf8 ? iconv_open("UTF-8", "CP949") : iconv_open("CP949", "UTF-8");
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv(cd, nullptr, nullptr, nullptr, nullptr);
  return cd;
}

bool convert(bool to_utf8, const std::string& in, std::string& out) {
  iconv_t cd = converter(to_utf8);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  out.reserve(in.size() + in.size() / 2);
  std::string buffer(64 * 1024, '\0');
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  while (src_left > 0) {
    char* dst = buffer.data();
    size_t dst_left = buffer.size();
    const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buffer.data(), buffer.size() - dst_left);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
  }
  return true;
}

// The type a piece name stands for (a soldier for either soldier name).
PieceType type_of_name(const std::string& name) {
  if (name == SOLDIER_CHO || name == SOLDIER_HAN) return ZOL;
  for (PieceType t = 2; t <= 7; ++t)
    if (name == NAMES[t]) return t;
  return 0;
}

std::string name_of(PieceCode code) {
  if (type_of(code) == ZOL) return code > 8 ? SOLDIER_HAN : SOLDIER_CHO;
  return NAMES[type_of(code)];
}

std::string square_digits(int16_t col, int16_t row) {
  const int row_digit = row == 0 ? 0 : 10 - row;
  return std::to_string(row_digit) + std::to_string(col + 1);
}

bool digits_square(char r, char c, int16_t& col, int16_t& row) {
  if (r < '0' || r > '9' || c < '1' || c > '9') return false;
  row = static_cast<int16_t>(r == '0' ? 0 : 10 - (r - '0'));
  col = static_cast<int16_t>(c - '1');
  return true;
}

// The name of the formation on the given back row of board (cols 1, 2, 6,
// 7), or "" when those cells hold anything but a horse and an elephant of
// side on each wing.
std::string formation_of(const Board& b, int16_t row, int16_t side) {
  std::string out;
  for (int16_t wing = 0; wing < 2; ++wing) {
    const int16_t c = wing == 0 ? 1 : 6;
    const PieceCode left = b.cells[cell_index(c, row)], right = b.cells[cell_index(static_cast<int16_t>(c + 1), row)];
    if (left == side + MA && right == side + SANG)
      out += WINGS[0];
    else if (left == side + SANG && right == side + MA)
      out += WINGS[1];
    else
      return "";
  }
  return out;
}

bool starts_with(std::string_view s, size_t at, std::string_view p) { return s.substr(std::min(at, s.size())).substr(0, p.size()) == p; }

// One game as the splitter found it; the moves are words of the text.
struct RawGame {
  std::vector<std::pair<std::string, std::string>> tags;
  std::vector<std::string_view> moves;
  bool empty() const { return tags.empty() && moves.empty(); }
};

bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view trim_view(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && blank(s[a])) ++a;
  while (b > a && blank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

std::string trim(std::string_view s) { return std::string(trim_view(s)); }

// A tag is [name "value"]: its value runs from the first " after the [ to
// the first " after it that only blanks separate from a ]; so a value may
// hold " and ] but not the two together. The place of that closing " in
// text (from open_quote on, within the line), or npos.
size_t tag_value_end(std::string_view text, size_t open_quote) {
  for (size_t q = text.find('"', open_quote + 1); q != std::string_view::npos; q = text.find('"', q + 1)) {
    const size_t nl = text.find('\n', open_quote);
    if (nl != std::string_view::npos && q > nl) return std::string_view::npos;
    size_t k = q + 1;
    while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
    if (k < text.size() && text[k] == ']') return q;
  }
  return std::string_view::npos;
}

// Splits the text into games, one at a time: a game is its tags, then its
// moves; a tag after moves, or after a blank line that follows tags, begins
// the next game.
class GameSplitter {
 public:
  GameSplitter(std::string_view text, std::function<size_t(size_t)> line_at)
      : text_(text), line_at_(std::move(line_at)) {}

  bool next(RawGame& out) {
    out = RawGame{};
    while (true) {
      if (i_ >= line_.size()) {
        if (pos_ > text_.size()) return !out.empty() && counted();
        size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        line_start_ = pos_;
        line_ = text_.substr(pos_, end - pos_);
        i_ = 0;
        pos_ = end + 1;
        if (trim_view(line_).empty()) {
          gap_ = true;
          i_ = line_.size();
          continue;
        }
      }
      if (blank(line_[i_])) {
        ++i_;
        continue;
      }
      if (line_[i_] == '[') {
        if (!out.moves.empty() || (gap_ && !out.tags.empty())) {
          gap_ = false;
          return counted();
        }
        gap_ = false;
        const size_t q1 = line_.find('"', i_);
        const size_t q2 = q1 == std::string_view::npos ? q1 : tag_value_end(line_, q1);
        if (q2 == std::string_view::npos)
          throw KiboError("game " + std::to_string(games_ + 1) + ", line " + std::to_string(line_at_(line_start_ + i_)) +
                          ": a tag that is not [이름 \"값\"]");
        out.tags.emplace_back(trim(line_.substr(i_ + 1, q1 - i_ - 1)), std::string(line_.substr(q1 + 1, q2 - q1 - 1)));
        i_ = line_.find(']', q2) + 1;
        continue;
      }
      gap_ = false;
      size_t j = i_;
      while (j < line_.size() && !blank(line_[j])) ++j;
      std::string_view token = line_.substr(i_, j - i_);
      i_ = j;
      if (token.front() == '<' && token.back() == '>') continue;  // <0> and its kind
      size_t k = 0;
      while (k < token.size() && std::isdigit(static_cast<unsigned char>(token[k]))) ++k;
      if (k > 0 && k < token.size() && token[k] == '.') {
        token = token.substr(k + 1);
        if (token.empty()) continue;
      }
      out.moves.push_back(token);
    }
  }

 private:
  // One more game found.
  bool counted() {
    ++games_;
    return true;
  }

  std::string_view text_;
  std::function<size_t(size_t)> line_at_;
  std::string_view line_;
  size_t pos_ = 0, line_start_ = 0, i_ = 0, games_ = 0;
  bool gap_ = false;
};

// The bytes without {comments}, 0x1A and 0xFF bytes and CRs; a tag is kept
// whole (its value may hold braces). A comment that is never closed is
// refused with its line. The lines of the bytes kept are those of the
// input less the newlines inside comments: for each of those, swallowed
// gets the line of the output that the comment ends on.
std::string clean_bytes(std::string_view in, std::vector<size_t>& swallowed) {
  std::string out;
  out.reserve(in.size());
  size_t line = 1;
  for (size_t i = 0; i < in.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    if (c == 0x1A || c == 0xFF || c == '\r') continue;
    if (c == '{') {
      const size_t close = in.find('}', i);
      if (close == std::string_view::npos)
        throw KiboError("line " + std::to_string(line_of(in, i)) + ": a comment { is never closed");
      for (size_t k = i; k < close; ++k)
        if (in[k] == '\n') swallowed.push_back(line);
      out += ' ';
      i = close;
      continue;
    }
    if (c == '[') {
      const size_t q1 = in.find('"', i);
      const size_t nl = in.find('\n', i);
      const size_t q2 = q1 == std::string_view::npos || (nl != std::string_view::npos && q1 > nl)
                            ? std::string_view::npos
                            : tag_value_end(in, q1);
      if (q2 != std::string_view::npos) {
        for (; i <= q2; ++i)
          if (in[i] != '\x1A' && in[i] != '\xFF' && in[i] != '\r') out += in[i];
        i = q2;
        continue;
      }
    }
    line += c == '\n';
    out += static_cast<char>(c);
  }
  return out;
}

std::string pgn_date(const std::string& gib) {
  std::string out = gib;
  for (char& c : out)
    if (c == '-' || c == '/') c = '.';
  return out;
}

// The reader takes - and / for ., so the writer writes both as -.
std::string gib_date(const std::string& pgn) {
  std::string out = pgn;
  for (char& c : out)
    if (c == '.' || c == '/') c = '-';
  return out;
}

// Reads "71졸72", "74상42병", "85포55장군", "한수쉼" into r on live_board
// with side to move; returns "" or what is wrong.
std::string read_gib_move(int16_t side, const std::string& token, PlyRequest& r) {
  if (token == PASS || is_pass_word(token)) {
    int16_t col = 0, row = 0;
    if (!find_king(side, col, row)) col = row = 0;
    r = PlyRequest{col, row, col, row};
    return "";
  }
  if (token.size() < 4) return "not a move";
  int16_t fc, fr, tc, tr;
  if (!digits_square(token[0], token[1], fc, fr)) return "not a move";
  size_t i = 2;
  size_t j = i;
  while (j < token.size() && !std::isdigit(static_cast<unsigned char>(token[j]))) ++j;
  const std::string name = token.substr(i, j - i);
  if (j + 2 > token.size() || !digits_square(token[j], token[j + 1], tc, tr)) return "not a move";
  std::string rest = token.substr(j + 2);
  if (fc == tc && fr == tr) {
    // The king to its own square is a pass.
    if (rest.empty() && name == NAMES[KING] && cell(fc, fr) == side + KING) {
      r = PlyRequest{fc, fr, fc, fr};
      return "";
    }
    return "not a move: from and to are one square (a pass is 한수쉼)";
  }
  if (rest.size() >= std::strlen(CHECK) && rest.compare(rest.size() - std::strlen(CHECK), std::string::npos, CHECK) == 0)
    rest.erase(rest.size() - std::strlen(CHECK));
  const PieceType t = type_of_name(name);
  if (t == 0) return "not a piece name: " + name;
  const PieceCode piece = cell(fc, fr);
  if (piece == 0) return "no piece on " + token.substr(0, 2);
  if (type_of(piece) != t) return "the piece on " + token.substr(0, 2) + " is " + name_of(piece) + ", not " + name;
  const PieceCode target = cell(tc, tr);
  if (!rest.empty()) {
    const PieceType taken = type_of_name(rest);
    if (taken == 0) return "not a piece name: " + rest;
    if (target == 0) return "nothing to capture on " + token.substr(j, 2);
    if (type_of(target) != taken) return "the piece on " + token.substr(j, 2) + " is " + name_of(target) + ", not " + rest;
  } else if (target != 0 && side_of(target) != side) {
    return "it captures " + name_of(target) + " on " + token.substr(j, 2) + ", which the record does not say";
  }
  r = PlyRequest{fc, fr, tc, tr};
  return "";
}
}  // namespace

bool cp949_to_utf8(const std::string& in, std::string& out) { return convert(true, in, out); }
bool utf8_to_cp949(const std::string& in, std::string& out) { return convert(false, in, out); }

bool formation_board(const std::string& cho, const std::string& han, Board& board) {
  auto wings = [](const std::string& name, bool& left_horse, bool& right_horse) {
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b)
        if (name == std::string(WINGS[a]) + WINGS[b]) {
          left_horse = a == 0;
          right_horse = b == 0;
          return true;
        }
    return false;
  };
  bool cl, cr, hl, hr;
  if (!wings(cho, cl, cr) || !wings(han, hl, hr)) return false;
  Board b{};
  for (int16_t s = 0; s < 2; ++s) {
    const int16_t side = s == 0 ? CHO : HAN;
    const int16_t back = s == 0 ? 0 : 9, palace = s == 0 ? 1 : 8, cannons = s == 0 ? 2 : 7, soldiers = s == 0 ? 3 : 6;
    const bool left_horse = s == 0 ? cl : hl, right_horse = s == 0 ? cr : hr;
    auto put = [&](int16_t c, int16_t r, PieceType t) { b.cells[cell_index(c, r)] = static_cast<PieceCode>(side + t); };
    put(0, back, CHAR);
    put(8, back, CHAR);
    put(3, back, SA);
    put(5, back, SA);
    put(1, back, left_horse ? MA : SANG);
    put(2, back, left_horse ? SANG : MA);
    put(6, back, right_horse ? MA : SANG);
    put(7, back, right_horse ? SANG : MA);
    put(4, palace, KING);
    put(1, cannons, PO);
    put(7, cannons, PO);
    for (int16_t c = 0; c < 9; c += 2) put(c, soldiers, ZOL);
  }
  board = b;
  return true;
}

void read_gib(const std::string& bytes, const std::function<void(KiboGame&)>& each) {
  // A byte-order mark says the text is UTF-8, as an editor saved it.
  const size_t bom = bom_length(bytes);
  size_t lead = bom;
  while (lead < bytes.size() && (blank(bytes[lead]) || bytes[lead] == '\x1A')) ++lead;
  if (starts_with(bytes, lead, "\\HS")) throw KiboError("not a janggi record: a Go record");
  std::vector<size_t> swallowed;
  std::string text;
  {
    std::string cleaned = clean_bytes(std::string_view(bytes).substr(bom), swallowed);
    if (bom) {
      if (!is_utf8(cleaned)) throw KiboError("not UTF-8 text, though it begins with UTF-8's byte-order mark");
      text = std::move(cleaned);
    } else if (!cp949_to_utf8(cleaned, text)) {
      throw KiboError("not EUC-KR (CP949) text");
    }
  }
  GameSplitter splitter(text, [&](size_t pos) {
    const size_t line = line_of(text, pos);
    size_t before = 0;
    for (size_t l : swallowed) before += l < line;
    return line + before;
  });
  RawGame raw;
  for (size_t g = 0; splitter.next(raw); ++g) {
    const std::string where = "game " + std::to_string(g + 1);
    KiboGame game;
    std::string cho = "마상마상", han = "마상마상";
    const std::string* total = nullptr;
    for (const auto& [name, value] : raw.tags) {
      if (name == CHO_FORMATION || name == CHO_FORMATION_2) {
        cho = trim(value);
      } else if (name == HAN_FORMATION || name == HAN_FORMATION_2) {
        han = trim(value);
      } else if (name == TOTAL_TAG) {
        total = &value;  // compared with the moves read
      } else if (name == RESULT_TAG) {
        game.set_tag(RESULT_TAG, value);
        if (starts_with(value, 0, "초") || starts_with(value, 0, "楚")) game.set_tag("Result", "1-0");
        else if (starts_with(value, 0, "한") || starts_with(value, 0, "漢")) game.set_tag("Result", "0-1");
        else if (starts_with(value, 0, DRAW_WORD)) game.set_tag("Result", "1/2-1/2");
      } else {
        bool mapped = false;
        for (const TagName& t : TAGS)
          if (name == t.gib) {
            game.set_tag(t.pgn, name == "대국일자" ? pgn_date(value) : value);
            mapped = true;
          }
        if (!mapped) game.tags.emplace_back(name, value);
      }
    }
    if (!formation_board(cho, han, game.start))
      throw KiboError(where + ": not a formation: 초차림 \"" + cho + "\", 한차림 \"" + han + "\"");
    // The first side is the side of the first moved piece, counted back
    // over the passes before it.
    game.first_side = CHO;
    for (size_t i = 0; i < raw.moves.size(); ++i) {
      if (raw.moves[i] == PASS || is_pass_word(raw.moves[i])) continue;
      int16_t c, r;
      if (raw.moves[i].size() >= 2 && digits_square(raw.moves[i][0], raw.moves[i][1], c, r)) {
        const PieceCode piece = game.start.cells[cell_index(c, r)];
        if (piece != 0) {
          const int16_t mover = side_of(piece);
          game.first_side = i % 2 == 0 ? mover : static_cast<int16_t>(HAN - mover);
        }
      }
      break;
    }
    play_words(game, raw.moves, where, read_gib_move,
               [](const KiboGame&, size_t ply) { return std::to_string(ply + 1) + "."; });
    // A record that states its length and holds fewer or more moves (a file
    // cut short, moves lost) is refused.
    if (total) {
      const std::string stated = trim(*total);
      char* end = nullptr;
      const unsigned long n = std::strtoul(stated.c_str(), &end, 10);
      if (!stated.empty() && std::isdigit(static_cast<unsigned char>(stated[0])) && end && *end == '\0' &&
          n != game.moves.size())
        throw KiboError(where + ": [총수 \"" + stated + "\"] says " + stated + " moves, but the record holds " +
                        std::to_string(game.moves.size()));
    }
    each(game);
  }
}

std::vector<KiboGame> read_gib(const std::string& bytes) {
  std::vector<KiboGame> out;
  read_gib(bytes, [&](KiboGame& game) { out.push_back(std::move(game)); });
  return out;
}

namespace {
// What keeps a tag from being written in .gib so that it reads back the
// same: "" or the fault.
std::string unwritable_tag(const std::string& name, const std::string& value) {
  for (const std::string* text : {&name, &value})
    for (char c : *text)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) return "holds a control character";
  if (name.find('"') != std::string::npos) return "has a \" in its name";
  const size_t end = tag_value_end("\"" + value + "\"]", 0);
  if (end != value.size() + 1) return "holds \" before ], which would end the tag";
  return "";
}

// text as CP949 holds it: each character it lacks (an emoji, a byte-order
// mark inside the text, a byte that is no UTF-8) is written as its code,
// "<U+1F600>" or "<0xFF>", as md-kibo's messages show such characters;
// each code so written is added to codes.
std::string cp949_holdable(const std::string& text, std::vector<std::string>& codes) {
  std::string converted;
  if (utf8_to_cp949(text, converted)) return text;
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    const int32_t cp = utf8_code_point(text, i, len);
    const std::string one = text.substr(i, len);
    if (cp >= 0 && utf8_to_cp949(one, converted)) {
      out += one;
    } else {
      char code[16];
      if (cp < 0)
        std::snprintf(code, sizeof code, "<0x%02X>", static_cast<unsigned char>(text[i]));
      else
        std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(cp));
      out += code;
      codes.push_back(code);
    }
    i += len;
  }
  return out;
}
}  // namespace

std::string write_gib(const KiboGame& game, std::vector<std::string>* warnings) {
  const std::string cho = formation_of(game.start, 0, CHO), han = formation_of(game.start, 9, HAN);
  Board expected;
  if (cho.empty() || han.empty() || !formation_board(cho, han, expected) ||
      std::memcmp(expected.cells, game.start.cells, sizeof expected.cells) != 0)
    throw KiboError("the start position is not one of the sixteen formation pairs, which is all .gib can hold; write PGN instead");
  // Sides alternate from the first, which the reader finds from the first
  // piece moved; in a game HAN begins without moving a piece, its first
  // pass is written as its king to its own square, which says who began.
  bool moved = false;
  for (const KiboMove& m : game.moves) moved = moved || !m.is_pass();
  int16_t king_col = -1, king_row = -1;
  if (game.first_side == HAN && game.moves.empty())
    throw KiboError("HAN is to move and there is no move, which .gib cannot tell; write PGN instead");
  if (game.first_side == HAN && !moved) {
    live_board = game.start;
    if (!find_king(HAN, king_col, king_row))
      throw KiboError("HAN moves first without a king, which .gib cannot tell; write PGN instead");
  }
  std::string text;
  auto put_tag = [&](const std::string& given_name, const std::string& given_value) {
    if (const std::string wrong = unwritable_tag(given_name, given_value); !wrong.empty())
      throw KiboError("the tag " + given_name + " " + wrong + ", which .gib cannot hold; write PGN instead");
    std::vector<std::string> codes;
    const std::string name = cp949_holdable(given_name, codes);
    const std::string value = cp949_holdable(given_value, codes);
    if (!codes.empty() && warnings) {
      std::string list;
      for (const std::string& c : codes) list += (list.empty() ? "" : " ") + c;
      warnings->push_back("the tag " + name + ": " + (codes.size() == 1 ? "a character" : "characters") +
                          " EUC-KR (CP949) cannot hold, written as " + list);
    }
    // The codes begin with < and end with >, so a value that could not hold
    // " before ] still cannot.
    text += "[" + name + " \"" + value + "\"]\r\n";
  };
  for (const TagName& t : TAGS) {
    const std::string* v = game.tag(t.pgn);
    if (v) put_tag(t.gib, std::strcmp(t.pgn, "Date") == 0 ? gib_date(*v) : *v);
  }
  put_tag(CHO_FORMATION, cho);
  put_tag(HAN_FORMATION, han);
  // Every other tag under its own name (PGN's under theirs, which Korean
  // programs pass over); the result has its own tag below.
  for (const auto& [name, value] : game.tags) {
    bool known = name == RESULT_TAG || name == "Result" || name.empty();
    for (const TagName& t : TAGS)
      if (name == t.pgn) known = true;
    if (!known) put_tag(name, value);
  }
  text += std::string("[") + TOTAL_TAG + " \"" + std::to_string(game.moves.size()) + "\"]\r\n";
  {
    std::string result;
    const std::string decided = decided_result(game);
    const std::string* own = game.tag(RESULT_TAG);
    const std::string* pgn = game.tag("Result");
    const std::string r = decided != "*" ? decided : (pgn ? *pgn : "*");
    const bool own_cho = own && (starts_with(*own, 0, "초") || starts_with(*own, 0, "楚"));
    const bool own_han = own && (starts_with(*own, 0, "한") || starts_with(*own, 0, "漢"));
    const bool own_draw = own && starts_with(*own, 0, DRAW_WORD);
    if ((r == "1-0" && own_cho) || (r == "0-1" && own_han) || (r == "1/2-1/2" && own_draw) ||
        (own && !own_cho && !own_han && !own_draw && r != "1-0" && r != "0-1" && r != "1/2-1/2"))
      result = *own;
    else if (r == "1-0")
      result = "초 완승";
    else if (r == "0-1")
      result = "한 완승";
    else if (r == "1/2-1/2")
      result = DRAW_WORD;
    if (!result.empty()) put_tag(RESULT_TAG, result);
  }
  text += "\r\n";
  live_board = game.start;
  for (size_t i = 0; i < game.moves.size(); ++i) {
    const KiboMove& m = game.moves[i];
    std::string move;
    if (m.is_pass() && i == 0 && king_col >= 0) {
      move = square_digits(king_col, king_row) + NAMES[KING] + square_digits(king_col, king_row);
    } else if (m.is_pass()) {
      move = PASS;
    } else {
      move = square_digits(m.from_col, m.from_row) + name_of(cell(m.from_col, m.from_row)) +
             square_digits(m.to_col, m.to_row);
      if (cell(m.to_col, m.to_row) != 0) move += name_of(cell(m.to_col, m.to_row));
    }
    if (!m.is_pass()) {
      set_cell(m.to_col, m.to_row, cell(m.from_col, m.from_row));
      set_cell(m.from_col, m.from_row, 0);
    }
    if (m.flags / 16) move += CHECK;  // found when the game was checked
    text += std::to_string(i + 1) + ". " + move;
    text += (i % 6 == 5 || i + 1 == game.moves.size()) ? "\r\n" : " ";
  }
  std::string bytes;
  if (!utf8_to_cp949(text, bytes)) throw KiboError("a tag holds text that EUC-KR (CP949) cannot hold");
  return bytes;
}
