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

// How far two glyphs of one style lie apart, in pixels: every pixel where
// one has ink and the other not counts, except that a pixel moved to its
// neighbour (across or up and down) counts once, not twice: a stroke one
// pixel aside reads as the same stroke, so "1" with its flag a row higher
// than "i" differs from it in two pixels, not three.
int glyph_distance(const GlyphBitmap& a, const GlyphBitmap& b);

// True when the glyph's ink rows fall into two runs or more with a blank row
// between them, as the two bars of "=" must.
bool has_blank_row_between_strokes(const GlyphBitmap& g);

// The closed loops of a glyph: areas without ink that ink surrounds
// (neighbours across and up and down; a diagonal gap closes a loop, as it
// does to the eye at these sizes).
int glyph_loops(const GlyphBitmap& g);

// The pairs of a style's characters whose glyphs differ in fewer than
// min_distance pixels, closest first (renders in the mode now open).
struct GlyphPair {
  char a, b;
  int distance;
};
std::vector<GlyphPair> close_glyph_pairs(const GlyphStyle& style, int min_distance);

// Pixels two glyphs of one style must differ in at least.
constexpr int GLYPH_MIN_DISTANCE = 3;

// Other faults of a style's glyphs (in the mode now open): a glyph that
// closes more loops than the font's own shape of it has (drawn large), as a
// "9" whose tail meets its bowl reads as "8", and in the small font, whose
// glyphs stand in cells of one width, a glyph inked in its cell's last
// column, which runs into the glyph after it ("M" into "E").
struct GlyphFault {
  char c;
  std::string what;
};
std::vector<GlyphFault> glyph_faults(const GlyphStyle& style);

// Writes the adapter's glyph sheet: for each style every character
// magnified, on red where it lies closer than GLYPH_MIN_DISTANCE to another
// or has a fault, then sample texts as the program shows them, at the
// monitor's shape.
bool write_glyph_sheet(const AdapterGlyphs& adapter, const std::string& path, std::string* error);
