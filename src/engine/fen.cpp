/*
 * Turns boards, squares and moves into text and back. Readers report bad text through their
 * result. A board is parsed into a local copy and handed over only when it is complete, and the
 * stricter reader adds a king count on top of the plain one. The start position takes the same
 * path as other text: the factory board is written out and then read back.
 */
#include "engine/fen.h"

#include <cctype>
#include <cstdio>
#include <sstream>

namespace {
constexpr char LETTERS[] = " PABNCRK";  // by piece type 1..7

// Case picks the side: 'N' gives 4 and 'n' gives 8 + 4 = 12. The loop starts at 1, so the blank at
// index 0 is not matched.
PieceCode code_of_letter(char letter) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (int16_t t = 1; t <= 7; ++t) {
    if (LETTERS[t] == upper) return static_cast<PieceCode>(std::isupper(static_cast<unsigned char>(letter)) ? t : HAN + t);
  }
  return -1;
}
}  // namespace

std::string write_fen(const Board& board, int16_t side) {
  std::string text;
  for (int row = 9; row >= 0; --row) {
    int blanks = 0;
    for (int col = 0; col < 9; ++col) {
      const PieceCode code = board.cells[col * 10 + row];
      // Codes that name no piece, 8 among them, are written as empty points, which also keeps the
      // letter index below within 1..7.
      if (code <= 0 || code == 8 || code > 15) {
        ++blanks;
        continue;
      }
      if (blanks) text += std::to_string(blanks);
      blanks = 0;
      const char letter = LETTERS[code % 8];
      text += code > 8 ? static_cast<char>(std::tolower(static_cast<unsigned char>(letter))) : letter;
    }
    if (blanks) text += std::to_string(blanks);
    if (row > 0) text += '/';
  }
  text += side == HAN ? " b" : " w";
  return text;
}

std::string startpos_fen() { return write_fen(factory_board, CHO); }

bool read_fen(const std::string& fen, Board& board, int16_t& side) {
  std::istringstream in(fen == "startpos" ? startpos_fen() : fen);
  std::string placement, mover;
  // Only the first two words are needed; text after the side to move is ignored.
  if (!(in >> placement >> mover)) return false;
  if (mover != "w" && mover != "b") return false;

  Board parsed{};
  int row = 9, col = 0;
  for (std::size_t i = 0; i < placement.size(); ++i) {
    const char ch = placement[i];
    if (ch == '/') {
      // A rank has to be full before the slash, and a slash after row 0 would start an eleventh
      // rank.
      if (col != 9 || row == 0) return false;
      --row;
      col = 0;
    } else if (ch >= '1' && ch <= '9') {
      // One digit at a time: a rank is nine points, so "45" is four empty
      // points and five more, and no count can run past the rank.
      const int blanks = ch - '0';
      if (col + blanks > 9) return false;
      col += blanks;
    } else {
      const PieceCode code = code_of_letter(ch);
      if (code < 0 || col >= 9) return false;
      parsed.cells[col * 10 + row] = code;
      ++col;
    }
  }
  if (row != 0 || col != 9) return false;
  board = parsed;
  side = mover == "w" ? CHO : HAN;
  return true;
}

std::string king_count_fault(const Board& board) {
  // CHO is tested first, so when both counts are wrong only CHO's is reported.
  for (const int16_t side : {CHO, HAN}) {
    int count = 0;
    for (PieceCode code : board.cells) count += code == side + KING;
    if (count == 1) continue;
    const std::string name = side == CHO ? "CHO" : "HAN";
    return count == 0 ? name + " has no king" : name + " has " + std::to_string(count) + " kings";
  }
  return "";
}

std::string read_playable_fen(const std::string& fen, Board& board, int16_t& side) {
  Board parsed{};
  int16_t mover = CHO;
  if (!read_fen(fen, parsed, mover)) return "not a position";
  const std::string fault = king_count_fault(parsed);
  if (!fault.empty()) return "not a position the game plays from: " + fault + " (a position holds one king a side)";
  board = parsed;
  side = mover;
  return "";
}

bool read_square(const std::string& text, int16_t& col, int16_t& row) {
  if (text.size() < 2 || text.size() > 3) return false;
  if (text[0] < 'a' || text[0] > 'i') return false;
  int rank = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    rank = rank * 10 + (text[i] - '0');
  }
  // Two digits can reach 99, so the range is checked once the number is complete: "e10" gives row
  // 9, "e11" fails.
  if (rank < 1 || rank > 10) return false;
  col = static_cast<int16_t>(text[0] - 'a');
  row = static_cast<int16_t>(rank - 1);
  return true;
}

std::string square_name(int16_t col, int16_t row) {
  char name[16];
  std::snprintf(name, sizeof name, "%c%d", 'a' + col, row + 1);
  return name;
}

std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

std::string lower_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string move_name(const Move& m) { return square_name(m.from_col, m.from_row) + square_name(m.to_col, m.to_row); }

bool read_move(const std::string& text, Move& move) {
  // The second square starts at the second file letter: "e9e10", "e10e9".
  for (std::size_t split = 2; split <= 3 && split < text.size(); ++split) {
    // "e10e9" has a digit at index 2, so the split moves on to 3. The first file letter found
    // decides; no other split is tried after it.
    if (text[split] < 'a' || text[split] > 'i') continue;
    // move may already hold the from square when the second half fails, so its contents count only
    // after true.
    return read_square(text.substr(0, split), move.from_col, move.from_row) &&
           read_square(text.substr(split), move.to_col, move.to_row);
  }
  return false;
}
