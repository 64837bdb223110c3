/*
 * Writes and reads moves by comparing them with what the pieces on the global live_board can do,
 * without playing them. san_body needs the board before the move, san_suffix the board after it,
 * and read_san the board before it. Writer and reader must agree on when a move is ambiguous: both
 * gather the pieces of one kind that reach the target through piece_moves, then use move_is_safe
 * to drop those that would leave their own king attacked. A change to one side of this rule needs
 * the same change in the other.
 */
#include "kibo/san.h"

#include <cctype>
#include <vector>

#include "engine/fen.h"
#include "kibo/kibo_text.h"

namespace {
constexpr char LETTERS[] = " PAEHCRK";  // by piece type 1..7

// "e2", "a10": as square_name writes them, without formatted output (this
// runs for every move written).
void put_square(std::string& out, int16_t col, int16_t row) {
  out += static_cast<char>('a' + col);
  // Rows count from 0, so row 9 is rank 10, the only one with two digits.
  if (row == 9) {
    out += '1';
    out += '0';
  } else {
    out += static_cast<char>('1' + row);
  }
}

// 0 is no piece type; read_san answers it with "not a move".
PieceType type_of_letter(char letter) {
  switch (letter) {
    case 'K': return KING;
    case 'A': return SA;
    case 'E': case 'B': return SANG;
    case 'H': case 'N': return MA;
    case 'C': return PO;
    case 'R': return CHAR;
    case 'P': return ZOL;
    default: return 0;
  }
}

// Moves of side to the target of `except` by its other pieces of type t.
std::vector<KiboMove> rivals(int16_t side, PieceType t, const PlyRequest& except) {
  std::vector<KiboMove> out;
  const PieceCode code = static_cast<PieceCode>(side + t);
  for (int16_t c = 0; c < BOARD_COLS; ++c)
    for (int16_t r = 0; r < BOARD_ROWS; ++r) {
      if (cell(c, r) != code || (c == except.from_col && r == except.from_row)) continue;
      for (const KiboMove& m : piece_moves(side, c, r))
        if (m.to_col == except.to_col && m.to_row == except.to_row) {
          // One entry for each rival piece is enough, so the search goes on with the next piece.
          out.push_back(m);
          break;
        }
    }
  return out;
}
}  // namespace

std::string san_body(int16_t side, const PlyRequest& r) {
  if (r.from_col == r.to_col && r.from_row == r.to_row) {
    int16_t col = 0, row = 0;
    // The square written is where the king stands, whatever square r names, because readers know a
    // pass by the king's square.
    if (!find_king(side, col, row)) throw KiboError("a pass of a side without a king cannot be written");
    std::string out(1, 'K');
    put_square(out, col, row);
    return out;
  }
  const PieceType t = type_of(cell(r.from_col, r.from_row));
  std::string out(1, LETTERS[t]);
  // Disambiguate among the moves a reader will weigh: the legal ones, or
  // for a move that leaves its own king attacked (a game's losing last
  // move), every pseudo-legal one.
  const std::vector<KiboMove> others = rivals(side, t, r);
  // Without rivals there is nothing to weigh, and the safety test is spared.
  const bool self_safe = others.empty() || move_is_safe(side, KiboMove{r.from_col, r.from_row, r.to_col, r.to_row, 0});
  bool same_file = false, same_rank = false, any = false;
  for (const KiboMove& m : others) {
    // A rival that may not legally move makes no ambiguity, and read_san drops it in the same way.
    if (self_safe && !move_is_safe(side, m)) continue;
    any = true;
    if (m.from_col == r.from_col) same_file = true;
    if (m.from_row == r.from_row) same_rank = true;
  }
  // The file is preferred, then the rank, then both. With chariots on a1 and i1, a1 to e1 is Rae1;
  // with them on a1 and a5, a1 to a3 is R1a3. The full square is needed when one rival shares the
  // file and another, or the same one, the rank.
  if (any) {
    if (!same_file)
      out += static_cast<char>('a' + r.from_col);
    else if (!same_rank)
      out += std::to_string(r.from_row + 1);
    else
      put_square(out, r.from_col, r.from_row);
  }
  if (cell(r.to_col, r.to_row) != 0) out += 'x';
  put_square(out, r.to_col, r.to_row);
  return out;
}

std::string san_suffix(int16_t check, int16_t next) {
  // The search for a legal reply runs only after a check.
  if (!check) return "";
  return has_no_legal_move(next) ? "#" : "+";
}

namespace {
// A square at text[i..]: a file letter and a rank 1..10. Advances i.
bool take_square(const std::string& text, size_t& i, int16_t& col, int16_t& row) {
  // On failure i, col and row stay untouched, so the caller can try another reading from the same
  // place.
  if (i >= text.size() || text[i] < 'a' || text[i] > 'i') return false;
  size_t j = i + 1;
  if (j >= text.size() || !std::isdigit(static_cast<unsigned char>(text[j]))) return false;
  int rank = text[j] - '0';
  ++j;
  // A 0 after the 1 is always taken as part of the rank: "a10" is rank 10, while "a12" gives a1
  // and leaves the 2 unread.
  if (rank == 1 && j < text.size() && text[j] == '0') {
    rank = 10;
    ++j;
  }
  if (rank < 1) return false;
  col = static_cast<int16_t>(text[i] - 'a');
  row = static_cast<int16_t>(rank - 1);
  i = j;
  return true;
}
}  // namespace

// r is written only when the answer is ""; with an error it keeps its old value.
std::string read_san(int16_t side, const std::string& raw, PlyRequest& r) {
  if (is_pass_word(raw)) {
    int16_t col = 0, row = 0;
    // Without a king any square does, since equal from and to squares are what makes it a pass.
    if (!find_king(side, col, row)) col = row = 0;
    r = PlyRequest{col, row, col, row};
    return "";
  }
  std::string text = raw;
  // Goes on until no mark is left, so "Ra2+!?" becomes "Ra2".
  while (!text.empty() && (text.back() == '+' || text.back() == '#' || text.back() == '!' || text.back() == '?'))
    text.pop_back();
  size_t i = 0;
  PieceType t = ZOL;
  if (!text.empty() && std::isupper(static_cast<unsigned char>(text[0]))) {
    t = type_of_letter(text[0]);
    if (t == 0) return "not a move";
    i = 1;
  }
  // Everything but the target: an optional from file, rank or square and x.
  int16_t from_col = -1, from_row = -1, to_col = -1, to_row = -1;
  {
    size_t j = i;
    int16_t c1, r1;
    // The first square may be the from square or already the target, which only the rest of the
    // text can tell. "Hb10c8" reads b10, then c8 up to the end; in "Ra2" nothing follows a2, so it
    // is the target. "Rae1" fails here, as no rank follows the first a, and goes to the branch
    // below.
    if (take_square(text, j, c1, r1)) {
      size_t k = j;
      if (k < text.size() && (text[k] == 'x' || text[k] == '-')) ++k;
      int16_t c2, r2;
      size_t m = k;
      if (take_square(text, m, c2, r2) && m == text.size()) {
        from_col = c1, from_row = r1, to_col = c2, to_row = r2;
      } else if (j == text.size()) {
        to_col = c1, to_row = r1;
      } else {
        return "not a move";
      }
    } else {
      // A file or a rank, then maybe x, then the target.
      if (j < text.size() && text[j] >= 'a' && text[j] <= 'i') {
        from_col = static_cast<int16_t>(text[j] - 'a');
        ++j;
      } else if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
        int rank = text[j] - '0';
        ++j;
        if (rank == 1 && j < text.size() && text[j] == '0') rank = 10, ++j;
        if (rank < 1) return "not a move";
        from_row = static_cast<int16_t>(rank - 1);
      }
      if (j < text.size() && text[j] == 'x') ++j;
      if (!take_square(text, j, to_col, to_row) || j != text.size()) return "not a move";
    }
  }
  // A pass: the king to its own square.
  if (t == KING) {
    int16_t col = 0, row = 0;
    // A from file or rank, if given, must fit the king's square too; otherwise the text is looked
    // up as an ordinary move.
    if (find_king(side, col, row) && col == to_col && row == to_row &&
        (from_col < 0 || from_col == col) && (from_row < 0 || from_row == row)) {
      r = PlyRequest{col, row, col, row};
      return "";
    }
  }
  std::vector<KiboMove> matches;
  const PieceCode code = static_cast<PieceCode>(side + t);
  for (int16_t c = 0; c < BOARD_COLS; ++c)
    for (int16_t rr = 0; rr < BOARD_ROWS; ++rr) {
      // A from part of -1 was not given and rules out nothing.
      if (cell(c, rr) != code || (from_col >= 0 && c != from_col) || (from_row >= 0 && rr != from_row)) continue;
      for (const KiboMove& m : piece_moves(side, c, rr))
        if (m.to_col == to_col && m.to_row == to_row) {
          matches.push_back(m);
          break;
        }
    }
  if (matches.empty()) return "not a legal move";
  // Safety is weighed only to choose between several pieces. A single match is accepted even if it
  // leaves its own king attacked, so a game's losing last move can be read.
  if (matches.size() > 1) {
    std::vector<KiboMove> safe;
    for (const KiboMove& m : matches)
      if (move_is_safe(side, m)) safe.push_back(m);
    // If none of several is safe the text stays ambiguous; san_body names the from file, rank or
    // square in such a case.
    if (safe.size() != 1) return "ambiguous: more than one piece can make it";
    matches = safe;
  }
  r = PlyRequest{matches[0].from_col, matches[0].from_row, matches[0].to_col, matches[0].to_row};
  return "";
}
