// The picture-file reader on arbitrary bytes, in the graphics mode of each
// layout class (the first byte picks it; the mode decides the image sizes).
// The rest is written as that class's picture file; a file the walk accepts
// is loaded by the real start-up and then drawn with: the board, the cursor,
// the highlights and a sliding piece. It works in a folder
// of its own under /tmp (scripts/fuzz.sh gives absolute paths).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/board.h"
#include "core/record.h"
#include "core/settings.h"
#include "platform/backend.h"
#include "platform/graph.h"
#include "platform/headless/headless.h"
#include "ui/board_view.h"
#include "ui/effects.h"
#include "ui/pictures.h"

namespace {
struct PictureClass {
  const char* adapter;
  const char* file;
  int16_t driver, mode;
};
constexpr PictureClass CLASSES[] = {
    {"CGA", "CGAHI.BIT", CGA, CGAHI}, {"CGALO", "CGALO.BIT", CGA, CGAC2}, {"EGA", "EGA.BIT", EGA, EGAHI},
    {"HERC", "HERC.BIT", HERCMONO, HERCMONOHI}, {"ATT", "ATT.BIT", ATT400, ATT400HI}, {"VGA", "VGA.BIT", VGA, VGAHI},
};

void prepare_once() {
  static bool done = false;
  if (done) return;
  done = true;
  char folder[] = "/tmp/fuzz_picture_XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
  record_init();  // the side panel shows the last moves
  set_backend(make_headless_backend({}, HEADLESS_DEFAULT_CLOCK, ""));
  registerfarbgidriver(&CGA_driver_far);
  registerfarbgidriver(&ATT_driver_far);
  registerfarbgidriver(&Herc_driver_far);
  registerfarbgidriver(&EGAVGA_driver_far);
  registerfarbgifont(&small_font_far);
  registerfarbgifont(&triplex_font_far);
}

// Gives back what the start-up and the first drawing allocate, so the next
// input starts afresh.
void release_pictures() {
  std::free(picture_table[0]);  // the block: slot 0 is its first image
  for (int slot = LARGE_PATCH; slot <= SMALL_PATCH; ++slot) std::free(picture_table[slot]);
  for (uint8_t*& slot : picture_table) slot = nullptr;
  std::free(cursor_save);
  cursor_save = nullptr;
  std::free(background_store);
  background_store = nullptr;
  closegraph();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  prepare_once();
  const PictureClass& c = CLASSES[data[0] % (sizeof CLASSES / sizeof CLASSES[0])];
  // A copy of exactly the file, so a read past its end is caught.
  std::vector<uint8_t> bytes(data + 1, data + size);

  int16_t driver = c.driver, mode = c.mode;
  initgraph(&driver, &mode, "");
  if (graphresult() != grOk) std::abort();
  int32_t offsets[PICTURE_FILE_IMAGES];
  const int32_t used = walk_picture_block(bytes.data(), static_cast<int32_t>(bytes.size()), offsets);
  closegraph();
  if (used == 0) return 0;
  if (used > static_cast<int32_t>(bytes.size())) std::abort();

  FILE* f = std::fopen(c.file, "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);

  start_graphics(c.adapter);  // ends the program if it refuses what the walk took
  copy_board(live_board, factory_board);
  draw_initial_screen();
  // The cursor at the corners and the middle (the extents decide how far
  // a picture reaches past the board), each piece highlighted.
  const int16_t points[][2] = {{0, 0}, {8, 0}, {0, 9}, {8, 9}, {4, 5}};
  for (const auto& p : points) {
    cursor_col = p[0];
    cursor_row = p[1];
    update_cursor(0);
    update_cursor(1);
  }
  for (int16_t col = 0; col < 9; ++col)
    for (int16_t row = 0; row < 10; ++row) highlight_square(col, row);
  slide = 1;
  move_piece_on_screen(1, 0, 2, 2);  // a horse glides
  move_piece_on_screen(0, 0, 0, 9);  // a chariot takes a chariot across the board
  release_pictures();
  std::remove(c.file);
  return 0;
}
