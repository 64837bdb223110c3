// Set-up shared by the graphics tests and benchmarks: every linked display
// driver and stroke font registered, then one mode opened.
#pragma once
#include <cstdint>

#include "platform/graph.h"

// Registers the four linked drivers and the small and triplex fonts, opens
// the mode and returns graphresult() (grOk when the mode is open).
inline int16_t open_graph_mode(int16_t driver, int16_t mode) {
  registerfarbgidriver(&CGA_driver_far);
  registerfarbgidriver(&EGAVGA_driver_far);
  registerfarbgidriver(&Herc_driver_far);
  registerfarbgidriver(&ATT_driver_far);
  registerfarbgifont(&small_font_far);
  registerfarbgifont(&triplex_font_far);
  int16_t d = driver, m = mode;
  initgraph(&d, &m, "");
  return graphresult();
}
