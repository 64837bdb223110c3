// The game-file reader on arbitrary bytes: the check, then (for a file it
// accepts) the boards and the record as loading fills them, which must then
// hold only piece codes and squares on the board.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/board.h"
#include "core/record.h"
#include "records/game_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!record_first) record_init();
  // A copy of exactly the input, so a read past its end is caught.
  std::vector<uint8_t> bytes(data, data + size);
  GameFileContents game;
  if (!parse_game_file(bytes.data(), bytes.size(), game)) return 0;
  take_game(game);
  for (const Board* b : {&setup_board, &live_board, &final_board})
    for (PieceCode c : b->cells)
      if (c < 0 || c > 15 || c == 8) std::abort();
  int16_t count = 1;
  for (MoveNode* n = record_first; n != record_last; n = n->next, ++count) {
    if (n->number != count) std::abort();
    if (n->from / 16 > 8 || n->from % 16 > 9 || n->to / 16 > 8 || n->to % 16 > 9) std::abort();
    if (n->flags / 16 > 1 || n->flags % 16 == 8) std::abort();
  }
  if (record_current != record_first || record_last->number != (game.next_number > 1 ? game.next_number : 1))
    std::abort();
  return 0;
}
