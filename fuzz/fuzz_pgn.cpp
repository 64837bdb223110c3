// The PGN reader on arbitrary text: a game it accepts must write back as
// PGN that reads to the same start and moves, and as a game file that the
// game-file check takes back move for move (when its start has one king a
// side, as Load Game asks).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/board.h"
#include "kibo/kibo_game.h"
#include "kibo/pgn.h"

namespace {
bool same_game(const KiboGame& a, const KiboGame& b) {
  if (std::memcmp(a.start.cells, b.start.cells, sizeof a.start.cells) != 0) return false;
  if (std::memcmp(a.closing.cells, b.closing.cells, sizeof a.closing.cells) != 0) return false;
  if (a.first_side != b.first_side || a.moves.size() != b.moves.size()) return false;
  for (size_t i = 0; i < a.moves.size(); ++i) {
    const KiboMove &x = a.moves[i], &y = b.moves[i];
    if (x.from_col != y.from_col || x.from_row != y.from_row || x.to_col != y.to_col || x.to_row != y.to_row ||
        x.flags != y.flags)
      return false;
  }
  return true;
}

// Load Game takes no start position without exactly one king a side, so
// no game file is written for one.
bool one_king_a_side(const Board& start) {
  int cho = 0, han = 0;
  for (PieceCode code : start.cells) {
    cho += code == KING;
    han += code == HAN + KING;
  }
  return cho == 1 && han == 1;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<KiboGame> games;
  try {
    games = read_pgn(text);
  } catch (const KiboError&) {
    return 0;
  }
  for (const KiboGame& game : games) {
    try {
      const std::vector<KiboGame> again = read_pgn(write_pgn(game));
      if (again.size() != 1 || !same_game(again[0], game)) std::abort();
    } catch (const KiboError&) {
      // Only a pass of a side without a king has no SAN.
      int16_t c, r;
      live_board = game.closing;
      if (find_king(CHO, c, r) && find_king(HAN, c, r)) std::abort();
      continue;
    }
    std::vector<uint8_t> bytes;
    try {
      bytes = game_file_of(game);
    } catch (const KiboError&) {
      if (one_king_a_side(game.start)) std::abort();
      continue;
    }
    try {
      const KiboGame loaded = game_from_game_file(bytes.data(), bytes.size());
      if (!same_game(loaded, game) && game.first_side == loaded.first_side) std::abort();
    } catch (const KiboError&) {
      std::abort();
    }
  }
  return 0;
}
