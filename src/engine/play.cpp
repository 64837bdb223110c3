/*
 * Screens a move against the generator's pseudo-legal list, or plays it and judges the resulting
 * board. play_ply doesn't consult move_allowed, and it leaves the move on live_board.
 */
#include "engine/play.h"

#include <memory>

#include "engine/check.h"

bool move_listed(const Move& m, const Move* moves, int16_t count) {
  for (int16_t i = 0; i < count; ++i) {
    const Move& l = moves[i];
    if (l.from_col == m.from_col && l.from_row == m.from_row && l.to_col == m.to_col && l.to_row == m.to_row)
      return true;
  }
  return false;
}

bool move_allowed(int16_t side, const Move& m) {
  // A pass is accepted even while that king is attacked.
  if (m.from_col == m.to_col && m.from_row == m.to_row) return cell(m.from_col, m.from_row) == side + KING;
  static std::unique_ptr<Move[]> listed(new Move[MAX_LISTED_MOVES]);
  return move_listed(m, listed.get(), list_moves(side, listed.get(), false));
}

PlyOutcome play_ply(int16_t side, const Move& m, KinglessWay way) {
  PlyOutcome out{do_move(m), 0, false};
  if (way == KinglessWay::AS_TURN) {
    prepare_side(side);
  } else {
    // locate_kings leaves a missing king's coordinates alone, so without this reset a captured
    // king would keep its old square. Row -1 also yields forward_dir +1, towards row 9.
    own_king_col = own_king_row = enemy_king_col = enemy_king_row = -1;
    locate_kings(side);
  }
  const int16_t own_col = own_king_col, own_row = own_king_row;
  const int16_t mover_dir = forward_dir;
  if (enemy_king_row >= 0) {
    from_col = enemy_king_col;
    from_row = enemy_king_row;
    forward_dir = mover_dir;
    out.check = square_attacked(side) == 1 ? 1 : 0;
  }
  if (own_row >= 0) {
    from_col = own_col;
    from_row = own_row;
    // The other side's soldiers advance against the mover's: mover's king on row 1 gives mover_dir
    // +1, so -1 here.
    forward_dir = static_cast<int16_t>(-mover_dir);
    out.mover_lost = square_attacked(static_cast<int16_t>(HAN - side)) == 1;
  }
  return out;
}
