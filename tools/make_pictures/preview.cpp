/*
 * Composes a sample scene on the live screen from the images of a picture block, then copies the
 * screen's pixels into a PNG. The block is walked first, since the drawing helpers index its
 * offsets unchecked. The mode must be the one the images were grabbed in, and the order of drawing
 * matters: board, lines, pieces, highlights, cursor, each laid over what is already there.
 */
#include "preview.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "piece_art.h"
#include "picture_file.h"
#include "platform/graph.h"

namespace {


// Borrows the block, which must outlive it. The offsets must be filled before at, dx or dy is
// called; dx and dy give width and height less one, as the image header stores them.
struct Images {
  const std::vector<uint8_t>* bytes;
  std::vector<size_t> offsets;
  const uint8_t* at(int slot) const { return bytes->data() + offsets[static_cast<size_t>(slot)]; }
  int16_t dx(int slot) const { return static_cast<int8_t>(at(slot)[0]); }
  int16_t dy(int slot) const { return static_cast<int8_t>(at(slot)[2]); }
};

// Screen position of a board point, not of a square's corner. On the VGA, column 8 lies at 57 / 2
// + 10 + 8 * 57 = 494.
int16_t cx(const PictureClass& pc, int col) { return static_cast<int16_t>(pc.square_width / 2 + 10 + col * pc.square_width); }
int16_t cy(const PictureClass& pc, int row) { return static_cast<int16_t>(pc.square_height / 2 + 1 + row * pc.square_height); }

// The mask slot of a piece's size class; the highlight is three further.
int mask_slot(int piece) { return SLOT_MASK_LARGE + size_class_of(piece); }

void put_piece(const PictureClass& pc, const Images& im, int col, int row, int piece) {
  const int mask = mask_slot(piece);
  const int16_t x = static_cast<int16_t>(cx(pc, col) - im.dx(mask) / 2);
  const int16_t y = static_cast<int16_t>(cy(pc, row) - im.dy(mask) / 2);
  // The mask clears the octagon to 0 and keeps the board around it, then the OR fills in the
  // piece's colours. In the other order the mask would wipe the piece out.
  putimage(x, y, im.at(mask), AND_PUT);
  putimage(x, y, im.at(piece), OR_PUT);
}

void put_highlight(const PictureClass& pc, const Images& im, int col, int row, int piece) {
  const int mask = piece == 0 ? SLOT_MASK_LARGE + SIZE_SMALL : mask_slot(piece);
  const int16_t x = static_cast<int16_t>(cx(pc, col) - im.dx(mask) / 2);
  const int16_t y = static_cast<int16_t>(cy(pc, row) - im.dy(mask) / 2);
  // ANDing the same pattern again changes nothing. On the VGA a white face becomes 15 & 14 = 14,
  // while the board colour stays 6 & 14 = 6.
  putimage(x, y, im.at(mask + 3), AND_PUT);
}

void put_cursor(const PictureClass& pc, const Images& im, int col, int row) {
  const int16_t x = cx(pc, col), y = static_cast<int16_t>(cy(pc, row) - 5);
  putimage(x, y, im.at(SLOT_CURSOR_MASK), AND_PUT);
  putimage(x, y, im.at(SLOT_CURSOR), OR_PUT);
}

bool save_png(const std::string& path, int bottom, std::string& error) {
  const GraphFrame& f = graph_frame();
  // A 320-pixel screen is magnified 4 times and a 640-pixel one twice; 720 would give 1 and is
  // raised to 2.
  const int MAGNIFY = std::max(2, 1280 / f.width);  // PNG pixels across for one of the screen
  const int out_w = f.width * MAGNIFY;
  const int out_h = static_cast<int>(std::lround(bottom * MAGNIFY * f.pixel_aspect));
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = "cannot create " + path;
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // With no error handler given, libpng reports a later failure by jumping back here, so creation
  // and writing errors share this cleanup.
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    error = "cannot write " + path;
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(out_w), static_cast<png_uint_32>(out_h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<size_t>(out_w) * 3);
  for (int oy = 0; oy < out_h; ++oy) {
    // Maps a PNG row back to its screen row. With a scale of 2.4, PNG rows 0 to 2 repeat screen
    // row 0, and rows 3 and 4 repeat row 1.
    const int y = std::min(bottom - 1, static_cast<int>(oy / (MAGNIFY * f.pixel_aspect)));
    for (int ox = 0; ox < out_w; ++ox) {
      const uint32_t rgb = f.palette[f.pixels[static_cast<size_t>(y) * static_cast<size_t>(f.width) + static_cast<size_t>(ox / MAGNIFY)] & 15];
      row[static_cast<size_t>(ox) * 3] = static_cast<png_byte>(rgb >> 16);
      row[static_cast<size_t>(ox) * 3 + 1] = static_cast<png_byte>(rgb >> 8);
      row[static_cast<size_t>(ox) * 3 + 2] = static_cast<png_byte>(rgb);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return true;
}

}  // namespace

bool write_preview(const PictureClass& pc, const std::vector<uint8_t>& bytes, const std::string& path,
                   std::string& error) {
  Images im{&bytes, {}};
  if (!walk_pictures(bytes, PICTURE_SLOTS, im.offsets)) {
    error = "the picture block does not hold its pictures";
    return false;
  }
  constexpr int ROWS = 7;
  // Each number is both a piece code and its slot in the block; 0 means an empty point, so the
  // cursor's slot 0 is not drawn as a piece.
  static const int BOARD[ROWS][9] = {
      {6, 4, 3, 2, 7, 2, 3, 4, 6}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 5, 0, 0, 0, 0, 0, 5, 0},
      {1, 0, 1, 0, 1, 0, 1, 0, 1}, {9, 0, 9, 0, 9, 0, 9, 0, 9}, {0, 13, 0, 0, 0, 0, 0, 13, 0},
      {14, 12, 11, 10, 15, 10, 11, 12, 14}};
  cleardevice();
  const int16_t board = static_cast<int16_t>(pc.board_colour);
  const int16_t strip_top = static_cast<int16_t>(cy(pc, ROWS - 1) + pc.square_height);
  const int16_t large_h = static_cast<int16_t>(im.dy(SLOT_MASK_LARGE) + 1);
  // Leaves room for two rows of pictures below the board: on the VGA 353 + 2 * (45 + 4) + 4 = 455,
  // within the last screen row 479.
  const int16_t bottom = static_cast<int16_t>(std::min<int>(getmaxy(), strip_top + 2 * (large_h + 4) + 4));
  setfillstyle(SOLID_FILL, board);
  bar(0, 0, getmaxx(), bottom);
  setcolor(0);
  for (int row = 0; row < ROWS; ++row) line(cx(pc, 0), cy(pc, row), cx(pc, 8), cy(pc, row));
  for (int col = 0; col < 9; ++col) line(cx(pc, col), cy(pc, 0), cx(pc, col), cy(pc, ROWS - 1));
  for (int row = 0; row < ROWS; ++row)
    for (int col = 0; col < 9; ++col)
      if (BOARD[row][col] != 0) put_piece(pc, im, col, row, BOARD[row][col]);
  // A chosen piece, one of its targets with an enemy on it, an empty target
  // marked twice (must look as once), and the cursor on a piece and a point.
  put_highlight(pc, im, 4, 0, 7);
  // The piece given here only selects the pattern's size, so it has to agree with BOARD at that
  // column and row.
  put_highlight(pc, im, 4, 4, 9);
  put_highlight(pc, im, 4, 1, 0);
  put_highlight(pc, im, 4, 1, 0);
  put_highlight(pc, im, 3, 6, 10);
  put_cursor(pc, im, 1, 2);
  put_cursor(pc, im, 5, 1);
  put_cursor(pc, im, 8, 6);
  // Every picture of the file, eleven to a row.
  const int16_t pitch = static_cast<int16_t>(std::min<int>((getmaxx() + 1) / 11, im.dx(SLOT_MASK_LARGE) + 6));
  for (int slot = 0; slot < PICTURE_SLOTS; ++slot) {
    const int16_t x = static_cast<int16_t>(4 + (slot % 11) * pitch);
    const int16_t y = static_cast<int16_t>(strip_top + (slot / 11) * (large_h + 4));
    putimage(x, y, im.at(slot), COPY_PUT);
  }
  // bottom is the last row filled, while save_png wants a number of rows.
  return save_png(path, bottom + 1, error);
}
