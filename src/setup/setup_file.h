// The setup file MARU.INI in the current folder: the start position and the
// nine options, 124 bytes. The header text, 0x1A, the 90 cells column by
// column, then kibo_style, slide, sound_off, cho_first, view_path,
// cho_player, han_player, cursor_col, cursor_row, a byte each.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/board.h"

constexpr const char* SETUP_FILE_NAME = "MARU.INI";
constexpr const char* SETUP_HEADER = "Maru-do V1.0 setup file.";
constexpr int16_t SETUP_HEADER_LENGTH = 24;
constexpr int16_t SETUP_REFERENCE_LENGTH = 30;  // the header and six zero bytes
constexpr uint8_t SETUP_HEADER_END = 0x1A;
constexpr int16_t SETUP_OPTIONS = 9;
constexpr int16_t SETUP_FILE_SIZE = SETUP_HEADER_LENGTH + 1 + BOARD_CELLS + SETUP_OPTIONS;  // 124
// The most a reader needs: the longest header the check accepts, its 0x1A,
// the cells and the options.
constexpr int16_t SETUP_READ_LIMIT = SETUP_REFERENCE_LENGTH + 1 + BOARD_CELLS + SETUP_OPTIONS;

// What a setup file holds, in file order.
struct SetupImage {
  Board board;
  int16_t options[SETUP_OPTIONS];
};

// Reads the leading bytes of a setup file. 1 when they hold a valid file:
// a header that matches a leading part of the reference and ends in 0x1A,
// then 90 cells that are piece codes (0..7, 9..15) and nine option bytes with
// kibo_style <= 2, cho_first <= 1, cursor_col <= 8 and cursor_row <= 9
// (slide, sound_off, view_path and the two players take any byte). 0
// otherwise; image is then untouched. Bytes after the options are ignored.
int16_t parse_setup_bytes(const uint8_t* data, size_t size, SetupImage& image);
// The 124 bytes of a file holding setup_board and the options.
void build_setup_bytes(uint8_t out[SETUP_FILE_SIZE]);
// Puts an image into setup_board, live_board and the options.
void apply_setup_image(const SetupImage& image);

// Fills setup_board, live_board and the options from MARU.INI; a missing
// file is created with the defaults, a bad one is refused with "Invalid
// maru.ini file !", the defaults stand and the file is left as it is. Draws
// nothing but the message.
void read_setup_file();
// Writes MARU.INI through a file beside it that then replaces it, so a good
// file is never left half-written; "Can't save !" when any step fails, and
// the old file stays.
void write_setup_file();
