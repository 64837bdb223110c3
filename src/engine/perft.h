// Move listing and perft counts for engineers' tools, tests and benchmarks:
// the generator's targets in try order, the distinct legal moves (pass
// included), and the number of move sequences of a given length. These
// overwrite the shared move state and use the show-path hook while they run
// (the hook is restored afterwards).
#pragma once
#include <cstdint>

#include "core/board.h"

struct Move {
  int16_t from_col, from_row, to_col, to_row;
};

// The longest list one side can produce, duplicates included: no piece
// offers more than 32 targets (a chariot on the palace centre of an empty
// board offers 20) and a side has fewer than 90 pieces.
constexpr int16_t MAX_LISTED_MOVES = 90 * 32;

// The king squares as the game's turn of side finds them before it locates
// its own king: the commit of the other side's move located that side's
// king last (-1 for a king on no palace point).
void prepare_turn(int16_t side);
// Sets forward_dir (and the king squares) for generating side's moves by the
// game's rule: from its king's row, or, when its king is on no palace point,
// from the king the game located before (the other side's, so its soldiers
// go the way the other side's do; towards row 9 when neither king is on a
// palace point). The king squares are those this location found, -1 for a
// king it did not find.
void prepare_side(int16_t side);

// 1 when the king of side stands on a palace point of live_board and is
// attacked by the other side.
int16_t side_in_check(int16_t side);

// Every target of side in generator order, duplicates included. Returns the
// count written to moves (at most MAX_LISTED_MOVES).
int16_t list_targets(int16_t side, Move* moves);

// The distinct pseudo-legal moves of side; with legal_only, only those after
// which its king is not attacked, followed by the pass (the king square
// twice) when the king is not attacked now.
int16_t list_moves(int16_t side, Move* moves, bool legal_only);

// Applies a move on live_board (nothing for a pass, from equal to to) and
// returns the captured code; undo_move puts the board back.
PieceCode do_move(const Move& move);
void undo_move(const Move& move, PieceCode captured);

// The deepest count the engine tool takes: depth 6 from the factory
// position is 1.25 billion sequences, about a minute; each step deeper costs
// some forty times as much.
constexpr int16_t MAX_PERFT_DEPTH = 6;

// Number of move sequences of length depth from live_board with side to
// move: legal moves and passes (legal), or distinct pseudo-legal moves with
// no pass (pseudo).
int64_t perft_legal(int16_t side, int16_t depth);
int64_t perft_pseudo(int16_t side, int16_t depth);
