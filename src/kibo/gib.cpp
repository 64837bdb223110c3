#include "kibo/gib.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstring>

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
  std::string buffer(in.size() * 2 + 16, '\0');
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

bool starts_with(const std::string& s, size_t at, const std::string& p) { return s.compare(at, p.size(), p) == 0; }

struct RawGame {
  std::vector<std::pair<std::string, std::string>> tags;
  std::vector<std::string> moves;
};

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

std::vector<RawGame> split_games(const std::string& text) {
  std::vector<RawGame> games;
  RawGame current;
  bool gap = false;
  auto finish = [&] {
    if (!current.tags.empty() || !current.moves.empty()) games.push_back(current);
    current = RawGame{};
  };
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty()) {
      gap = true;
      continue;
    }
    size_t i = 0;
    while (i < line.size()) {
      if (std::isspace(static_cast<unsigned char>(line[i]))) {
        ++i;
        continue;
      }
      if (line[i] == '[') {
        if (!current.moves.empty() || (gap && !current.tags.empty())) finish();
        const size_t close = line.find(']', i);
        const size_t q1 = line.find('"', i);
        const size_t q2 = q1 == std::string::npos ? q1 : line.find('"', q1 + 1);
        if (close == std::string::npos || q1 == std::string::npos || q2 == std::string::npos || q2 > close)
          throw KiboError("game " + std::to_string(games.size() + 1) + ": a tag that is not [이름 \"값\"]");
        current.tags.emplace_back(trim(line.substr(i + 1, q1 - i - 1)), line.substr(q1 + 1, q2 - q1 - 1));
        i = close + 1;
        continue;
      }
      size_t j = i;
      while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
      std::string token = line.substr(i, j - i);
      i = j;
      if (token.front() == '<' && token.back() == '>') continue;  // <0> and its kind
      size_t k = 0;
      while (k < token.size() && std::isdigit(static_cast<unsigned char>(token[k]))) ++k;
      if (k > 0 && k < token.size() && token[k] == '.') {
        token = token.substr(k + 1);
        if (token.empty()) continue;
      } else if (k > 0 && k == token.size() - 1 && token[k] == '.') {
        continue;
      }
      current.moves.push_back(token);
    }
    gap = false;
  }
  finish();
  return games;
}

// Removes {comments}, 0x1A and 0xFF bytes from the CP949 bytes.
std::string clean_bytes(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  bool comment = false;
  for (char ch : in) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == 0x1A || c == 0xFF) continue;
    if (comment) {
      if (c == '}') {
        comment = false;
        out += ' ';
      }
      continue;
    }
    if (c == '{') {
      comment = true;
      continue;
    }
    if (c == '\r') continue;
    out += ch;
  }
  return out;
}

std::string pgn_date(const std::string& gib) {
  std::string out = gib;
  for (char& c : out)
    if (c == '-' || c == '/') c = '.';
  return out;
}

std::string gib_date(const std::string& pgn) {
  std::string out = pgn;
  for (char& c : out)
    if (c == '.') c = '-';
  return out;
}

// Reads "71졸72", "74상42병", "85포55장군", "한수쉼" into r on live_board
// with side to move; returns "" or what is wrong.
std::string read_gib_move(int16_t side, const std::string& token, PlyRequest& r) {
  if (token == PASS) {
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
  if (fc == tc && fr == tr) return "not a move: from and to are one square (a pass is 한수쉼)";
  std::string rest = token.substr(j + 2);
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

std::vector<KiboGame> read_gib(const std::string& bytes) {
  size_t lead = 0;
  while (lead < bytes.size() && (std::isspace(static_cast<unsigned char>(bytes[lead])) || bytes[lead] == '\x1A')) ++lead;
  if (starts_with(bytes, lead, "\\HS")) throw KiboError("not a janggi record: a Go record");
  std::string text;
  if (!cp949_to_utf8(clean_bytes(bytes), text)) throw KiboError("not EUC-KR (CP949) text");
  std::vector<KiboGame> out;
  const std::vector<RawGame> raws = split_games(text);
  for (size_t g = 0; g < raws.size(); ++g) {
    const RawGame& raw = raws[g];
    const std::string where = "game " + std::to_string(g + 1);
    KiboGame game;
    std::string cho = "마상마상", han = "마상마상";
    for (const auto& [name, value] : raw.tags) {
      if (name == CHO_FORMATION || name == CHO_FORMATION_2) {
        cho = trim(value);
      } else if (name == HAN_FORMATION || name == HAN_FORMATION_2) {
        han = trim(value);
      } else if (name == TOTAL_TAG) {
        // Recounted from the moves.
      } else if (name == RESULT_TAG) {
        game.set_tag(RESULT_TAG, value);
        if (starts_with(value, 0, "초") || starts_with(value, 0, "楚")) game.set_tag("Result", "1-0");
        else if (starts_with(value, 0, "한") || starts_with(value, 0, "漢")) game.set_tag("Result", "0-1");
      } else {
        bool mapped = false;
        for (const TagName& t : TAGS)
          if (name == t.gib) {
            game.set_tag(t.pgn, name == "대국일자" ? pgn_date(value) : value);
            mapped = true;
          }
        if (!mapped) game.set_tag(name, value);
      }
    }
    if (!formation_board(cho, han, game.start))
      throw KiboError(where + ": not a formation: 초차림 \"" + cho + "\", 한차림 \"" + han + "\"");
    // The first side is the side of the first moved piece, counted back
    // over the passes before it.
    game.first_side = CHO;
    for (size_t i = 0; i < raw.moves.size(); ++i) {
      if (raw.moves[i] == PASS) continue;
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
    out.push_back(game);
  }
  return out;
}

std::string write_gib(const KiboGame& game) {
  const std::string cho = formation_of(game.start, 0, CHO), han = formation_of(game.start, 9, HAN);
  Board expected;
  if (cho.empty() || han.empty() || !formation_board(cho, han, expected) ||
      std::memcmp(expected.cells, game.start.cells, sizeof expected.cells) != 0)
    throw KiboError("the start position is not one of the sixteen formation pairs, which is all .gib can hold; write PGN instead");
  std::string text;
  for (const TagName& t : TAGS) {
    const std::string* v = game.tag(t.pgn);
    if (!v) continue;
    text += std::string("[") + t.gib + " \"" + (std::strcmp(t.pgn, "Date") == 0 ? gib_date(*v) : *v) + "\"]\r\n";
  }
  text += std::string("[") + CHO_FORMATION + " \"" + cho + "\"]\r\n";
  text += std::string("[") + HAN_FORMATION + " \"" + han + "\"]\r\n";
  for (const auto& [name, value] : game.tags) {
    bool known = name == RESULT_TAG || name == "Result";
    for (const TagName& t : TAGS)
      if (name == t.pgn) known = true;
    if (known || name.empty() || static_cast<unsigned char>(name[0]) < 0x80) continue;  // PGN's own tags stay out
    text += "[" + name + " \"" + value + "\"]\r\n";
  }
  text += std::string("[") + TOTAL_TAG + " \"" + std::to_string(game.moves.size()) + "\"]\r\n";
  {
    std::string result;
    const std::string decided = decided_result(game);
    const std::string* own = game.tag(RESULT_TAG);
    const std::string* pgn = game.tag("Result");
    const std::string r = decided != "*" ? decided : (pgn ? *pgn : "*");
    if (own && ((r == "1-0" && (starts_with(*own, 0, "초") || starts_with(*own, 0, "楚"))) ||
                (r == "0-1" && (starts_with(*own, 0, "한") || starts_with(*own, 0, "漢"))) || r == "*"))
      result = *own;
    else if (r == "1-0")
      result = "초 완승";
    else if (r == "0-1")
      result = "한 완승";
    if (!result.empty()) text += std::string("[") + RESULT_TAG + " \"" + result + "\"]\r\n";
  }
  text += "\r\n";
  live_board = game.start;
  for (size_t i = 0; i < game.moves.size(); ++i) {
    const KiboMove& m = game.moves[i];
    std::string move;
    if (m.is_pass()) {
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
