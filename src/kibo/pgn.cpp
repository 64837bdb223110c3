/*
 * Reading and writing PGN both turn on a replay of the moves. To read, GameSplitter cuts one
 * RawGame at a time out of the text without judging its moves; read_pgn turns the tags into a
 * start position and hands the words to play_words, which gets read_san to understand them. To
 * write, write_pgn puts out the tags, then steps through the moves on the global live_board, since
 * san_body and san_suffix look at the position there. Whatever live_board held before is lost.
 */
#include "kibo/pgn.h"

#include <cctype>
#include <string_view>
#include <utility>

#include "engine/fen.h"
#include "kibo/kibo_text.h"
#include "kibo/san.h"

const char STANDARD_JANGGI_FEN[] = "rnba1abnr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ABNR w - - 0 1";

namespace {
// Runs parallel to SEVEN_DEFAULTS, in the order of output; write_pgn counts on Result being at
// index 6.
const char* const SEVEN_TAGS[] = {"Event", "Site", "Date", "Round", "White", "Black", "Result"};
const char* const SEVEN_DEFAULTS[] = {"?", "?", "????.??.??", "?", "?", "?", "*"};

// Tags write_pgn puts out by itself, Variant, FEN and SetUp among them, so that its loop over
// further tags does not write them twice.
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

// Puts a backslash before each quote and backslash, which read_tag takes off again: a"b is written
// as "a\"b".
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

// One game as the tokenizer found it; the moves are words of the text.
struct RawGame {
  std::vector<std::pair<std::string, std::string>> tags;
  // Views into the text given to GameSplitter, so that text must outlive them.
  std::vector<std::string_view> moves;
  std::string result;
  bool empty() const { return tags.empty() && moves.empty() && result.empty(); }
};

bool is_result(std::string_view t) { return t == "1-0" || t == "0-1" || t == "1/2-1/2" || t == "*"; }

// Splits the text into games, one at a time: tag pairs, then movetext up to
// a result or the next tag pair.
class GameSplitter {
 public:
  // Starting behind the byte-order mark lets a % or [ at the very front be seen as such.
  explicit GameSplitter(std::string_view text) : s_(text), i_(bom_length(text)) {}

  // The next game, counted from 1 in messages; false at the end.
  bool next(RawGame& out) {
    out = RawGame{};
    const size_t n = s_.size();
    // Comments, $ marks and bare move numbers leave this false, so tags may still follow them
    // within the same game.
    bool in_moves = false;  // movetext seen since the tags
    while (i_ < n) {
      const char c = s_[i_];
      if (c == '\n') {
        line_start_ = true;
        ++i_;
        continue;
      }
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++i_;
        continue;
      }
      if (line_start_ && c == '%') {  // an escaped line
        skip_line();
        continue;
      }
      line_start_ = false;
      if (c == ';') {
        skip_line();
        continue;
      }
      if (c == '{') {
        // i_ stays on the brace until the end is found, so the error names the line where the
        // comment opens.
        const size_t end = s_.find('}', i_);
        if (end == std::string_view::npos) throw KiboError(place() + ": a comment { is never closed");
        i_ = end + 1;
        continue;
      }
      if (c == '(') {
        const size_t open = i_;
        int depth = 0;
        for (; i_ < n; ++i_) {
          if (s_[i_] == '{') {
            const size_t end = s_.find('}', i_);
            if (end == std::string_view::npos) break;
            i_ = end;
          } else if (s_[i_] == '(') {
            ++depth;
          } else if (s_[i_] == ')' && --depth == 0) {
            break;
          }
        }
        if (i_ >= n) {
          // Back to the opening parenthesis, so that place() names its line and not the last one.
          i_ = open;
          throw KiboError(place() + ": a variation ( is never closed");
        }
        ++i_;
        continue;
      }
      if (c == '[') {
        // The [ is not consumed: the next call starts on it and reads it as the first tag of the
        // following game.
        if (in_moves || !out.result.empty()) return counted();
        read_tag(out);
        continue;
      }
      // A word of movetext.
      size_t j = i_;
      // A word also ends where a comment or variation touches it: "Ra2{good}" gives Ra2. The other
      // stopping characters were dealt with above, so an empty word can only mean a ')'.
      while (j < n && !std::isspace(static_cast<unsigned char>(s_[j])) && s_[j] != '{' && s_[j] != '(' &&
             s_[j] != ')' && s_[j] != ';' && s_[j] != '[')
        ++j;
      if (j == i_) throw KiboError(place() + ": a ) without its (");  // a stray ')'
      std::string_view token = s_.substr(i_, j - i_);
      i_ = j;
      if (token[0] == '$') continue;  // a NAG
      // A move number, alone or before the move: 12. 12... 12...Rxa1
      size_t k = 0;
      while (k < token.size() && std::isdigit(static_cast<unsigned char>(token[k]))) ++k;
      // Digits are a move number only if a dot follows, which keeps "1-0", "1/2-1/2" and the pass
      // "0000" whole. In "12...Rxa1" k goes from 2 to 5 and leaves Rxa1.
      if (k > 0 && k < token.size() && token[k] == '.') {
        while (k < token.size() && token[k] == '.') ++k;
        token = token.substr(k);
        if (token.empty()) continue;
      }
      in_moves = true;
      if (is_result(token)) {
        out.result = std::string(token);
        return counted();
      }
      out.moves.push_back(token);
    }
    // A last game without a result still counts, even one of tags alone; trailing comments or
    // blank lines make no game.
    return out.empty() ? false : counted();
  }

 private:
  // One more game found.
  bool counted() {
    // Counts games already handed out, which is why place() adds 1 for the one being read.
    ++games_;
    return true;
  }

  // Stops on the line end without taking it, so that next() sees it and sets line_start_ for the
  // following line.
  void skip_line() {
    while (i_ < s_.size() && s_[i_] != '\n') ++i_;
  }

  // "game 2, line 14": where the reader stands.
  std::string place() const {
    return "game " + std::to_string(games_ + 1) + ", line " + std::to_string(line_of(s_, i_));
  }

  // Works on j and moves i_ only once the whole tag is read, so an error names the line of the
  // opening bracket. The value and the closing ] must stand on one line.
  void read_tag(RawGame& out) {
    const size_t n = s_.size();
    size_t j = i_ + 1;
    while (j < n && std::isspace(static_cast<unsigned char>(s_[j]))) ++j;
    const size_t name_start = j;
    while (j < n && (std::isalnum(static_cast<unsigned char>(s_[j])) || s_[j] == '_')) ++j;
    const std::string name(s_.substr(name_start, j - name_start));
    while (j < n && std::isspace(static_cast<unsigned char>(s_[j])) && s_[j] != '\n') ++j;
    if (name.empty() || j >= n || s_[j] != '"') throw KiboError(place() + ": a tag that is not [Name \"value\"]");
    std::string value;
    ++j;
    for (; j < n && s_[j] != '"' && s_[j] != '\n'; ++j) {
      // A backslash escapes only a quote or another backslash; before anything else it is an
      // ordinary character, so C:\dir keeps its own.
      if (s_[j] == '\\' && j + 1 < n && (s_[j + 1] == '"' || s_[j + 1] == '\\')) ++j;
      value += s_[j];
    }
    if (j >= n || s_[j] != '"') throw KiboError(place() + ": the tag " + name + " is not closed");
    // Anything between the closing quote and the ] is passed over.
    ++j;
    while (j < n && s_[j] != ']' && s_[j] != '\n') ++j;
    if (j >= n || s_[j] != ']') throw KiboError(place() + ": the tag " + name + " is not closed");
    out.tags.emplace_back(name, value);
    i_ = j + 1;
  }

  std::string_view s_;
  size_t i_;
  size_t games_ = 0;
  bool line_start_ = true;
};
}  // namespace

// Games before a faulty one have already gone to each when the error is thrown. The game passed is
// a local of the loop, so each may move from it but must not keep a reference.
void read_pgn(const std::string& text, const std::function<void(KiboGame&)>& each) {
  GameSplitter splitter(text);
  RawGame raw;
  Board standard{};
  int16_t standard_side = CHO;
  // Parsed once and copied into each game, where a FEN tag may then replace it.
  read_fen(STANDARD_JANGGI_FEN, standard, standard_side);
  for (size_t g = 0; splitter.next(raw); ++g) {
    // Agrees with the number in the splitter's own messages, as both count from 1 in reading
    // order.
    const std::string where = "game " + std::to_string(g + 1);
    KiboGame game;
    game.start = standard;
    game.first_side = standard_side;
    for (const auto& [name, value] : raw.tags) {
      if (name == "FEN") {
        const std::string wrong = read_playable_fen(value, game.start, game.first_side);
        if (!wrong.empty()) throw KiboError(where + ": " + wrong + ": FEN \"" + value + "\"");
      } else if (name == "Variant") {
        // A game without a Variant tag is taken for janggi.
        if (!iequals(value, "janggi") && !iequals(value, "janggicasual") && !iequals(value, "janggimodern") &&
            !iequals(value, "janggitraditional"))
          throw KiboError(where + ": not a janggi game (Variant \"" + value + "\")");
      } else if (name != "SetUp") {
        // FEN, Variant and SetUp are not kept as tags: the position lives in start and first_side,
        // and write_pgn makes all three anew.
        game.tags.emplace_back(name, value);
      }
    }
    // Has to wait until all tags are read, because the FEN tag decides the position the moves
    // start from.
    play_words(game, raw.moves, where, read_san,
               [](const KiboGame& g, size_t ply) { return move_number_text(g.first_side, ply); });
    // A Result tag wins over the result word that ends the moves; the word only fills in when
    // there is no tag.
    if (!raw.result.empty() && !game.tag("Result")) game.set_tag("Result", raw.result);
    each(game);
  }
}

std::vector<KiboGame> read_pgn(const std::string& text) {
  std::vector<KiboGame> out;
  // The vector is returned only if the whole text is good; one wrong game throws and gives the
  // caller none.
  read_pgn(text, [&](KiboGame& game) { out.push_back(std::move(game)); });
  return out;
}

namespace {
// The result: decided by the moves, else the one the record gave when it
// is a result at all, else "*".
std::string result_of(const KiboGame& game) {
  const std::string decided = decided_result(game);
  const std::string* given = game.tag("Result");
  // With undecided moves, a tag "1-0" is kept, while a tag "win" is no result and gives "*".
  if (decided != "*" || !given || !is_result(*given)) return decided;
  return *given;
}
}  // namespace

std::string write_pgn(const KiboGame& game) {
  std::string out;
  for (size_t t = 0; t < 7; ++t) {
    const std::string* v = game.tag(SEVEN_TAGS[t]);
    std::string value = v ? *v : SEVEN_DEFAULTS[t];
    // Replaces whatever the tag said, so that the tag agrees with the result word after the moves.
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
    // The 1 is the joining space: a line of 75 takes a word of 3 (79 in all), but a word of 4
    // would make 80 and starts a new line. A move number and its move are put as one word and so
    // stay together.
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
    // Must come before the move is made, since san_body looks for the piece on its from square and
    // for a capture on the target.
    std::string san = san_body(side, r);
    // The move's check mark was found when the game was checked.
    if (!m.is_pass()) {
      // A pass has to be kept out: with from and to the same square, the second set_cell would
      // wipe the piece off the board.
      set_cell(m.to_col, m.to_row, cell(m.from_col, m.from_row));
      set_cell(m.from_col, m.from_row, 0);
    }
    // Comes after the move, because # depends on the replies the other side has in the new
    // position. HAN - side gives that other side.
    san += san_suffix(static_cast<int16_t>(m.flags / 16), static_cast<int16_t>(HAN - side));
    // CHO's moves carry the number; HAN's do so only when HAN opens the game.
    if (side == CHO || i == 0)
      put(move_number_text(game.first_side, i) + " " + san);
    else
      put(san);
  }
  put(result);
  out += line + "\n";
  return out;
}
