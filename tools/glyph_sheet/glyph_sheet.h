// The glyphs the program draws, adapter by adapter: which font and size each
// adapter's screens use, the characters each of them must show, the glyph of
// one character as the graphics library draws it, how far two glyphs lie
// apart, and a glyph sheet PNG for people to look at.
//
// Sizes in use: the small font at size 0 (the side panel, the square labels
// and everything typed) on every adapter; the small font at size 2 for the
// column labels on Hercules; the triplex at sizes 2 and 3 in the message
// boxes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct GlyphStyle {
  int16_t font, size;
  const char* use;         // what the program draws with it
  std::string characters;  // every character it may show
};

struct AdapterGlyphs {
  const char* adapter;  // the program's adapter name
  int16_t driver, mode;
  std::vector<GlyphStyle> styles;
};

// Every adapter the program runs on, with the styles it draws text in.
const std::vector<AdapterGlyphs>& drawn_glyphs();

// Registers the drivers and fonts and opens the adapter's mode; false when
// the graphics library refuses.
bool open_glyph_mode(const AdapterGlyphs& adapter);

// One character as outtextxy draws it in the mode and style now set: its
// advance across, from its cell's top row to two rows below textheight (the
// text bars reach that far), 1 where ink stands.
struct GlyphBitmap {
  int width = 0, height = 0;
  std::vector<uint8_t> ink;
  bool at(int x, int y) const { return ink[static_cast<size_t>(y * width + x)] != 0; }
  bool row_blank(int y) const;
};
GlyphBitmap glyph_bitmap(char c);

// Pixels in which two glyphs of one style differ.
int glyph_distance(const GlyphBitmap& a, const GlyphBitmap& b);

// True when the glyph's ink rows fall into two runs or more with a blank row
// between them, as the two bars of "=" must.
bool has_blank_row_between_strokes(const GlyphBitmap& g);

// The pairs of a style's characters whose glyphs differ in fewer than
// min_distance pixels, closest first (renders in the mode now open).
struct GlyphPair {
  char a, b;
  int distance;
};
std::vector<GlyphPair> close_glyph_pairs(const GlyphStyle& style, int min_distance);

// Pixels two glyphs of one style must differ in at least.
constexpr int GLYPH_MIN_DISTANCE = 2;

// Writes the adapter's glyph sheet: for each style every character
// magnified, on red where it lies closer than GLYPH_MIN_DISTANCE to another,
// then sample texts as the program shows them, at the monitor's shape.
bool write_glyph_sheet(const AdapterGlyphs& adapter, const std::string& path, std::string* error);
