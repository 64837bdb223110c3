// The MARU.INI reader on arbitrary bytes: a file it accepts puts only piece
// codes on the boards and options inside their ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/board.h"
#include "core/notation.h"
#include "core/settings.h"
#include "setup/setup_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetupImage image;
  if (parse_setup_bytes(data, size, image) == 0) return 0;
  apply_setup_image(image);
  for (PieceCode code : live_board.cells)
    if (code < 0 || code > 15 || code == 8) std::abort();
  if (kibo_style > 2 || cho_first > 1 || !on_board(cursor_col, cursor_row)) std::abort();
  uint8_t written[SETUP_FILE_SIZE];
  build_setup_bytes(written);
  SetupImage again;
  if (parse_setup_bytes(written, sizeof written, again) == 0) std::abort();
  for (int16_t i = 0; i < BOARD_CELLS; ++i)
    if (again.board.cells[i] != image.board.cells[i]) std::abort();
  for (int16_t i = 0; i < SETUP_OPTIONS; ++i)
    if (again.options[i] != image.options[i]) std::abort();
  return 0;
}
