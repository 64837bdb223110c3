// The six layout classes the pictures are drawn for: the graphics mode of
// each, its square pitch and board colour, the sizes of the three piece
// classes and of the cursor, and the colours each side is drawn in.
#pragma once
#include <cstdint>

// How one side's pieces are coloured. RING_NONE leaves out the inner ring.
constexpr int16_t RING_NONE = -1;
struct SideLook {
  int16_t face;     // the octagon's face
  int16_t edge;     // its outer outline
  int16_t ring;     // a thin ring inside the outline, or RING_NONE
  int16_t glyph;    // the Hanja
};

struct PictureClass {
  const char* file_name;        // "VGA.BIT"
  int16_t driver, mode;         // graphics mode the pictures are grabbed in
  int16_t colours;              // 2, 4 or 16
  double pixel_aspect;          // height of a pixel / its width on a 4:3 screen
  int16_t square_width, square_height;
  int16_t board_colour;         // masked to the mode's colours where used
  int16_t large_height, medium_height, small_height;  // piece heights, pixels
  int16_t cursor_height;        // the arrow's height, pixels
  double edge_units;            // outline weight, in horizontal pixels
  SideLook cho, han;
  int16_t highlight_tint;       // ANDed over a highlighted face
  int16_t cursor_body, cursor_edge;
  int16_t glyph_threshold;      // coverage that makes a glyph pixel ink
  int16_t glyph_embolden;       // stroke thickening, 1/64 pixel
};

constexpr int PICTURE_CLASS_COUNT = 6;
extern const PictureClass PICTURE_CLASSES[PICTURE_CLASS_COUNT];

// All colour bits of the class's mode set (1, 3 or 15).
int16_t all_bits(const PictureClass& pc);
