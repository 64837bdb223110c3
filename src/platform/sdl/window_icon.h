// The window's icon, drawn at build time (tools/make_icons): a square of
// WINDOW_ICON_SIZE pixels, four bytes each (red, green, blue, alpha).
#pragma once
#include <cstdint>

extern const int WINDOW_ICON_SIZE;
extern const uint8_t WINDOW_ICON_RGBA[];
