/*
 * Finds the squares the piece on the shared from square can reach and hands them one at a time to
 * the action picked by gen_mode. A generator works from local copies of the from square, sets the
 * to square, and lets can_land filter out pieces of the same side before the action runs. The
 * action may change the board, the from square or gen_mode, as the search does when it generates
 * replies inside a candidate, but it has to put them back, because generation goes on reading
 * them. Soldier moves also need forward_dir set beforehand.
 */
#include "engine/movegen.h"

#include "core/board.h"
#include "engine/search.h"

void (*erase_path_square)(int16_t col, int16_t row) = nullptr;
void (*show_path_square)(int16_t col, int16_t row) = nullptr;

namespace {
bool occupied(int16_t col, int16_t row) { return cell(col, row) != 0; }
bool holds_cannon(int16_t col, int16_t row) { return type_of(cell(col, row)) == PO && cell(col, row) != 0; }

// Sets the to square and offers it when the piece may land there.
void try_target(int16_t col, int16_t row) {
  to_col = col;
  to_row = row;
  if (can_land()) on_move_generated();
}

int16_t abs16(int16_t v) { return static_cast<int16_t>(v < 0 ? -v : v); }
}  // namespace

int16_t can_land() {
  const PieceCode target = cell(to_col, to_row);
  if (target == 0) return 1;
  // Taking 8 off makes CHO codes negative and HAN codes positive, so opposite sides give a
  // negative product: 4 and 12 give -4 * 4 = -16. Two pieces of one side give a positive product
  // and code 8 gives 0; both are refused.
  const int16_t product = static_cast<int16_t>((target - 8) * (cell(from_col, from_row) - 8));
  return product < 0 ? 1 : 0;
}

int16_t target_occupied() { return cell(to_col, to_row) != 0 ? 1 : 0; }

void on_move_generated() {
  switch (gen_mode) {
    case GEN_SEARCH:
      examine_candidate();
      break;
    case GEN_REPLY: {
      const PieceCode target = cell(to_col, to_row);
      // A reply counts only when it takes a piece of search_side; moves to empty squares are
      // dropped.
      const bool own = search_side == CHO ? (target > 0 && target < 8) : target > 8;
      if (own) examine_reply();
      break;
    }
    case GEN_VALIDATE:
      // This only raises the flag, so it has to be 0 before generation starts.
      if (to_col == cursor_col && to_row == cursor_row) target_found = 1;
      break;
    case GEN_ERASE_PATH:
      if (erase_path_square) erase_path_square(to_col, to_row);
      break;
    case GEN_SHOW_PATH:
      if (show_path_square) show_path_square(to_col, to_row);
      break;
    default:
      break;
  }
}

void gen_chariot_moves() {
  const int16_t c = from_col, r = from_row;
  for (int16_t x = static_cast<int16_t>(c + 1); x <= 8; ++x) {
    // Offered before the test for a blocker, so the first piece met can be taken but not passed.
    try_target(x, r);
    if (occupied(x, r)) break;
  }
  for (int16_t x = static_cast<int16_t>(c - 1); x >= 0; --x) {
    try_target(x, r);
    if (occupied(x, r)) break;
  }
  for (int16_t y = static_cast<int16_t>(r + 1); y <= 9; ++y) {
    try_target(c, y);
    if (occupied(c, y)) break;
  }
  for (int16_t y = static_cast<int16_t>(r - 1); y >= 0; --y) {
    try_target(c, y);
    if (occupied(c, y)) break;
  }

  const int16_t dc = static_cast<int16_t>(4 - c);
  int16_t dr = static_cast<int16_t>(8 - r);
  // Folds both palaces into one offset to the centre row: row 2 gives 6 - 7 = -1, and row 9 gives
  // 8 - 9 = -1 directly. Rows 3 to 6 give offsets from 5 down to 2 and drop out below.
  if (dr > 5) dr = static_cast<int16_t>(dr - 7);
  if (abs16(dc) >= 2 || abs16(dr) >= 2) return;
  if (c == 4 && dr == 0) {
    try_target(static_cast<int16_t>(c + 1), static_cast<int16_t>(r + 1));
    try_target(static_cast<int16_t>(c + 1), static_cast<int16_t>(r - 1));
    try_target(static_cast<int16_t>(c - 1), static_cast<int16_t>(r - 1));
    try_target(static_cast<int16_t>(c - 1), static_cast<int16_t>(r + 1));
    return;
  }
  // The middle points of the palace sides lie on no diagonal.
  if (dc == 0 || dr == 0) return;
  const int16_t centre_col = static_cast<int16_t>(c + dc), centre_row = static_cast<int16_t>(r + dr);
  try_target(centre_col, centre_row);
  if (occupied(centre_col, centre_row)) return;
  try_target(static_cast<int16_t>(c + 2 * dc), static_cast<int16_t>(r + 2 * dr));
}

namespace {
// One cannon ray from (c, r) in steps of (dx, dy).
void cannon_ray(int16_t c, int16_t r, int16_t dx, int16_t dy) {
  int16_t x = static_cast<int16_t>(c + dx), y = static_cast<int16_t>(r + dy);
  while (on_board(x, y) && !occupied(x, y)) {
    x = static_cast<int16_t>(x + dx);
    y = static_cast<int16_t>(y + dy);
  }
  if (!on_board(x, y)) return;   // no screen in this direction
  if (holds_cannon(x, y)) return;  // a cannon is never a screen
  // Starts beyond the screen, so the screen itself is not a target.
  x = static_cast<int16_t>(x + dx);
  y = static_cast<int16_t>(y + dy);
  while (on_board(x, y)) {
    // A cannon can't capture a cannon either, and it blocks what lies behind it.
    if (holds_cannon(x, y)) return;
    try_target(x, y);
    if (occupied(x, y)) return;
    x = static_cast<int16_t>(x + dx);
    y = static_cast<int16_t>(y + dy);
  }
}
}  // namespace

void gen_cannon_moves() {
  const int16_t c = from_col, r = from_row;
  cannon_ray(c, r, 1, 0);
  cannon_ray(c, r, -1, 0);
  cannon_ray(c, r, 0, 1);
  cannon_ray(c, r, 0, -1);

  const int16_t dc = static_cast<int16_t>(4 - c);
  // Offset to the centre of the palace in this half of the board; only palace corners have both
  // offsets at 1 or -1.
  const int16_t dr = static_cast<int16_t>(r > 5 ? 8 - r : 1 - r);
  if (abs16(dc) != 1 || abs16(dr) != 1) return;
  const int16_t centre_col = static_cast<int16_t>(c + dc), centre_row = static_cast<int16_t>(r + dr);
  // The centre has to hold the screen for a diagonal jump, and a cannon there won't do.
  if (!occupied(centre_col, centre_row) || holds_cannon(centre_col, centre_row)) return;
  const int16_t corner_col = static_cast<int16_t>(c + 2 * dc), corner_row = static_cast<int16_t>(r + 2 * dr);
  if (holds_cannon(corner_col, corner_row)) return;
  try_target(corner_col, corner_row);
}

void gen_horse_moves() {
  const int16_t c = from_col, r = from_row;
  // A piece on the adjacent point blocks both targets behind it. The row limit keeps r - 2 on the
  // board.
  if (r > 1 && !occupied(c, static_cast<int16_t>(r - 1))) {
    if (c > 0) try_target(static_cast<int16_t>(c - 1), static_cast<int16_t>(r - 2));
    if (c < 8) try_target(static_cast<int16_t>(c + 1), static_cast<int16_t>(r - 2));
  }
  if (r < 8 && !occupied(c, static_cast<int16_t>(r + 1))) {
    if (c > 0) try_target(static_cast<int16_t>(c - 1), static_cast<int16_t>(r + 2));
    if (c < 8) try_target(static_cast<int16_t>(c + 1), static_cast<int16_t>(r + 2));
  }
  if (c > 1 && !occupied(static_cast<int16_t>(c - 1), r)) {
    if (r > 0) try_target(static_cast<int16_t>(c - 2), static_cast<int16_t>(r - 1));
    if (r < 9) try_target(static_cast<int16_t>(c - 2), static_cast<int16_t>(r + 1));
  }
  if (c < 7 && !occupied(static_cast<int16_t>(c + 1), r)) {
    if (r > 0) try_target(static_cast<int16_t>(c + 2), static_cast<int16_t>(r - 1));
    if (r < 9) try_target(static_cast<int16_t>(c + 2), static_cast<int16_t>(r + 1));
  }
}

void gen_elephant_moves() {
  const int16_t c = from_col, r = from_row;
  auto sq = [](int v) { return static_cast<int16_t>(v); };
  if (r > 2 && !occupied(c, sq(r - 1))) {
    // The elephant goes one point straight, then two diagonally, and both points on the way have
    // to be empty. From (4, 3) the way to (2, 0) passes (4, 2) and (3, 1).
    if (c > 1 && !occupied(sq(c - 1), sq(r - 2))) try_target(sq(c - 2), sq(r - 3));
    if (c < 7 && !occupied(sq(c + 1), sq(r - 2))) try_target(sq(c + 2), sq(r - 3));
  }
  if (r < 7 && !occupied(c, sq(r + 1))) {
    if (c > 1 && !occupied(sq(c - 1), sq(r + 2))) try_target(sq(c - 2), sq(r + 3));
    if (c < 7 && !occupied(sq(c + 1), sq(r + 2))) try_target(sq(c + 2), sq(r + 3));
  }
  if (c > 2 && !occupied(sq(c - 1), r)) {
    if (r > 1 && !occupied(sq(c - 2), sq(r - 1))) try_target(sq(c - 3), sq(r - 2));
    if (r < 8 && !occupied(sq(c - 2), sq(r + 1))) try_target(sq(c - 3), sq(r + 2));
  }
  if (c < 6 && !occupied(sq(c + 1), r)) {
    if (r > 1 && !occupied(sq(c + 2), sq(r - 1))) try_target(sq(c + 3), sq(r - 2));
    if (r < 8 && !occupied(sq(c + 2), sq(r + 1))) try_target(sq(c + 3), sq(r + 2));
  }
}

void gen_palace_moves() {
  const int16_t c = from_col, r = from_row;
  auto sq = [](int v) { return static_cast<int16_t>(v); };
  if (c == 4 && (r == 1 || r == 8)) {
    try_target(5, sq(r + 1));
    try_target(5, sq(r - 1));
    try_target(3, sq(r + 1));
    try_target(3, sq(r - 1));
  } else if (r < 3) {
    // From (3, 1) the sideways step below offers this centre point again, so a list built from
    // these calls can hold duplicates.
    try_target(4, 1);
  } else if (r > 6) {
    try_target(4, 8);
  }
  // These limits keep a piece inside the palace only if it already stands there.
  if (c > 3) try_target(sq(c - 1), r);
  if (c < 5) try_target(sq(c + 1), r);
  if (r < 3) {
    if (r > 0) try_target(c, sq(r - 1));
    if (r < 2) try_target(c, sq(r + 1));
  } else {
    if (r > 7) try_target(c, sq(r - 1));
    if (r < 9) try_target(c, sq(r + 1));
  }
}

void gen_soldier_moves() {
  const int16_t c = from_col, r = from_row;
  auto sq = [](int v) { return static_cast<int16_t>(v); };
  if (c > 0) try_target(sq(c - 1), r);
  if (c < 8) try_target(sq(c + 1), r);
  if (forward_dir == 1) {
    if (c == 4 && r == 8) {
      try_target(5, 9);
      try_target(3, 9);
    }
    // From columns 3 and 5 this is the palace diagonal; from column 4 it is the same point as the
    // straight step below, offered twice.
    if (r == 7 && c >= 3 && c <= 5) try_target(4, 8);
    if (r < 9) try_target(c, sq(r + 1));
  } else if (forward_dir == -1) {
    if (c == 4 && r == 1) {
      try_target(5, 0);
      try_target(3, 0);
    }
    if (r == 2 && c >= 3 && c <= 5) try_target(4, 1);
    if (r > 0) try_target(c, sq(r - 1));
  }
}

void gen_piece_moves() {
  const PieceCode code = cell(from_col, from_row);
  if (code == 0 || code == 8) return;
  switch (type_of(code)) {
    case ZOL:
      gen_soldier_moves();
      break;
    case SA:
    case KING:
      gen_palace_moves();
      break;
    case SANG:
      gen_elephant_moves();
      break;
    case MA:
      gen_horse_moves();
      break;
    case PO:
      gen_cannon_moves();
      break;
    case CHAR:
      gen_chariot_moves();
      break;
    default:
      break;
  }
}

void gen_side_moves(int16_t side) {
  for (int16_t col = 0; col < 9; ++col) {
    for (int16_t row = 0; row < 10; ++row) {
      from_col = col;
      from_row = row;
      const PieceCode code = cell(col, row);
      const bool own = side == CHO ? (code > 0 && code < 8) : code > 8;
      if (own) gen_piece_moves();
    }
  }
}
