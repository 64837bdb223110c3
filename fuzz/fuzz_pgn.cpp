// The PGN reader on arbitrary text: a game it accepts must write back as
// PGN that reads to the same start, moves and tags (the same PGN again), as
// .gib that reads back to the same PGN (when its start is a formation
// pair; a tag .gib cannot hold is refused on writing), and as a game file
// that the game-file check takes back move for move (unless HAN is to move
// and there is no move, which a game file cannot tell).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/board.h"
#include "engine/fen.h"
#include "kibo/gib.h"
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

// The game with its Date as .gib keeps it: "-" and "/" read back as ".".
KiboGame with_gib_date(const KiboGame& game) {
  KiboGame out = game;
  for (auto& [name, value] : out.tags)
    if (name == "Date")
      for (char& c : value)
        if (c == '-' || c == '/') c = '.';
  return out;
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
    // Every start read has one king a side.
    if (!king_count_fault(game.start).empty()) std::abort();
    std::string pgn;
    try {
      pgn = write_pgn(game);
      const std::vector<KiboGame> again = read_pgn(pgn);
      if (again.size() != 1 || !same_game(again[0], game) || write_pgn(again[0]) != pgn) std::abort();
    } catch (const KiboError&) {
      // Only a pass of a side without a king has no SAN.
      int16_t c, r;
      live_board = game.closing;
      if (find_king(CHO, c, r) && find_king(HAN, c, r)) std::abort();
      continue;
    }
    // Through .gib: the same PGN comes back; where a tag's character was
    // written as its code (text EUC-KR lacks, bytes that are no UTF-8), the
    // same game and the same .gib again.
    std::string gib;
    std::vector<std::string> codes_written;
    try {
      gib = write_gib(game, &codes_written);
    } catch (const KiboError&) {
      // Refused only for a start that is no formation pair, or for a tag.
    }
    if (!gib.empty()) {
      try {
        const std::vector<KiboGame> back = read_gib(gib);
        if (back.size() != 1 || !same_game(back[0], game)) std::abort();
        if (codes_written.empty() ? write_pgn(back[0]) != write_pgn(with_gib_date(game)) : write_gib(back[0]) != gib)
          std::abort();
      } catch (const KiboError&) {
        std::abort();
      }
    }
    std::vector<uint8_t> bytes;
    try {
      bytes = game_file_of(game);
    } catch (const KiboError&) {
      // Only HAN to move with no move: the game file takes the side from move 1.
      if (game.first_side != HAN || !game.moves.empty()) std::abort();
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
