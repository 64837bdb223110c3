// Inside the graphics library: the state shared by its source files (the
// framebuffer, colours, modes and the text style). Not for the program.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/graph.h"

struct GraphState {
  GraphFrame frame{};
  std::vector<uint8_t> pixels;
  int16_t colour = 0;
  int16_t fill_pattern = SOLID_FILL;
  int16_t fill_colour = 0;
  int16_t write_mode = COPY_PUT;
  int16_t result = grOk;
};
extern GraphState graph_state;

// A colour number masked to the depth of the mode.
uint8_t graph_colour(int16_t colour);
// A line in the line drawing mode, clipped to the screen.
void graph_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour);
// Marks the frame changed and gives the backend its drawing call.
void graph_drawn();
bool graph_font_registered(int16_t font);
// The text style after initgraph: the default font, horizontal, size 1.
void graph_reset_text();
// True when the text style now set draws single strokes or the raster (the
// small font, and the triplex where it borrows the small font's strokes),
// not the triplex's doubled strokes (for the glyph sheets).
bool graph_text_single_strokes();
