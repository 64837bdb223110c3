// Draws the program's icon from the piece art at the sizes desktops ask for:
// HAN's king behind and CHO's king in front, as they stand on the VGA board,
// drawn at twice the size and averaged down so the edges are smooth.
//   make_icons <CJK font> <icon folder> <icon name> <window icon source>
// writes <icon folder>/NxN/apps/<icon name>.png for N = 48, 64, 128, 256, and
// the 64-pixel icon as RGBA bytes in a C++ source for the window.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../make_pictures/glyphs.h"
#include "../make_pictures/picture_classes.h"
#include "../make_pictures/picture_file.h"
#include "../make_pictures/piece_art.h"
#include "platform/graph.h"

namespace {

// Two kings are stamped onto one canvas per icon size, averaged down to RGBA and written as a PNG,
// and one size is also written as C++ source. main first opens a graphics mode just to copy its 16
// palette colours, because the drawing works in colour numbers and draw_icon needs the palette to
// turn them into red, green and blue. For each size draw_icon then fills an Rgba, which the two
// writers only read. A step that fails returns false, and main stops there and prints the error.
constexpr int ICON_SIZES[] = {48, 64, 128, 256};
// Has to be one of ICON_SIZES: main writes the window source only when its loop reaches this size.
constexpr int WINDOW_ICON_SIZE = 64;
constexpr int SUPERSAMPLE = 2;
constexpr int CHO_KING = 7, HAN_KING = 15;

struct Rgba {
  int size = 0;
  std::vector<uint8_t> bytes;  // size * size * 4, row by row
};

// The VGA class's look with square pixels and kings of the given height;
// the outline and the glyph's weight keep their share of the piece.
PictureClass icon_class(int king_height) {
  const PictureClass& vga = PICTURE_CLASSES[PICTURE_CLASS_COUNT - 1];
  PictureClass pc = vga;
  const double scale = king_height / static_cast<double>(vga.large_height);
  pc.pixel_aspect = 1.0;
  pc.square_width = static_cast<int16_t>(king_height + 2);
  pc.square_height = static_cast<int16_t>(king_height + 2);
  pc.large_height = static_cast<int16_t>(king_height);
  // Both values belong to a piece of the VGA height, so they shrink or grow with it: at a scale of
  // 0.5 an embolden of 10 would become 5.
  pc.edge_units = vga.edge_units * scale;
  pc.glyph_embolden = static_cast<int16_t>(std::lround(vga.glyph_embolden * scale));
  return pc;
}

// Puts one piece on a colour canvas and marks it covered; colour numbers.
bool stamp_king(const PictureClass& pc, int piece, int left, int top, Canvas& colours, Canvas& covered,
                std::string& error) {
  Canvas picture;
  if (!draw_piece_picture(pc, piece, picture, error)) return false;
  const Canvas mask = draw_piece_mask(pc, SIZE_LARGE);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      // A nonzero mask pixel lies outside the piece and is left alone, so whatever was stamped
      // earlier shows through. Reads beyond the mask give 0 and would count as piece, so the mask
      // must be at least as large as the picture.
      if (canvas_at(mask, x, y) != 0) continue;
      canvas_set(colours, left + x, top + y, canvas_at(picture, x, y));
      // Coverage needs its own canvas because 0 is also a colour number and cannot stand for an
      // empty pixel.
      canvas_set(covered, left + x, top + y, 1);
    }
  return true;
}

bool draw_icon(int size, const uint32_t palette[16], Rgba& out, std::string& error) {
  const int big = size * SUPERSAMPLE;
  // For size 48, big is 96, the margin 2.88 rounds to 3 and the king 61.44 to 61. The front king's
  // top is then 96 - 3 - 61 = 32, so the two pieces overlap in the middle.
  const int margin = static_cast<int>(std::lround(big * 0.03));
  const int king = static_cast<int>(std::lround(big * 0.64));
  const PictureClass pc = icon_class(king);
  Canvas colours = make_canvas(big, big, 0), covered = make_canvas(big, big, 0);
  const int far = big - margin - piece_width(pc, SIZE_LARGE);
  // The order decides the overlap: the second king overwrites the colours of the first.
  if (!stamp_king(pc, HAN_KING, margin, margin, colours, covered, error) ||
      !stamp_king(pc, CHO_KING, far, big - margin - king, colours, covered, error))
    return false;
  out.size = size;
  out.bytes.assign(static_cast<size_t>(size) * size * 4, 0);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double sum[3] = {0, 0, 0};
      int inside = 0;
      for (int sy = 0; sy < SUPERSAMPLE; ++sy)
        for (int sx = 0; sx < SUPERSAMPLE; ++sx) {
          const int bx = x * SUPERSAMPLE + sx, by = y * SUPERSAMPLE + sy;
          // Uncovered samples stay out of the sum, otherwise their colour 0 would bleed into the
          // edge.
          if (!canvas_at(covered, bx, by)) continue;
          const uint32_t rgb = palette[canvas_at(colours, bx, by) & 15];
          sum[0] += (rgb >> 16) & 0xFF;
          sum[1] += (rgb >> 8) & 0xFF;
          sum[2] += rgb & 0xFF;
          ++inside;
        }
      uint8_t* p = &out.bytes[(static_cast<size_t>(y) * size + x) * 4];
      if (inside == 0) continue;
      // The colour is divided by the covered samples only and alpha alone carries the coverage, as
      // PNG expects unpremultiplied colour. With 3 of 4 samples covered, alpha is 191.25, stored
      // as 191.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::lround(sum[c] / inside));
      p[3] = static_cast<uint8_t>(std::lround(255.0 * inside / (SUPERSAMPLE * SUPERSAMPLE)));
    }
  return true;
}

bool write_png(const std::string& path, const Rgba& icon, std::string& error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = "cannot create " + path;
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back to this setjmp, which then cleans up and returns false.
  // The jump runs no destructors, so keep objects that own memory out of the code between here and
  // the end of writing.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::fclose(file);
    error = "cannot write " + path;
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(icon.size), static_cast<png_uint_32>(icon.size), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < icon.size; ++y)
    png_write_row(png, &icon.bytes[static_cast<size_t>(y) * icon.size * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes what is still buffered, so a full disk may show up only here.
  if (std::fclose(file) != 0) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool write_window_icon_source(const std::string& path, const Rgba& icon, std::string& error) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) {
    error = "cannot create " + path;
    return false;
  }
  std::fprintf(file, "// Drawn by make_icons; the window's icon, RGBA row by row.\n");
  std::fprintf(file, "#include \"platform/sdl/window_icon.h\"\n\n");
  std::fprintf(file, "const int WINDOW_ICON_SIZE = %d;\n", icon.size);
  std::fprintf(file, "const uint8_t WINDOW_ICON_RGBA[%zu] = {", icon.bytes.size());
  // 24 bytes make a line of six pixels; the 64-pixel icon has 64 * 64 * 4 = 16384 bytes.
  for (size_t i = 0; i < icon.bytes.size(); ++i)
    std::fprintf(file, "%s%u,", i % 24 == 0 ? "\n" : "", static_cast<unsigned>(icon.bytes[i]));
  std::fprintf(file, "\n};\n");
  if (std::fclose(file) != 0) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: make_icons <CJK font> <icon folder> <icon name> <window icon source>\n");
    return 2;
  }
  std::string error;
  const PictureClass& vga = PICTURE_CLASSES[PICTURE_CLASS_COUNT - 1];
  bool ok = register_graphics_library(error) && open_glyph_font(argv[1], error);
  uint32_t palette[16] = {};
  // The mode is open only while the palette is copied; the icons are drawn after closegraph.
  if (ok && (ok = open_class_mode(vga, error))) {
    for (int c = 0; c < 16; ++c) palette[c] = graph_frame().palette[c];
    closegraph();
  }
  for (int size : ICON_SIZES) {
    if (!ok) break;
    Rgba icon;
    const std::string folder = std::string(argv[2]) + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    std::error_code e;
    // The error_code form does not throw. If the folder cannot be made, write_png fails to create
    // its file and reports that.
    std::filesystem::create_directories(folder, e);
    ok = draw_icon(size, palette, icon, error) && write_png(folder + "/" + argv[3] + ".png", icon, error);
    if (ok && size == WINDOW_ICON_SIZE) ok = write_window_icon_source(argv[4], icon, error);
  }
  // Reached on failure too; close_glyph_font copes with a font that was not opened.
  close_glyph_font();
  if (!ok) {
    std::fprintf(stderr, "make_icons: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
