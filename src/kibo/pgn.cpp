#include "kibo/pgn.h"

#include <cctype>

#include "engine/fen.h"
#include "kibo/san.h"

const char STANDARD_JANGGI_FEN[] = "rnba1abnr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ABNR w - - 0 1";

namespace {
const char* const SEVEN_TAGS[] = {"Event", "Site", "Date", "Round", "White", "Black", "Result"};
const char* const SEVEN_DEFAULTS[] = {"?", "?", "????.??.??", "?", "?", "?", "*"};

bool is_seven_tag(const std::string& name) {
  for (const char* t : SEVEN_TAGS)
    if (name == t) return true;
  return name == "Variant" || name == "FEN" || name == "SetUp";
}

bool is_symbol(const std::string& name) {
  if (name.empty() || !std::isalnum(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

std::string quoted(const std::string& value) {
  std::string out = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool iequals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// One game as the tokenizer found it.
struct RawGame {
  std::vector<std::pair<std::string, std::string>> tags;
  std::vector<std::string> moves;
  std::string result;
};

bool is_result(const std::string& t) { return t == "1-0" || t == "0-1" || t == "1/2-1/2" || t == "*"; }

// Splits the text into games: tag pairs, then movetext up to a result or
// the next tag pair.
std::vector<RawGame> split_games(const std::string& s) {
  std::vector<RawGame> games;
  RawGame current;
  bool in_moves = false;  // movetext seen since the tags
  auto finish = [&] {
    if (!current.tags.empty() || !current.moves.empty() || !current.result.empty()) games.push_back(current);
    current = RawGame{};
    in_moves = false;
  };
  size_t i = 0;
  const size_t n = s.size();
  bool line_start = true;
  while (i < n) {
    const char c = s[i];
    if (c == '\n') {
      line_start = true;
      ++i;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (line_start && c == '%') {  // an escaped line
      while (i < n && s[i] != '\n') ++i;
      continue;
    }
    line_start = false;
    if (c == ';') {
      while (i < n && s[i] != '\n') ++i;
      continue;
    }
    if (c == '{') {
      const size_t end = s.find('}', i);
      if (end == std::string::npos) throw KiboError("game " + std::to_string(games.size() + 1) + ": a comment { is never closed");
      i = end + 1;
      continue;
    }
    if (c == '(') {
      int depth = 0;
      for (; i < n; ++i) {
        if (s[i] == '{') {
          const size_t end = s.find('}', i);
          if (end == std::string::npos) break;
          i = end;
        } else if (s[i] == '(') {
          ++depth;
        } else if (s[i] == ')' && --depth == 0) {
          break;
        }
      }
      if (i >= n) throw KiboError("game " + std::to_string(games.size() + 1) + ": a variation ( is never closed");
      ++i;
      continue;
    }
    if (c == '[') {
      if (in_moves || !current.result.empty()) finish();
      size_t j = i + 1;
      while (j < n && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
      const size_t name_start = j;
      while (j < n && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
      const std::string name = s.substr(name_start, j - name_start);
      while (j < n && std::isspace(static_cast<unsigned char>(s[j])) && s[j] != '\n') ++j;
      if (name.empty() || j >= n || s[j] != '"')
        throw KiboError("game " + std::to_string(games.size() + 1) + ": a tag that is not [Name \"value\"]");
      std::string value;
      ++j;
      for (; j < n && s[j] != '"' && s[j] != '\n'; ++j) {
        if (s[j] == '\\' && j + 1 < n && (s[j + 1] == '"' || s[j + 1] == '\\')) ++j;
        value += s[j];
      }
      if (j >= n || s[j] != '"') throw KiboError("game " + std::to_string(games.size() + 1) + ": the tag " + name + " is not closed");
      ++j;
      while (j < n && s[j] != ']' && s[j] != '\n') ++j;
      if (j >= n || s[j] != ']') throw KiboError("game " + std::to_string(games.size() + 1) + ": the tag " + name + " is not closed");
      current.tags.emplace_back(name, value);
      i = j + 1;
      continue;
    }
    // A token of movetext.
    size_t j = i;
    while (j < n && !std::isspace(static_cast<unsigned char>(s[j])) && s[j] != '{' && s[j] != '(' && s[j] != ')' &&
           s[j] != ';' && s[j] != '[')
      ++j;
    if (j == i) {  // a stray ')'
      throw KiboError("game " + std::to_string(games.size() + 1) + ": a ) without its (");
    }
    std::string token = s.substr(i, j - i);
    i = j;
    if (token[0] == '$') continue;  // a NAG
    // A move number, alone or before the move: 12. 12... 12...Rxa1
    size_t k = 0;
    while (k < token.size() && std::isdigit(static_cast<unsigned char>(token[k]))) ++k;
    if (k > 0 && k < token.size() && token[k] == '.') {
      while (k < token.size() && token[k] == '.') ++k;
      token = token.substr(k);
      if (token.empty()) continue;
    }
    if (is_result(token)) {
      current.result = token;
      in_moves = true;
      finish();
      continue;
    }
    current.moves.push_back(token);
    in_moves = true;
  }
  finish();
  return games;
}
}  // namespace

std::vector<KiboGame> read_pgn(const std::string& text) {
  std::vector<KiboGame> out;
  const std::vector<RawGame> raws = split_games(text);
  for (size_t g = 0; g < raws.size(); ++g) {
    const RawGame& raw = raws[g];
    const std::string where = "game " + std::to_string(g + 1);
    KiboGame game;
    std::string fen = STANDARD_JANGGI_FEN;
    for (const auto& [name, value] : raw.tags) {
      if (name == "FEN") {
        fen = value;
      } else if (name == "Variant") {
        if (!iequals(value, "janggi") && !iequals(value, "janggicasual") && !iequals(value, "janggimodern") &&
            !iequals(value, "janggitraditional"))
          throw KiboError(where + ": not a janggi game (Variant \"" + value + "\")");
      } else if (name != "SetUp") {
        game.tags.emplace_back(name, value);
      }
    }
    if (!read_fen(fen, game.start, game.first_side)) throw KiboError(where + ": not a position: FEN \"" + fen + "\"");
    play_words(game, raw.moves, where, read_san,
               [](const KiboGame& g, size_t ply) { return move_number_text(g.first_side, ply); });
    if (!raw.result.empty() && !game.tag("Result")) game.set_tag("Result", raw.result);
    out.push_back(game);
  }
  return out;
}

namespace {
// The result: decided by the moves, else the one the record gave when it
// is a result at all, else "*".
std::string result_of(const KiboGame& game) {
  const std::string decided = decided_result(game);
  const std::string* given = game.tag("Result");
  if (decided != "*" || !given || !is_result(*given)) return decided;
  return *given;
}
}  // namespace

std::string write_pgn(const KiboGame& game) {
  std::string out;
  for (size_t t = 0; t < 7; ++t) {
    const std::string* v = game.tag(SEVEN_TAGS[t]);
    std::string value = v ? *v : SEVEN_DEFAULTS[t];
    if (t == 6) value = result_of(game);
    out += std::string("[") + SEVEN_TAGS[t] + " " + quoted(value) + "]\n";
  }
  out += "[Variant \"Janggi\"]\n";
  out += "[FEN " + quoted(write_fen(game.start, game.first_side) + " - - 0 1") + "]\n";
  out += "[SetUp \"1\"]\n";
  // Further tags whose names PGN can hold (a .gib's Korean tag names it
  // cannot).
  for (const auto& [name, value] : game.tags)
    if (!is_seven_tag(name) && is_symbol(name)) out += "[" + name + " " + quoted(value) + "]\n";
  out += "\n";

  const std::string result = result_of(game);
  // The moves, replayed for their SAN.
  live_board = game.start;
  std::string line;
  auto put = [&](const std::string& word) {
    if (!line.empty() && line.size() + 1 + word.size() > 79) {
      out += line + "\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  };
  for (size_t i = 0; i < game.moves.size(); ++i) {
    const KiboMove& m = game.moves[i];
    const int16_t side = game.side_of_ply(i);
    const PlyRequest r{m.from_col, m.from_row, m.to_col, m.to_row};
    std::string san = san_body(side, r);
    // The move's check mark was found when the game was checked.
    if (!m.is_pass()) {
      set_cell(m.to_col, m.to_row, cell(m.from_col, m.from_row));
      set_cell(m.from_col, m.from_row, 0);
    }
    san += san_suffix(static_cast<int16_t>(m.flags / 16), static_cast<int16_t>(HAN - side));
    if (side == CHO || i == 0)
      put(move_number_text(game.first_side, i) + " " + san);
    else
      put(san);
  }
  put(result);
  out += line + "\n";
  return out;
}
