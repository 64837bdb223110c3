#include "ui/pictures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/board.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/program_folder.h"
#include "ui/input.h"
#include "ui/layout.h"
#include "ui/pointer_map.h"

int16_t graphics_driver = 0;
char picture_file_name[13] = "";
uint8_t* picture_table[PICTURE_SLOTS] = {};
PictureExtent cursor_extent, small_extent, medium_extent, large_extent;
uint8_t* cursor_save = nullptr;

namespace {

struct Adapter {
  const char* name;
  int16_t driver;
  int16_t mode;
};

// Searched in this order; the first match wins.
constexpr Adapter ADAPTERS[] = {
    {"detect", DETECT, 0},  {"CGA", CGA, CGAHI},        {"CGALO", CGA, CGAC2}, {"MCGA", MCGA, MCGAHI},
    {"MCGALO", MCGA, MCGAC2}, {"EGA", EGA, EGAHI},      {"HERC", HERCMONO, HERCMONOHI},
    {"PC3270", PC3270, PC3270HI}, {"ATT", ATT400, ATT400HI}, {"VGA", VGA, VGAHI},
};

// What a driver decides: the layout class's three values, the mode used
// and the picture file.
constexpr int16_t MODE_UNCHANGED = -1;
struct LayoutClass {
  int16_t square_width, square_height, board_colour;
  int16_t mode;  // MODE_UNCHANGED keeps the mode asked for or detected
  const char* file;
};
constexpr LayoutClass CGA_HIGH_CLASS = {57, 19, 15, MODE_UNCHANGED, "CGAHI.BIT"};
constexpr LayoutClass CGA_LOW_CLASS = {23, 19, 6, MODE_UNCHANGED, "CGALO.BIT"};
constexpr LayoutClass EGA_CLASS = {57, 34, 6, EGAHI, "EGA.BIT"};
constexpr LayoutClass HERCULES_CLASS = {64, 34, 15, HERCMONOHI, "HERC.BIT"};
constexpr LayoutClass ATT_CLASS = {57, 39, 15, ATT400HI, "ATT.BIT"};
constexpr LayoutClass VGA_CLASS = {57, 47, 6, VGAHI, "VGA.BIT"};

// Null for a driver the program does not support.
const LayoutClass* layout_class_of(int16_t driver, int16_t mode) {
  switch (driver) {
    case CGA:
    case MCGA: return mode == CGAHI ? &CGA_HIGH_CLASS : &CGA_LOW_CLASS;
    case EGA: return &EGA_CLASS;
    case HERCMONO:
    case PC3270: return &HERCULES_CLASS;
    case ATT400: return &ATT_CLASS;
    case VGA: return &VGA_CLASS;
    default: return nullptr;
  }
}

bool same_name(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 'a' + 'A');
    if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 'a' + 'A');
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

[[noreturn]] void fail_in_text_mode(const char* format, const char* argument) {
  std::printf(format, argument);
  std::fflush(stdout);
  dos_exit(1);
}

// The picture file in the current folder; else in the installed data folder,
// found from the program's own folder (so a moved tree still works): the
// build sets MARU_DATA_FROM_BIN to it as seen from there, "../share/maru-do/";
// else beside the program (the build tree).
int16_t open_picture_file() {
  int16_t handle = dos_open_read(picture_file_name);
  if (handle >= 0) return handle;
  char folder[4096];
  if (!program_folder(folder, sizeof folder)) return -1;
  for (const char* under : {MARU_DATA_FROM_BIN, ""}) {
    char path[sizeof folder + 64];
    const int n = std::snprintf(path, sizeof path, "%s%s%s", folder, under, picture_file_name);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof path) continue;
    handle = dos_open_read(path);
    if (handle >= 0) return handle;
  }
  return -1;
}

int16_t header_word(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

}  // namespace

int32_t walk_picture_block(const uint8_t* data, int32_t length, int32_t* offsets) {
  int32_t offset = 0;
  for (int slot = 0; slot < PICTURE_FILE_IMAGES; ++slot) {
    if (length - offset < 4) return 0;
    const uint8_t* p = data + offset;
    // The extents are the low bytes, signed; the high bytes must be clear,
    // since drawing reads the whole words.
    const int16_t dx = static_cast<int8_t>(p[0]);
    const int16_t dy = static_cast<int8_t>(p[2]);
    if (dx < 0 || dy < 0 || header_word(p) != dx || header_word(p + 2) != dy) return 0;
    const uint32_t size = imagesize(0, 0, dx, dy);
    if (size < 4 || size > static_cast<uint32_t>(length - offset)) return 0;
    offsets[slot] = offset;
    offset += static_cast<int32_t>(size);
  }
  return offset;
}

void load_piece_pictures() {
  const int16_t handle = open_picture_file();
  if (handle < 0) {
    closegraph();
    fail_in_text_mode("Can't find %s file.\n", picture_file_name);
  }
  // The 22 images can take no more than 22 of the largest image a header
  // can describe; anything after them is never read, however big the file.
  const int32_t most = PICTURE_FILE_IMAGES * static_cast<int32_t>(imagesize(0, 0, 127, 127));
  const int32_t file_length = filelength(handle);
  const int32_t length = file_length < most ? file_length : most;
  uint8_t* block = static_cast<uint8_t*>(std::malloc(length > 0 ? static_cast<size_t>(length) : 1));
  if (!block) out_of_memory();
  FILE* stream = dos_fdopen(handle, "rb");
  if (!stream) {
    closegraph();
    fail_in_text_mode("Can't read %s file.", picture_file_name);
  }
  const int32_t got = length > 0 ? static_cast<int32_t>(std::fread(block, 1, static_cast<size_t>(length), stream)) : 0;
  std::fclose(stream);

  // A file whose images do not fit inside it is refused before anything
  // points into it.
  int32_t offsets[PICTURE_FILE_IMAGES];
  const int32_t used = walk_picture_block(block, got, offsets);
  if (used == 0) {
    std::free(block);
    closegraph();
    fail_in_text_mode("Can't read %s file.", picture_file_name);
  }
  // The block keeps the images only.
  if (used < got)
    if (uint8_t* smaller = static_cast<uint8_t*>(std::realloc(block, static_cast<size_t>(used)))) block = smaller;
  for (int slot = 0; slot < PICTURE_FILE_IMAGES; ++slot) picture_table[slot] = block + offsets[slot];

  auto extent_of = [](int slot) {
    const uint8_t* p = picture_table[slot];
    return PictureExtent{header_word(p), header_word(p + 2)};
  };
  cursor_extent = extent_of(CURSOR_PICTURE);
  small_extent = extent_of(ZOL);
  medium_extent = extent_of(SANG);
  large_extent = extent_of(KING);

  cursor_save = static_cast<uint8_t*>(std::malloc(imagesize(0, 0, cursor_extent.dx, cursor_extent.dy)));
  if (!cursor_save) out_of_memory();
}

void start_graphics(const char* adapter_name) {
  if (registerfarbgidriver(&CGA_driver_far) < 0 || registerfarbgidriver(&ATT_driver_far) < 0 ||
      registerfarbgidriver(&Herc_driver_far) < 0 || registerfarbgidriver(&EGAVGA_driver_far) < 0 ||
      registerfarbgifont(&small_font_far) < 0 || registerfarbgifont(&triplex_font_far) < 0)
    dos_exit(1);

  const Adapter* adapter = nullptr;
  for (const Adapter& a : ADAPTERS)
    if (same_name(adapter_name, a.name)) {
      adapter = &a;
      break;
    }
  if (!adapter) fail_in_text_mode("Maru-do can't run in the [%s] graphic driver.\n", adapter_name);

  int16_t driver = adapter->driver;
  int16_t mode = adapter->mode;
  if (driver == DETECT) detectgraph(&driver, &mode);

  const LayoutClass* layout_class = layout_class_of(driver, mode);
  if (!layout_class) {
    std::printf("Graph driver Error !\n");
    std::fflush(stdout);
    dos_exit(1);
  }
  set_layout_class(layout_class->square_width, layout_class->square_height, layout_class->board_colour);
  if (layout_class->mode != MODE_UNCHANGED) mode = layout_class->mode;
  std::snprintf(picture_file_name, sizeof picture_file_name, "%s", layout_class->file);
  graphics_driver = driver;

  initgraph(&driver, &mode, "");
  settextstyle(SMALL_FONT, HORIZ_DIR, 0);
  const int16_t result = graphresult();
  if (result != grOk) {
    if (graph_frame().open) closegraph();
    fail_in_text_mode(" Graphics System Error : %s\n", grapherrormsg(result));
  }

  load_piece_pictures();
  compute_layout();
  install_pointer_map();
}
