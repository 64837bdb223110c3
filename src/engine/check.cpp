/*
 * Decides whether a side attacks a square by looking outwards from the target instead of
 * generating moves. locate_kings puts the target and advance direction into the shared move state;
 * a caller testing another square sets from_col, from_row and forward_dir itself. Both public
 * tests run the same attack_test and differ only in the reader, which may also note the cells it
 * reads. The to square is overwritten on the way, so a caller that needs it must save it first.
 */
#include "engine/check.h"

#include "core/board.h"

void locate_kings(int16_t side) {
  static constexpr int16_t PALACE_ROWS[6] = {0, 1, 2, 7, 8, 9};
  const PieceCode own_king = static_cast<PieceCode>(side + 7);
  // 15 for CHO, 7 for HAN.
  const PieceCode other_king = static_cast<PieceCode>(15 - side);
  for (int16_t col = 3; col <= 5; ++col) {
    for (int16_t row : PALACE_ROWS) {
      const PieceCode code = cell(col, row);
      if (code == own_king) {
        own_king_col = col;
        own_king_row = row;
      }
      if (code == other_king) {
        enemy_king_col = col;
        enemy_king_row = row;
      }
    }
  }
  forward_dir = static_cast<int16_t>(own_king_row >= 5 ? -1 : 1);
  from_col = enemy_king_col;
  from_row = enemy_king_row;
}

namespace {
// The board as the attack test reads it: the code on (col, row), or -1 for
// a square off the board (never equal to a piece code, never empty).
struct PlainReader {
  PieceCode operator()(int col, int row) const {
    if (col < 0 || col > 8 || row < 0 || row > 9) return -1;
    return cell(static_cast<int16_t>(col), static_cast<int16_t>(row));
  }
};

// The same reads, each noted.
struct NotingReader {
  CellsRead* read;
  PieceCode operator()(int col, int row) const {
    if (col < 0 || col > 8 || row < 0 || row > 9) return -1;
    const int i = col * 10 + row;
    // Cell 64, square (6, 4), is bit 0 of high. Off-board reads return earlier, as they depend on
    // no cell.
    if (i < 64)
      read->low |= uint64_t{1} << i;
    else
      read->high |= uint64_t{1} << (i - 64);
    return cell(static_cast<int16_t>(col), static_cast<int16_t>(row));
  }
};

bool is_cannon(PieceCode code) { return code == PO || code == HAN + PO; }

// The line walk leaves the squares it stopped on in the to square, as
// scratch; squares off the board are not written.
void note_scratch(int x, int y) {
  if (x < 0 || x > 8 || y < 0 || y > 9) return;
  to_col = static_cast<int16_t>(x);
  to_row = static_cast<int16_t>(y);
}

int iabs(int v) { return v < 0 ? -v : v; }

template <class Reader>
int16_t attack_test(int16_t side, const Reader& at) {
  const int c = from_col, r = from_row, f = forward_dir;
  const PieceCode soldier = static_cast<PieceCode>(side + ZOL);
  const PieceCode guard = static_cast<PieceCode>(side + SA);
  const PieceCode elephant = static_cast<PieceCode>(side + SANG);
  const PieceCode horse = static_cast<PieceCode>(side + MA);
  const PieceCode cannon = static_cast<PieceCode>(side + PO);
  const PieceCode chariot = static_cast<PieceCode>(side + CHAR);
  const PieceCode king = static_cast<PieceCode>(side + KING);
  // Needed because a cannon may not capture a cannon; an empty target counts as capturable.
  const PieceCode on_target = at(c, r);

  // 1. Soldiers beside T and behind it in their direction of advance.
  if (at(c - 1, r) == soldier || at(c + 1, r) == soldier || at(c, r - f) == soldier) return 1;

  // 2. Horses and elephants along the reverse of their paths.
  static constexpr int QUADRANTS[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  // The diagonal neighbour is the last point crossed by both pieces. For T = (4, 1) and {1, 1}
  // that is (5, 2): a horse comes from (5, 3) or (6, 2), an elephant from (7, 3) or (6, 4), which
  // also needs (6, 3) empty.
  for (const auto& q : QUADRANTS) {
    const int dx = q[0], dy = q[1];
    if (at(c + dx, r + dy) != 0) continue;
    if (at(c + dx, r + 2 * dy) == horse || at(c + 2 * dx, r + dy) == horse) return 1;
    if (at(c + 2 * dx, r + 2 * dy) != 0) continue;
    if (at(c + 3 * dx, r + 2 * dy) == elephant || at(c + 2 * dx, r + 3 * dy) == elephant) return 1;
  }

  // 3. Chariots and cannons along the lines.
  static constexpr int RAYS[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  // Each walk ends at a piece or at the edge, where the reader's -1 is not empty.
  for (const auto& ray : RAYS) {
    const int dx = ray[0], dy = ray[1];
    int x = c + dx, y = r + dy;
    // The to square is the walking position, as scratch.
    while (at(x, y) == 0) {
      x += dx;
      y += dy;
    }
    note_scratch(x, y);
    const PieceCode first = at(x, y);
    if (first < 0) continue;
    if (first == chariot) return 1;
    // A cannon of either side cannot serve as the screen another cannon jumps.
    if (is_cannon(first)) continue;
    if (is_cannon(on_target)) continue;
    // The first piece is now the screen; the next piece beyond it must be the cannon. With T = (4,
    // 1) and a screen on (4, 4), a cannon on (4, 7) attacks.
    x += dx;
    y += dy;
    while (at(x, y) == 0) {
      x += dx;
      y += dy;
    }
    note_scratch(x, y);
    if (at(x, y) == cannon) return 1;
  }

  // 4. Palace diagonals.
  const int centre_row = r > 5 ? 8 : 1;
  const int dc = 4 - c, dr = centre_row - r;
  // Beyond one step from the centre T is outside the palace, so step 5 cannot apply either.
  if (iabs(dc) >= 2 || iabs(dr) >= 2) return 0;
  // T is a corner, and its only diagonal runs through the centre to the opposite corner.
  if (dc != 0 && dr != 0) {
    const PieceCode p = at(4, centre_row);
    const PieceCode opposite = at(4 + dc, centre_row + dr);
    if (p == chariot) return 1;
    // A soldier on the centre moves by -dr to reach T, so dr == f would be a step backwards.
    if (p == soldier && dr != f) return 1;
    if (p == 0) {
      if (opposite == chariot) return 1;
    } else if (!is_cannon(p)) {
      // The piece on the centre is the screen here, so the cannon rules of step 3 apply again.
      if (opposite == cannon && !is_cannon(on_target)) return 1;
    }
  } else if (dc == 0 && dr == 0) {
    // T is the centre: soldiers reach it from the two corners behind it, chariots from all four. A
    // cannon has no room for a screen.
    if (at(c + 1, r - f) == soldier || at(c - 1, r - f) == soldier) return 1;
    if (at(c + 1, r + 1) == chariot || at(c + 1, r - 1) == chariot || at(c - 1, r + 1) == chariot ||
        at(c - 1, r - 1) == chariot)
      return 1;
  }

  // 5. King and guard on the neighbouring palace points.
  for (int i = 3; i <= 5; ++i) {
    // Scans only T's own palace, since king and guard do not act from outside it.
    for (int j = centre_row - 1; j <= centre_row + 1; ++j) {
      if (iabs(i - c) > 1 || iabs(j - r) > 1 || (i == c && j == r)) continue;
      const PieceCode code = at(i, j);
      if (code != king && code != guard) continue;
      const bool orthogonal = i == c || j == r;
      if (orthogonal) return 1;
      // Diagonal lines all meet the centre, so (3, 1) and (4, 2) touch but are not joined.
      if ((c == 4 && r == centre_row) || (i == 4 && j == centre_row)) return 1;
    }
  }
  return 0;
}
}  // namespace

int16_t square_attacked(int16_t side) { return attack_test(side, PlainReader{}); }

int16_t square_attacked_noting(int16_t side, CellsRead& read) {
  // Cleared first, so the set describes this test alone; an early answer leaves later cells
  // unnoted.
  read = CellsRead{0, 0};
  return attack_test(side, NotingReader{&read});
}

bool find_king(int16_t side, int16_t& col, int16_t& row) {
  const PieceCode king = static_cast<PieceCode>(side + KING);
  for (int16_t c = 0; c < BOARD_COLS; ++c)
    for (int16_t r = 0; r < BOARD_ROWS; ++r)
      if (cell(c, r) == king) {
        col = c;
        row = r;
        return true;
      }
  // col and row keep their old values here.
  return false;
}
