// Graphics start-up and the piece pictures: picks the adapter from its name
// (or detection), opens the graphics mode, loads the adapter's picture file
// and fills the picture table, the extents and the cursor buffer.
#pragma once
#include <cstdint>

// A picture's extents as its header stores them: width - 1, height - 1.
struct PictureExtent {
  int16_t dx;
  int16_t dy;
};

constexpr int PICTURE_SLOTS = 25;
constexpr int PICTURE_FILE_IMAGES = 22;  // slots 0..21 come from the file

// Slots of the picture table besides the pieces (slot = PieceCode).
constexpr int16_t CURSOR_PICTURE = 0;
constexpr int16_t CURSOR_MASK = 8;
constexpr int16_t LARGE_MASK = 16, MEDIUM_MASK = 17, SMALL_MASK = 18;
constexpr int16_t LARGE_HIGHLIGHT = 19, MEDIUM_HIGHLIGHT = 20, SMALL_HIGHLIGHT = 21;
constexpr int16_t LARGE_PATCH = 22, MEDIUM_PATCH = 23, SMALL_PATCH = 24;

extern int16_t graphics_driver;
extern char picture_file_name[13];
extern uint8_t* picture_table[PICTURE_SLOTS];
extern PictureExtent cursor_extent, small_extent, medium_extent, large_extent;
extern uint8_t* cursor_save;

// Returns only on success; every failure prints its line (or shows the
// memory box) and ends the program with exit code 1.
void start_graphics(const char* adapter_name);
// Reads the 22 images of picture_file_name (current folder first, then the
// program's own folder) into one block and points slots 0..21 into it;
// whatever follows them in the file is not read.
void load_piece_pictures();

// Walks a picture file's bytes: 22 images whose headers have non-negative
// extents and whose sizes, in the current mode, fit inside the data. Fills
// offsets (22 entries) and returns the bytes the images take when the file
// is sound, else 0.
int32_t walk_picture_block(const uint8_t* data, int32_t length, int32_t* offsets);
