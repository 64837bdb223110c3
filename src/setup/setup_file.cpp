/*
 * Turns the start position and the options into the bytes of the setup file and back. Reading goes
 * from file to bytes to SetupImage to globals: parse_setup_bytes checks the whole content before
 * apply_setup_image touches a board or an option, so a refused file can't leave them half changed.
 * Writing takes the globals straight to bytes. Both directions go through OPTION_FIELD, which ties
 * each option byte to its variable.
 */
#include "setup/setup_file.h"

#include <cstdio>
#include <cstring>

#include "core/notation.h"
#include "core/settings.h"
#include "platform/dos.h"
#include "ui/input.h"

namespace {
// Written first, then renamed over MARU.INI.
constexpr const char* SETUP_TEMP_NAME = "MARU.$$$";

// Highest value each option byte may hold: kibo_style 2, cho_first 1, the
// cursor on the board; the others take any byte.
constexpr int16_t OPTION_LIMIT[SETUP_OPTIONS] = {2, 255, 255, 1, 255, 255, 255, 8, 9};

// The order is the file format: entry i is option byte i and is checked against OPTION_LIMIT[i].
// Moving an entry would load existing files into the wrong options.
int16_t* const OPTION_FIELD[SETUP_OPTIONS] = {&kibo_style, &slide,      &sound_off,  &cho_first, &view_path,
                                              &cho_player, &han_player, &cursor_col, &cursor_row};

bool valid_piece_byte(uint8_t b) { return b <= 15 && b != 8; }

void refuse_file() {
  show_message(2, "Invalid maru.ini file !");
  set_default_settings();
}

void cannot_save() { show_message(3, "Can't save !"); }
}  // namespace

int16_t parse_setup_bytes(const uint8_t* data, size_t size, SetupImage& image) {
  char reference[SETUP_REFERENCE_LENGTH] = {};
  std::memcpy(reference, SETUP_HEADER, SETUP_HEADER_LENGTH);
  size_t at = 0;
  for (;;) {
    if (at >= size) return 0;  // the end of the file is a difference
    // The end byte is tested before the length, so a full 30-byte header with 0x1A at index 30
    // still passes, and reference[30] is never read.
    if (data[at] == SETUP_HEADER_END) break;
    if (at >= static_cast<size_t>(SETUP_REFERENCE_LENGTH)) return 0;
    if (data[at] != static_cast<uint8_t>(reference[at])) return 0;
    ++at;
  }
  ++at;
  // at can't exceed size here, so the subtraction doesn't wrap. A 124-byte file leaves 124 - 25 =
  // 99 bytes, exactly the 90 cells and 9 options.
  if (size - at < static_cast<size_t>(BOARD_CELLS + SETUP_OPTIONS)) return 0;
  const uint8_t* cells = data + at;
  const uint8_t* options = cells + BOARD_CELLS;
  for (int16_t i = 0; i < BOARD_CELLS; ++i)
    if (!valid_piece_byte(cells[i])) return 0;
  for (int16_t i = 0; i < SETUP_OPTIONS; ++i)
    if (options[i] > OPTION_LIMIT[i]) return 0;
  for (int16_t i = 0; i < BOARD_CELLS; ++i) image.board.cells[i] = cells[i];
  for (int16_t i = 0; i < SETUP_OPTIONS; ++i) image.options[i] = options[i];
  return 1;
}

void build_setup_bytes(uint8_t out[SETUP_FILE_SIZE]) {
  std::memcpy(out, SETUP_HEADER, SETUP_HEADER_LENGTH);
  out[SETUP_HEADER_LENGTH] = SETUP_HEADER_END;
  uint8_t* cells = out + SETUP_HEADER_LENGTH + 1;
  for (int16_t i = 0; i < BOARD_CELLS; ++i) cells[i] = static_cast<uint8_t>(setup_board.cells[i] & 0xFF);
  uint8_t* options = cells + BOARD_CELLS;
  for (int16_t i = 0; i < SETUP_OPTIONS; ++i) options[i] = static_cast<uint8_t>(*OPTION_FIELD[i] & 0xFF);
}

void apply_setup_image(const SetupImage& image) {
  copy_board(setup_board, image.board);
  copy_board(live_board, image.board);
  for (int16_t i = 0; i < SETUP_OPTIONS; ++i) *OPTION_FIELD[i] = image.options[i];
}

void read_setup_file() {
  const int16_t handle = dos_open_read(SETUP_FILE_NAME);
  if (handle < 0) {
    set_default_settings();
    // Must follow the defaults, because build_setup_bytes writes whatever the globals hold.
    write_setup_file();
    return;
  }
  FILE* file = dos_fdopen(handle, "rb");
  if (!file) {
    // With no FILE to own it, the handle has to be closed here; on the normal path fclose does
    // that.
    dos_close(handle);
    refuse_file();
    return;
  }
  uint8_t bytes[SETUP_READ_LIMIT];
  const size_t got = std::fread(bytes, 1, sizeof bytes, file);
  std::fclose(file);
  SetupImage image;
  if (parse_setup_bytes(bytes, got, image) == 0) {
    refuse_file();
    return;
  }
  apply_setup_image(image);
}

void write_setup_file() {
  uint8_t bytes[SETUP_FILE_SIZE];
  build_setup_bytes(bytes);
  if (!dos_replace_file(SETUP_FILE_NAME, SETUP_TEMP_NAME, bytes, sizeof bytes)) cannot_save();
}
