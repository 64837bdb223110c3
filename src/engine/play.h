// One move of a side played on live_board and judged by the game's rules:
// whether the game takes it at all, and what it does when played (the
// capture, the check mark, a king left attacked). The record readers, the
// online judge and md-engine's UCI mode all play their moves through here.
// These overwrite the shared move state (king squares, from square,
// forward_dir).
#pragma once
#include <cstdint>

#include "core/board.h"
#include "engine/perft.h"

// True when move is one of moves[0..count), compared by its squares.
bool move_listed(const Move& move, const Move* moves, int16_t count);

// A move the game takes from side on live_board before its commit judges
// it: a pass named by side's king square twice, or one of the generator's
// targets of a piece of side (which may leave side's own king attacked).
bool move_allowed(int16_t side, const Move& move);

// What one ply did on live_board.
struct PlyOutcome {
  PieceCode captured;  // 0 for a pass
  int16_t check;       // 1 when the mover attacks the other king afterwards
  bool mover_lost;     // the mover's own king is attacked afterwards
};

// Where the mover's soldiers are taken to go for the check test when its
// king stands on no palace point: towards row 9, or the way the game's turn
// finds for it (prepare_side: the other king's way).
enum class KinglessWay : int8_t { TOWARDS_ROW_9, AS_TURN };

// Plays move (a pass when from equals to: nothing moves) of side on
// live_board and judges it as the game's commit does: the other king
// attacked by the mover, then the mover's king attacked by the other side,
// the soldiers' direction taken from the mover's king's palace. A king on
// no palace point is found by neither test.
PlyOutcome play_ply(int16_t side, const Move& move, KinglessWay way = KinglessWay::TOWARDS_ROW_9);
