// The FEN reader on arbitrary bytes, and whatever it accepts through the
// engine tool's commands: what it reads, it writes back the same; the move
// lists, the attack test, the evaluation and the computer's choice run on
// it; and the records' reader takes exactly the positions with one king a
// side, leaving its board untouched when it refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/board.h"
#include "core/record.h"
#include "engine/check.h"
#include "engine/evaluate.h"
#include "engine/fen.h"
#include "engine/perft.h"
#include "engine/search.h"

namespace {
int fixed_random() { return 12345; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Board board{};
  int16_t side = 99;
  // The records' reader takes what read_fen takes with one king a side.
  {
    Board kept{};
    kept.cells[0] = 99;
    int16_t kept_side = 99;
    const std::string wrong = read_playable_fen(text, kept, kept_side);
    Board plain{};
    int16_t plain_side = CHO;
    const bool read = read_fen(text, plain, plain_side);
    if (wrong.empty() != (read && king_count_fault(plain).empty())) std::abort();
    if (!wrong.empty() && (kept.cells[0] != 99 || kept_side != 99)) std::abort();  // untouched
    if (wrong.empty() && (std::memcmp(&kept, &plain, sizeof kept) != 0 || kept_side != plain_side)) std::abort();
  }
  if (!read_fen(text, board, side)) {
    if (side != 99) std::abort();  // a refusal leaves the side untouched
    return 0;
  }
  if (side != CHO && side != HAN) std::abort();
  for (PieceCode code : board.cells)
    if (code < 0 || code == 8 || code > 15) std::abort();

  // Written back and read again: the same position.
  const std::string written = write_fen(board, side);
  Board again{};
  int16_t side_again = 0;
  if (!read_fen(written, again, side_again) || side_again != side ||
      std::memcmp(&again, &board, sizeof board) != 0 || write_fen(again, side_again) != written)
    std::abort();

  static bool ready = false;
  if (!ready) {
    record_init();
    search_random = fixed_random;
    ready = true;
  }
  reset_board_state();
  copy_board(live_board, board);

  static Move moves[MAX_LISTED_MOVES];
  list_targets(side, moves);
  list_moves(side, moves, true);
  list_moves(side, moves, false);
  perft_legal(side, 1);
  for (int16_t col = 0; col < BOARD_COLS; ++col)
    for (int16_t row = 0; row < BOARD_ROWS; ++row) {
      prepare_side(side);
      from_col = col;
      from_row = row;
      square_attacked(side);
      if (cell(col, row) != 0) {
        compute_material_ratio(side_of(cell(col, row)));
        piece_square_value(col, row);
      }
    }
  static ComputerChoice choice;
  choose_computer_move(side, choice);
  return 0;
}
