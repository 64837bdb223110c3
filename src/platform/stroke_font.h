// The two stroke fonts (small and triplex) as glyph tables for the printable
// ASCII characters 32 to 126, in font units: x grows to the right, y grows
// downwards, the capital letters stand from y = -12 (cap line) to y = 9 (base
// line) and descenders reach y = 16. The tables are generated at build time
// from the Hershey vector fonts (tools/make_fonts), and beside them the
// small font's pixel form for the 200-line side panel, drawn by hand
// (tools/make_fonts/panel_raster.txt).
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

// The panel text of the 200-line screens, pixel by pixel: for each
// character RASTER_ROWS rows, five from the cap line to the base line and one
// for the descenders, each a byte whose bit 7 is the leftmost of its
// RASTER_COLUMNS columns.
constexpr int RASTER_ROWS = 6;
constexpr int RASTER_CAP_ROWS = 5;
constexpr int RASTER_COLUMNS = 5;

struct RasterFontData {
  const uint8_t* rows;  // STROKE_CHAR_COUNT * RASTER_ROWS bytes
};

// Most glyphs four columns wide, for the five-pixel cells of the 320-pixel
// modes; the wide one gives some of them all five columns of the 640-pixel
// modes' ink.
extern const RasterFontData narrow_panel_raster;
extern const RasterFontData wide_panel_raster;
