// The two stroke fonts (small and triplex) as glyph tables for the printable
// ASCII characters 32 to 126, in font units: x grows to the right, y grows
// downwards, the capital letters stand from y = -12 (cap line) to y = 9 (base
// line) and descenders reach y = 16. The tables are generated at build time
// from the Hershey vector fonts (tools/make_fonts).
#pragma once
#include <cstdint>

constexpr int STROKE_FIRST_CHAR = 32;
constexpr int STROKE_CHAR_COUNT = 95;  // 32 .. 126
// A point whose x is STROKE_PEN_UP ends the stroke before it.
constexpr int8_t STROKE_PEN_UP = -128;
// Every glyph lies within these rows (taller glyphs are squeezed into them).
constexpr int8_t STROKE_CELL_TOP = -12;
constexpr int8_t STROKE_BASE_LINE = 9;
constexpr int8_t STROKE_CELL_BOTTOM = 16;

struct StrokeGlyph {
  int8_t left, right;  // the glyph's advance runs from left to right
  uint16_t first;      // index of its first point in the point table
  uint16_t count;      // number of points, pen-up markers included
};

struct StrokeFontData {
  const StrokeGlyph* glyphs;  // STROKE_CHAR_COUNT glyphs
  const int8_t* points;       // x, y pairs
};

extern const StrokeFontData small_stroke_font;
extern const StrokeFontData triplex_stroke_font;
