// The Hanja on the pieces: one character of the CJK font rendered by FreeType
// at a given pixel width and height (they differ on tall-pixel screens) and
// thresholded to a two-level bitmap.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct GlyphBitmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> ink;  // width * height flags, row by row
};

// Opens the font file (a collection: the face named "TW" is preferred, for the
// traditional forms). Returns false and fills error when it cannot.
bool open_glyph_font(const char* path, std::string& error);
void close_glyph_font();

// Renders the character with an em of em_width x em_height pixels. A pixel is
// ink when its coverage reaches threshold (1 to 255); embolden thickens the
// strokes by that many 1/64 pixels before rendering. The bitmap is cropped to
// its ink. Returns false when the font has no such character.
bool render_glyph(uint32_t codepoint, int em_width, int em_height, int threshold, int embolden,
                  GlyphBitmap& out);
