// The game-file reader on arbitrary bytes: the check and the replay by the
// rules, then (for a file both accept) the boards and the record as loading
// fills them, which must then hold only piece codes and squares on the
// board, and a record that leads from the start to the closing position
// with at most one king a side; and md-kibo's reading, which must take
// every file the game takes and write it back as the same game (moves after
// the end of the game included; check marks it corrects and bytes after
// the closing position aside).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/board.h"
#include "core/record.h"
#include "kibo/kibo_game.h"
#include "records/game_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!record_first) record_init();
  // A copy of exactly the input, so a read past its end is caught.
  std::vector<uint8_t> bytes(data, data + size);
  GameFileContents game;
  if (!parse_game_file(bytes.data(), bytes.size(), game) || !game_replays_by_rules(game)) return 0;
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
  Board b = setup_board;
  for (MoveNode* n = record_first; n != record_last; n = n->next) {
    if (n->from == n->to) continue;
    b.cells[cell_index(n->to / 16, n->to % 16)] = b.cells[cell_index(n->from / 16, n->from % 16)];
    b.cells[cell_index(n->from / 16, n->from % 16)] = 0;
    int16_t kings[2] = {0, 0};
    for (PieceCode c : b.cells)
      if (c % 8 == KING) ++kings[c / 8];
    if (kings[0] > 1 || kings[1] > 1) std::abort();
  }
  if (std::memcmp(&b, &final_board, sizeof b) != 0) std::abort();
  if (record_current != record_first || record_last->number != (game.next_number > 1 ? game.next_number : 1))
    std::abort();

  std::vector<uint8_t> written;
  try {
    written = game_file_of(game_from_game_file(bytes.data(), bytes.size()));
  } catch (const KiboError&) {
    std::abort();
  }
  GameFileContents back;
  if (!parse_game_file(written.data(), written.size(), back)) std::abort();
  const int16_t moves = game.next_number > 1 ? static_cast<int16_t>(game.next_number - 1) : 0;
  if (back.next_number != moves + 1 || std::memcmp(&back.start, &game.start, sizeof back.start) != 0 ||
      std::memcmp(&back.closing, &game.closing, sizeof back.closing) != 0)
    std::abort();
  for (int16_t i = 0; i < 3 * moves; ++i)
    if ((back.moves[i] ^ game.moves[i]) & (i % 3 == 2 ? 0xEF : 0xFF)) std::abort();
  return 0;
}
