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

// The direction of the attacker's soldiers for the check test of the other
// side: from the attacker's king row, or opposite to the attacked king when
// the attacker has none.
int16_t attacker_direction(int16_t attacker_king_row, int16_t king_row) {
  if (attacker_king_row < 0) return static_cast<int16_t>(king_row >= 5 ? 1 : -1);
  return static_cast<int16_t>(attacker_king_row >= 5 ? -1 : 1);
}

// The targets of side, whose direction is set already, through the show-path
// hook.
int16_t generate_targets(int16_t side, Move* moves) {
  void (*saved_hook)(int16_t, int16_t) = show_path_square;
  const int16_t saved_mode = gen_mode;
  Move* saved_listing = listing;
  const int16_t saved_listed = listed;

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

// The check test of one node for the side that moves there, with the kings
// located once: a move that moves or takes no king leaves them where they
// are, and one that changes no cell the attack test read leaves its answer.
struct NodeCheck {
  int16_t side;
  int16_t attacker;
  bool has_king;               // side's king stands on a palace point
  int16_t king_col, king_row;  // side's king
  int16_t attacker_dir;        // the attacker's soldiers' direction
  int16_t in_check;            // side_in_check(side) before any move
  CellsRead read;              // the cells that test read
};

// After prepare_side(side): the own king is side's, the enemy king the
// attacker's.
NodeCheck note_node(int16_t side) {
  NodeCheck k{};
  k.side = side;
  k.attacker = static_cast<int16_t>(8 - side);
  k.has_king = own_king_row >= 0;
  k.king_col = own_king_col;
  k.king_row = own_king_row;
  k.attacker_dir = attacker_direction(enemy_king_row, own_king_row);
  if (!k.has_king) return k;
  from_col = k.king_col;
  from_row = k.king_row;
  forward_dir = k.attacker_dir;
  k.in_check = square_attacked_noting(k.attacker, k.read);
  return k;
}

bool is_king(PieceCode code) { return code == KING || code == HAN + KING; }

// side_in_check(k.side) after the move m, made on live_board, that moved the
// code `moved` and took `captured`.
int16_t in_check_after(const NodeCheck& k, const Move& m, PieceCode moved, PieceCode captured) {
  if (is_king(moved) || is_king(captured)) return side_in_check(k.side);
  if (!k.has_king) return 0;
  if (!cell_was_read(k.read, m.from_col, m.from_row) && !cell_was_read(k.read, m.to_col, m.to_row))
    return k.in_check;
  from_col = k.king_col;
  from_row = k.king_row;
  forward_dir = k.attacker_dir;
  return square_attacked(k.attacker);
}

// Marks of the targets already kept for the current from square.
uint32_t target_seen[BOARD_CELLS];
uint32_t seen_mark = 0;

void next_from_square() {
  if (++seen_mark == 0) {
    for (uint32_t& s : target_seen) s = 0;
    seen_mark = 1;
  }
}
}  // namespace

void prepare_turn(int16_t side) {
  forget_kings();
  locate_kings(static_cast<int16_t>(8 - side));
}

void prepare_side(int16_t side) {
  // As the game's turn finds them: the other side's king located last, so a
  // side whose king is on no palace point keeps the other king's row and
  // its soldiers go the way the other side's go (towards row 9 with no king
  // on a palace point at all). The king squares then tell only what this
  // location found: -1 for a king it did not find.
  prepare_turn(side);
  locate_kings(side);
  const int16_t dir = forward_dir;
  forget_kings();
  locate_kings(side);
  forward_dir = dir;
}

int16_t side_in_check(int16_t side) {
  const int16_t attacker = static_cast<int16_t>(8 - side);
  forget_kings();
  locate_kings(attacker);  // from square := the king of side
  if (enemy_king_row < 0) return 0;
  forward_dir = attacker_direction(own_king_row, enemy_king_row);
  return square_attacked(attacker);
}

int16_t list_targets(int16_t side, Move* moves) {
  prepare_side(side);
  return generate_targets(side, moves);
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
  prepare_side(side);
  const int16_t total = generate_targets(side, all);
  // The generators leave the king squares as prepare_side found them.
  NodeCheck node{};
  if (legal_only) node = note_node(side);
  int16_t kept = 0;
  for (int16_t i = 0; i < total; ++i) {
    const Move& m = all[i];
    if (i == 0 || m.from_col != all[i - 1].from_col || m.from_row != all[i - 1].from_row) next_from_square();
    uint32_t& seen = target_seen[cell_index(m.to_col, m.to_row)];
    if (seen == seen_mark) continue;  // the same target twice from one square
    seen = seen_mark;
    if (legal_only) {
      const PieceCode moved = cell(m.from_col, m.from_row);
      const PieceCode captured = do_move(m);
      const bool safe = in_check_after(node, m, moved, captured) == 0;
      undo_move(m, captured);
      if (!safe) continue;
    }
    moves[kept++] = m;
  }
  // The pass, written as the mover's king square twice, when the king is
  // not attacked.
  if (legal_only && node.has_king && node.in_check == 0 && kept < MAX_LISTED_MOVES)
    moves[kept++] = Move{node.king_col, node.king_row, node.king_col, node.king_row};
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
