/*
 * One FreeType library and one face are held here between calls, so a single font is open at a
 * time. open_glyph_font picks the face, render_glyph turns characters into cropped two-level
 * bitmaps with it, and close_glyph_font releases both. Opening again without closing would
 * overwrite the handles and leak them.
 */
#include "glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstring>

namespace {
FT_Library library = nullptr;
FT_Face face = nullptr;
}  // namespace

bool open_glyph_font(const char* path, std::string& error) {
  if (FT_Init_FreeType(&library) != 0) {
    error = "FreeType cannot start";
    return false;
  }
  FT_Face probe = nullptr;
  // Index -1 loads no usable face but tells how many the file holds.
  if (FT_New_Face(library, path, -1, &probe) != 0) {
    error = std::string("cannot open font ") + path;
    return false;
  }
  const FT_Long faces = probe->num_faces;
  FT_Done_Face(probe);
  // Face 0 is used when no family name matches.
  FT_Long chosen = 0;
  for (FT_Long i = 0; i < faces; ++i) {
    FT_Face f = nullptr;
    if (FT_New_Face(library, path, i, &f) != 0) continue;
    const bool tw = f->family_name != nullptr && std::strstr(f->family_name, " TW") != nullptr &&
                    std::strstr(f->family_name, "MBE") == nullptr;
    FT_Done_Face(f);
    if (tw) {
      chosen = i;
      break;
    }
  }
  if (FT_New_Face(library, path, chosen, &face) != 0) {
    error = std::string("cannot open font ") + path;
    return false;
  }
  return true;
}

void close_glyph_font() {
  // The face goes first, because FT_Done_FreeType also destroys the faces of its library. Clearing
  // both handles makes a second call harmless and render_glyph return false.
  if (face != nullptr) FT_Done_Face(face);
  if (library != nullptr) FT_Done_FreeType(library);
  face = nullptr;
  library = nullptr;
}

bool render_glyph(uint32_t codepoint, int em_width, int em_height, int threshold, int embolden,
                  GlyphBitmap& out) {
  out = GlyphBitmap{};
  if (face == nullptr) return false;
  const FT_UInt index = FT_Get_Char_Index(face, codepoint);
  // Index 0 is the font's missing-character glyph, refused here so that it is not drawn in place
  // of the Hanja.
  if (index == 0) return false;
  if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(em_width), static_cast<FT_UInt>(em_height)) != 0)
    return false;
  // Embedded bitmaps are skipped because emboldening needs an outline.
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  if (embolden > 0) FT_Outline_Embolden(&face->glyph->outline, embolden);
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
  const FT_Bitmap& bm = face->glyph->bitmap;
  const int w = static_cast<int>(bm.width);
  const int h = static_cast<int>(bm.rows);
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (bm.buffer[y * bm.pitch + x] >= threshold) {
        if (x < left) left = x;
        if (x > right) right = x;
        if (y < top) top = y;
        if (y > bottom) bottom = y;
      }
  // A blank result is still a success with a 0 x 0 bitmap, so callers must be ready for that.
  if (right < 0) return true;  // nothing reached the threshold
  // Ink in columns 3 to 16 gives a width of 14. The pixels are copied because the next glyph
  // loaded reuses the face's bitmap.
  out.width = right - left + 1;
  out.height = bottom - top + 1;
  out.ink.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      out.ink[static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)] =
          bm.buffer[(y + top) * bm.pitch + (x + left)] >= threshold ? 1 : 0;
  return true;
}
