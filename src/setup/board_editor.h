// The board editor behind "Modify Board": a palette of the twelve piece
// kinds (no kings) in the lower panel, insert and delete under the board
// cursor, and moving pieces by picking them up and dropping them. Kings can
// be moved but never made or removed. On leaving, live_board becomes
// setup_board.
#pragma once
#include <cstdint>

#include "core/board.h"

constexpr int16_t PALETTE_ENTRIES = 12;
// The code the palette entry inserts: entry + 1 for 0..5 (CHO), entry + 3
// for 6..11 (HAN).
PieceCode palette_code(int16_t entry);

// Runs the editor until Esc is answered with anything but n. slide is held
// off while it runs.
void board_editor();
