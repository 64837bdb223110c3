// The .gib reader on arbitrary bytes: a game it accepts must write back as
// .gib (or be refused for a tag with a control character; a character
// CP949 lacks is written as its code, with a warning) that reads to the same
// moves and writes again to the same bytes, tags and all; and as a game
// file that the game-file check takes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/board.h"
#include "kibo/gib.h"
#include "kibo/kibo_game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<KiboGame> games;
  try {
    games = read_gib(bytes);
  } catch (const KiboError&) {
    return 0;
  }
  for (const KiboGame& game : games) {
    std::vector<KiboGame> again;
    std::string written;
    std::vector<std::string> warnings;
    try {
      written = write_gib(game, &warnings);
    } catch (const KiboError& e) {
      // Every start a .gib can give is a formation pair: only a tag with a
      // control character in it is refused.
      if (std::strstr(e.what(), "control character") == nullptr) std::abort();
      continue;
    }
    try {
      again = read_gib(written);
      // What was written as codes reads back as those codes: nothing more to warn of.
      std::vector<std::string> again_warnings;
      if (again.size() != 1 || write_gib(again[0], &again_warnings) != written || !again_warnings.empty()) std::abort();
    } catch (const KiboError&) {
      std::abort();
    }
    if (again[0].moves.size() != game.moves.size() || again[0].first_side != game.first_side) std::abort();
    for (size_t i = 0; i < game.moves.size(); ++i)
      if (again[0].moves[i].flags != game.moves[i].flags || again[0].moves[i].to_col != game.moves[i].to_col ||
          again[0].moves[i].to_row != game.moves[i].to_row)
        std::abort();
    if (std::memcmp(again[0].closing.cells, game.closing.cells, sizeof game.closing.cells) != 0) std::abort();
    // A formation pair has one king a side, so Load Game takes the file.
    try {
      const std::vector<uint8_t> file = game_file_of(game);
      game_from_game_file(file.data(), file.size());
    } catch (const KiboError&) {
      std::abort();
    }
  }
  return 0;
}
