#include "engine/perft.h"

#include "engine/check.h"
#include "engine/movegen.h"

namespace {
Move* listing = nullptr;
int16_t listed = 0;

void list_target(int16_t col, int16_t row) {
  if (listed < MAX_LISTED_MOVES) listing[listed++] = Move{from_col, from_row, col, row};
}

void forget_kings() {
  own_king_col = own_king_row = enemy_king_col = enemy_king_row = -1;
}
}  // namespace

void prepare_side(int16_t side) {
  forget_kings();
  locate_kings(side);
  if (own_king_row < 0) {
    if (enemy_king_row >= 0)
      forward_dir = static_cast<int16_t>(enemy_king_row >= 5 ? 1 : -1);
    else
      forward_dir = static_cast<int16_t>(side == CHO ? 1 : -1);
  }
}

int16_t side_in_check(int16_t side) {
  const int16_t attacker = static_cast<int16_t>(8 - side);
  forget_kings();
  locate_kings(attacker);  // from square := the king of side
  if (enemy_king_row < 0) return 0;
  if (own_king_row < 0) forward_dir = static_cast<int16_t>(enemy_king_row >= 5 ? 1 : -1);
  return square_attacked(attacker);
}

int16_t list_targets(int16_t side, Move* moves) {
  void (*saved_hook)(int16_t, int16_t) = show_path_square;
  const int16_t saved_mode = gen_mode;
  Move* saved_listing = listing;
  const int16_t saved_listed = listed;

  prepare_side(side);
  listing = moves;
  listed = 0;
  show_path_square = list_target;
  gen_mode = GEN_SHOW_PATH;
  gen_side_moves(side);
  const int16_t count = listed;

  show_path_square = saved_hook;
  gen_mode = saved_mode;
  listing = saved_listing;
  listed = saved_listed;
  return count;
}

PieceCode do_move(const Move& m) {
  if (m.from_col == m.to_col && m.from_row == m.to_row) return 0;
  const PieceCode captured = cell(m.to_col, m.to_row);
  set_cell(m.to_col, m.to_row, cell(m.from_col, m.from_row));
  set_cell(m.from_col, m.from_row, 0);
  return captured;
}

void undo_move(const Move& m, PieceCode captured) {
  if (m.from_col == m.to_col && m.from_row == m.to_row) return;
  set_cell(m.from_col, m.from_row, cell(m.to_col, m.to_row));
  set_cell(m.to_col, m.to_row, captured);
}

int16_t list_moves(int16_t side, Move* moves, bool legal_only) {
  Move all[MAX_LISTED_MOVES];
  const int16_t total = list_targets(side, all);
  int16_t count = 0;
  int16_t piece_start = 0;  // first listed move of the current from square
  for (int16_t i = 0; i < total; ++i) {
    const Move& m = all[i];
    if (i > 0 && (m.from_col != all[i - 1].from_col || m.from_row != all[i - 1].from_row)) piece_start = count;
    bool repeated = false;
    for (int16_t j = piece_start; j < count && !repeated; ++j)
      repeated = moves[j].to_col == m.to_col && moves[j].to_row == m.to_row;
    if (repeated) continue;
    moves[count++] = m;
  }
  if (!legal_only) return count;

  int16_t kept = 0;
  for (int16_t i = 0; i < count; ++i) {
    const Move m = moves[i];
    const PieceCode captured = do_move(m);
    const bool safe = side_in_check(side) == 0;
    undo_move(m, captured);
    if (safe) moves[kept++] = m;
  }
  if (side_in_check(side) == 0 && kept < MAX_LISTED_MOVES) {
    // The pass is written as the mover's king square twice.
    forget_kings();
    locate_kings(side);
    if (own_king_row >= 0) moves[kept++] = Move{own_king_col, own_king_row, own_king_col, own_king_row};
  }
  return kept;
}

namespace {
int64_t perft(int16_t side, int16_t depth, bool legal) {
  if (depth <= 0) return 1;
  Move moves[MAX_LISTED_MOVES];
  const int16_t count = list_moves(side, moves, legal);
  if (depth == 1) return count;
  int64_t nodes = 0;
  const int16_t next = static_cast<int16_t>(8 - side);
  for (int16_t i = 0; i < count; ++i) {
    const PieceCode captured = do_move(moves[i]);
    nodes += perft(next, static_cast<int16_t>(depth - 1), legal);
    undo_move(moves[i], captured);
  }
  return nodes;
}
}  // namespace

int64_t perft_legal(int16_t side, int16_t depth) { return perft(side, depth, true); }
int64_t perft_pseudo(int16_t side, int16_t depth) { return perft(side, depth, false); }
