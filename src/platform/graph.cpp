// Our graphics library: modes and drivers, the framebuffer, lines, bars,
// rectangles and images. Text is in graph_text.cpp.
#include "platform/graph.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/backend.h"
#include "platform/graph_internal.h"

// Keeps an in-memory screen of one byte per pixel and offers drawing calls that change it. Driver
// and font objects are registered first, then initgraph looks up the requested mode, sizes the
// pixel store and resets the drawing settings. The drawing calls clip to the frame, reduce colours
// to the mode's range and finish in drawn(), which raises the generation count and tells the
// backend, if there is one. Images are packed to the mode's bit depth only in the caller's buffer.
// All of this works on the one shared graph_state, and errors wait there until graphresult
// collects them.
struct BgiDriver { int16_t id; };
struct BgiFont { int16_t font; };

const BgiDriver CGA_driver_far{1};
const BgiDriver EGAVGA_driver_far{2};
const BgiDriver Herc_driver_far{3};
const BgiDriver ATT_driver_far{4};
const BgiFont small_font_far{SMALL_FONT};
const BgiFont triplex_font_far{TRIPLEX_FONT};

// The pixels vector owns the screen, row by row, so pixel (x, y) is at y * width + x. The pixels
// pointer in the frame merely refers to it and has to be taken again whenever the vector is
// resized.
GraphState graph_state;

namespace {

// What each driver number offers: the linked driver that serves it and its
// modes. Four-colour CGA palettes: 0 (light green, light red, yellow),
// 1 (light cyan, light magenta, white), 2 (green, red, brown),
// 3 (cyan, magenta, light grey).
struct ModeInfo { int16_t mode; int width, height, colours, cga_palette; };
// Several driver numbers can share one linked object through served_by: registering CGA_driver_far
// opens both CGA and MCGA, and Herc_driver_far both HERCMONO and PC3270.
struct DriverInfo {
  int16_t driver;
  const BgiDriver* served_by;
  std::vector<ModeInfo> modes;
};

const std::vector<DriverInfo>& driver_table() {
  static const std::vector<DriverInfo> table = {
      {CGA, &CGA_driver_far,
       {{0, 320, 200, 4, 0}, {1, 320, 200, 4, 1}, {2, 320, 200, 4, 2}, {3, 320, 200, 4, 3},
        {4, 640, 200, 2, -1}}},
      {MCGA, &CGA_driver_far,
       {{0, 320, 200, 4, 0}, {1, 320, 200, 4, 1}, {2, 320, 200, 4, 2}, {3, 320, 200, 4, 3},
        {4, 640, 200, 2, -1}, {5, 640, 480, 2, -1}}},
      {EGA, &EGAVGA_driver_far, {{0, 640, 200, 16, -1}, {1, 640, 350, 16, -1}}},
      {VGA, &EGAVGA_driver_far,
       {{0, 640, 200, 16, -1}, {1, 640, 350, 16, -1}, {2, 640, 480, 16, -1}}},
      {HERCMONO, &Herc_driver_far, {{0, 720, 348, 2, -1}}},
      {PC3270, &Herc_driver_far, {{0, 720, 350, 2, -1}}},
      {ATT400, &ATT_driver_far,
       {{0, 320, 200, 4, 0}, {1, 320, 200, 4, 1}, {2, 320, 200, 4, 2}, {3, 320, 200, 4, 3},
        {4, 640, 200, 2, -1}, {5, 640, 400, 2, -1}}},
  };
  return table;
}

const uint32_t EGA_PALETTE[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// Indices into EGA_PALETTE for pixel values 1 to 3; value 0 stays black. The two-colour modes
// carry -1 as their palette and must not reach this table.
const int CGA_PALETTES[4][3] = {{10, 12, 14}, {11, 13, 15}, {2, 4, 6}, {3, 5, 7}};

// The linked objects registered so far.
bool driver_registered[5];
bool font_registered[3];

void set_result(int16_t code) { graph_state.result = code; }

// Called once per drawing operation rather than once per pixel. The helpers plot, hrun, vrun and
// graph_line do not call it, so whoever uses them directly has to.
inline void drawn() {
  ++graph_state.frame.generation;
  if (Backend* b = backend()) b->drawing();
}

// Works as a bit mask because the colour counts are powers of two: 16 gives 15, so colour 17
// becomes 1. With no colours set it gives 0.
inline int mask() { return graph_state.frame.colours > 0 ? graph_state.frame.colours - 1 : 0; }

inline int bits_per_pixel() {
  switch (graph_state.frame.colours) {
    case 16: return 4;
    case 4: return 2;
    default: return 1;
  }
}

// One pixel in the line drawing mode (copy or exclusive-or), clipped.
inline void plot(int32_t x, int32_t y, uint8_t colour) {
  if (x < 0 || y < 0 || x >= graph_state.frame.width || y >= graph_state.frame.height) return;
  uint8_t& p = graph_state.pixels[static_cast<size_t>(y) * graph_state.frame.width + x];
  if (graph_state.write_mode == XOR_PUT) p ^= colour;
  else p = colour;
}

// A horizontal run in the line drawing mode, clipped.
void hrun(int32_t x1, int32_t x2, int32_t y, uint8_t colour) {
  if (y < 0 || y >= graph_state.frame.height) return;
  if (x1 > x2) std::swap(x1, x2);
  x1 = std::max<int32_t>(x1, 0);
  x2 = std::min<int32_t>(x2, graph_state.frame.width - 1);
  if (x1 > x2) return;
  uint8_t* p = &graph_state.pixels[static_cast<size_t>(y) * graph_state.frame.width + x1];
  if (graph_state.write_mode == XOR_PUT) {
    for (int32_t x = x1; x <= x2; ++x) *p++ ^= colour;
  } else {
    std::memset(p, colour, static_cast<size_t>(x2 - x1 + 1));
  }
}

// Clipping the range here keeps a long run from stepping through rows off the screen; plot still
// supplies the write mode.
void vrun(int32_t x, int32_t y1, int32_t y2, uint8_t colour) {
  if (x < 0 || x >= graph_state.frame.width) return;
  if (y1 > y2) std::swap(y1, y2);
  y1 = std::max<int32_t>(y1, 0);
  y2 = std::min<int32_t>(y2, graph_state.frame.height - 1);
  for (int32_t y = y1; y <= y2; ++y) plot(x, y, colour);
}

}  // namespace

// Draws both end points and leaves the drawn() call to its caller. The colour is stored unmasked,
// so it should already have passed through graph_colour.
void graph_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour) {
  if (y1 == y2) { hrun(x1, x2, y1, colour); return; }
  if (x1 == x2) { vrun(x1, y1, y2, colour); return; }
  // Bresenham; a line wholly beside the screen is skipped at once.
  const int32_t w = graph_state.frame.width, h = graph_state.frame.height;
  if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 >= w && x2 >= w) || (y1 >= h && y2 >= h))
    return;
  const int32_t dx = x2 > x1 ? x2 - x1 : x1 - x2;
  const int32_t dy = y2 > y1 ? y2 - y1 : y1 - y2;
  const int32_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  // err weighs the steps owed in x against those owed in y. From (0,0) to (3,1), dx is 3, dy is 1
  // and err starts at 2; the loop plots (0,0), (1,0), (2,1) and (3,1). Parts outside the screen
  // are still walked, with plot dropping their pixels.
  int32_t err = dx - dy;
  int32_t x = x1, y = y1;
  for (;;) {
    plot(x, y, colour);
    if (x == x2 && y == y2) break;
    const int32_t e2 = 2 * err;
    if (e2 > -dy) { err -= dy; x += sx; }
    if (e2 < dx) { err += dx; y += sy; }
  }
}

uint8_t graph_colour(int16_t colour) { return static_cast<uint8_t>(colour & mask()); }

void graph_drawn() { drawn(); }

// Recognises a driver by its address, so a copy with the same id is refused. Success returns the
// id and leaves the stored result alone; failure both stores and returns the error code.
int16_t registerfarbgidriver(const BgiDriver* driver) {
  const BgiDriver* known[] = {&CGA_driver_far, &EGAVGA_driver_far, &Herc_driver_far,
                              &ATT_driver_far};
  for (const BgiDriver* k : known) {
    if (k == driver) {
      driver_registered[k->id] = true;
      return k->id;
    }
  }
  set_result(grInvalidDriver);
  return grInvalidDriver;
}

int16_t registerfarbgifont(const BgiFont* font) {
  if (font == &small_font_far || font == &triplex_font_far) {
    font_registered[font->font] = true;
    return font->font;
  }
  set_result(grInvalidFont);
  return grInvalidFont;
}

bool graph_font_registered(int16_t font) {
  // The comparison with the two stroke fonts comes before the array access and keeps other font
  // numbers from being used as an index. The default font needs no registration.
  return font == DEFAULT_FONT || ((font == SMALL_FONT || font == TRIPLEX_FONT) && font_registered[font]);
}

void detectgraph(int16_t* driver, int16_t* mode) {
  if (driver) *driver = VGA;
  if (mode) *mode = VGAHI;
}

// Driver, registration and mode are checked before the frame is touched, so a failed call leaves
// the earlier screen as it was. Apart from null arguments, a failure also overwrites *driver with
// the error code.
void initgraph(int16_t* driver, int16_t* mode, const char* /*driver_path*/) {
  if (!driver || !mode) { set_result(grError); return; }
  // Detection replaces the caller's mode as well as the driver, and its choice still has to pass
  // the registration check below.
  if (*driver == DETECT) detectgraph(driver, mode);
  const DriverInfo* info = nullptr;
  for (const DriverInfo& d : driver_table())
    if (d.driver == *driver) info = &d;
  if (!info) {
    set_result(grInvalidDriver);
    *driver = grInvalidDriver;
    return;
  }
  if (!driver_registered[info->served_by->id]) {
    set_result(grDriverNotRegistered);
    *driver = grDriverNotRegistered;
    return;
  }
  const ModeInfo* m = nullptr;
  for (const ModeInfo& mi : info->modes)
    if (mi.mode == *mode) m = &mi;
  if (!m) {
    set_result(grInvalidMode);
    *driver = grInvalidMode;
    return;
  }

  GraphFrame& f = graph_state.frame;
  f.open = true;
  f.driver = *driver;
  f.mode = *mode;
  f.width = m->width;
  f.height = m->height;
  f.colours = m->colours;
  graph_state.pixels.assign(static_cast<size_t>(f.width) * f.height, 0);
  // Must follow assign, which may move the pixels to new memory.
  f.pixels = graph_state.pixels.data();
  // Clears entries a mode with more colours may have left; the branches below fill only those the
  // new mode uses.
  std::fill(std::begin(f.palette), std::end(f.palette), 0u);
  if (f.colours == 16) {
    std::copy(std::begin(EGA_PALETTE), std::end(EGA_PALETTE), f.palette);
  } else if (f.colours == 4) {
    // Palette 1 holds 11, 13 and 15, so entries 1 to 3 become 0x55FFFF, 0xFF55FF and 0xFFFFFF.
    for (int i = 0; i < 3; ++i) f.palette[i + 1] = EGA_PALETTE[CGA_PALETTES[m->cga_palette][i]];
  } else {
    f.palette[1] = 0xFFFFFF;
  }
  // Width / height of the screen against the monitor's 4:3.
  f.pixel_aspect = (static_cast<double>(f.width) / f.height) / (4.0 / 3.0);
  ++f.generation;

  graph_state.colour = static_cast<int16_t>(f.colours - 1);
  graph_state.fill_pattern = SOLID_FILL;
  graph_state.fill_colour = static_cast<int16_t>(f.colours - 1);
  graph_state.write_mode = COPY_PUT;
  graph_reset_text();
  set_result(grOk);
}

// Reading clears the code, so a second call in a row returns grOk. A caller that needs the value
// twice must keep it.
int16_t graphresult() {
  const int16_t code = graph_state.result;
  graph_state.result = grOk;
  return code;
}

const char* grapherrormsg(int16_t code) {
  switch (code) {
    case grOk: return "No error";
    case grNoInitGraph: return "Graphics not started";
    case grNotDetected: return "No graphics adapter found";
    case grDriverNotRegistered: return "Display driver not linked in";
    case grInvalidDriver: return "Unknown display driver";
    case grError: return "Graphics error";
    case grInvalidMode: return "Display mode not offered by the driver";
    case grFontNotRegistered: return "Stroke font not linked in";
    case grInvalidFont: return "Unknown stroke font";
    default: return "Unknown graphics error";
  }
}

// Only marks the frame closed: size, palette and pixels remain until the next successful
// initgraph.
void closegraph() {
  graph_state.frame.open = false;
  ++graph_state.frame.generation;
}

int16_t getmaxx() { return static_cast<int16_t>(graph_state.frame.width - 1); }
int16_t getmaxy() { return static_cast<int16_t>(graph_state.frame.height - 1); }

void cleardevice() {
  std::fill(graph_state.pixels.begin(), graph_state.pixels.end(), 0);
  drawn();
}

int16_t getcolor() { return graph_state.colour; }
void setcolor(int16_t colour) { graph_state.colour = colour; }

// Both values are kept as given; bar masks the colour when it draws, and tells only pattern 0 from
// the rest.
void setfillstyle(int16_t pattern, int16_t colour) {
  graph_state.fill_pattern = pattern;
  graph_state.fill_colour = colour;
}

void setwritemode(int16_t mode) { graph_state.write_mode = mode == XOR_PUT ? XOR_PUT : COPY_PUT; }

// Overwrites pixels whatever the write mode, unlike line and rectangle.
void bar(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  int32_t l = std::min(left, right), r = std::max(left, right);
  int32_t t = std::min(top, bottom), b = std::max(top, bottom);
  l = std::max<int32_t>(l, 0);
  t = std::max<int32_t>(t, 0);
  r = std::min<int32_t>(r, graph_state.frame.width - 1);
  b = std::min<int32_t>(b, graph_state.frame.height - 1);
  if (l <= r && t <= b) {
    // The empty pattern fills with the background, every other one solid.
    const uint8_t c = graph_state.fill_pattern == 0 ? 0 : graph_colour(graph_state.fill_colour);
    for (int32_t y = t; y <= b; ++y)
      std::memset(&graph_state.pixels[static_cast<size_t>(y) * graph_state.frame.width + l], c,
                  static_cast<size_t>(r - l + 1));
  }
  drawn();
}

void rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  const int32_t l = std::min(left, right), r = std::max(left, right);
  const int32_t t = std::min(top, bottom), b = std::max(top, bottom);
  const uint8_t c = graph_colour(graph_state.colour);
  // Each pixel of the outline once, so that exclusive-or twice restores.
  hrun(l, r, t, c);
  if (b != t) hrun(l, r, b, c);
  // The sides cover only the rows between top and bottom, since the corners belong to the
  // horizontal runs. With top 10 and bottom 12 they cover row 11 alone.
  if (b - t >= 2) {
    vrun(l, t + 1, b - 1, c);
    if (r != l) vrun(r, t + 1, b - 1, c);
  }
  drawn();
}

void line(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  graph_line(x1, y1, x2, y2, graph_colour(graph_state.colour));
  drawn();
}

void putpixel(int16_t x, int16_t y, int16_t colour) {
  if (x >= 0 && y >= 0 && x < graph_state.frame.width && y < graph_state.frame.height)
    graph_state.pixels[static_cast<size_t>(y) * graph_state.frame.width + x] = graph_colour(colour);
  drawn();
}

int16_t getpixel(int16_t x, int16_t y) {
  if (x < 0 || y < 0 || x >= graph_state.frame.width || y >= graph_state.frame.height) return 0;
  return graph_state.pixels[static_cast<size_t>(y) * graph_state.frame.width + x];
}

// --- images -----------------------------------------------------------------

uint32_t imagesize(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  const uint32_t w = static_cast<uint32_t>(std::abs(int32_t(right) - left)) + 1;
  const uint32_t h = static_cast<uint32_t>(std::abs(int32_t(bottom) - top)) + 1;
  // Rows are rounded up to whole bytes: 10 pixels in 16 colours take (40 + 7) / 8 = 5 bytes, so 5
  // such rows need 4 + 25 = 29 bytes.
  const uint32_t row = (w * bits_per_pixel() + 7) / 8;
  return 4 + row * h;
}

// The buffer must hold what imagesize gives for the same corners in the current mode, including
// the parts off the screen.
void getimage(int16_t left, int16_t top, int16_t right, int16_t bottom, void* buffer) {
  if (!buffer) return;
  const int32_t l = std::min(left, right), r = std::max(left, right);
  const int32_t t = std::min(top, bottom), b = std::max(top, bottom);
  const uint32_t w = static_cast<uint32_t>(r - l + 1), h = static_cast<uint32_t>(b - t + 1);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  out[0] = static_cast<uint8_t>((w - 1) & 0xFF);
  out[1] = static_cast<uint8_t>((w - 1) >> 8);
  out[2] = static_cast<uint8_t>((h - 1) & 0xFF);
  out[3] = static_cast<uint8_t>((h - 1) >> 8);
  out += 4;
  const int bpp = bits_per_pixel();
  const size_t row_bytes = (w * bpp + 7) / 8;
  const int32_t fw = graph_state.frame.width, fh = graph_state.frame.height;
  // The part of each row that lies on the screen; the rest reads as 0.
  const int32_t x0 = std::max<int32_t>(l, 0), x1 = std::min<int32_t>(r, fw - 1);
  for (int32_t y = t; y <= b; ++y, out += row_bytes) {
    std::memset(out, 0, row_bytes);
    if (y < 0 || y >= fh || x0 > x1) continue;
    const uint8_t* src = &graph_state.pixels[static_cast<size_t>(y) * fw];
    // Skips the pixels cut off on the left so the rest keep their place: with l = -3 the first
    // screen pixel is number 3, the low half of byte 1 at four bits per pixel.
    uint32_t i = static_cast<uint32_t>(x0 - l);
    if (bpp == 4) {
      for (int32_t x = x0; x <= x1; ++x, ++i)
        out[i >> 1] |= static_cast<uint8_t>(src[x] << ((i & 1) ? 0 : 4));
    } else if (bpp == 2) {
      for (int32_t x = x0; x <= x1; ++x, ++i)
        out[i >> 2] |= static_cast<uint8_t>(src[x] << (6 - 2 * (i & 3)));
    } else {
      for (int32_t x = x0; x <= x1; ++x, ++i)
        out[i >> 3] |= static_cast<uint8_t>(src[x] << (7 - (i & 7)));
    }
  }
}

namespace {

// Complementing sets the high bits too, so the last case masks: in 16 colours a 5 becomes 10.
template <int OP>
inline uint8_t combine(uint8_t d, uint8_t v, uint8_t m) {
  if constexpr (OP == COPY_PUT) return v;
  else if constexpr (OP == XOR_PUT) return d ^ v;
  else if constexpr (OP == OR_PUT) return d | v;
  else if constexpr (OP == AND_PUT) return d & v;
  else return static_cast<uint8_t>(~v & m);
}

// Operation and depth are template arguments, so the pixel loop makes no choice at run time;
// putimage picks the first and put_op the second.
template <int OP, int BPP>
void put_rows(int32_t x, int32_t y, const uint8_t* data, uint32_t w, uint32_t h) {
  const int32_t fw = graph_state.frame.width, fh = graph_state.frame.height;
  const size_t row_bytes = (w * BPP + 7) / 8;
  const uint8_t m = static_cast<uint8_t>(mask());
  const int32_t x0 = std::max<int32_t>(x, 0);
  // The 64-bit sum keeps a negative right edge negative, where mixing int32_t with the unsigned w
  // would wrap. For x = -10 and w = 5 it gives -6, and the test below returns.
  const int32_t x1 = std::min<int64_t>(int64_t(x) + w - 1, fw - 1);
  if (x0 > x1) return;
  const uint32_t first = static_cast<uint32_t>(x0 - x);
  // Advancing data in the loop header keeps it in step when a row above the screen is skipped by
  // continue.
  for (uint32_t row = 0; row < h; ++row, data += row_bytes) {
    const int64_t dy = int64_t(y) + row;
    if (dy < 0) continue;
    if (dy >= fh) break;
    uint8_t* dst = &graph_state.pixels[static_cast<size_t>(dy) * fw];
    uint32_t i = first;
    for (int32_t dx = x0; dx <= x1; ++dx, ++i) {
      uint8_t v;
      if constexpr (BPP == 4) v = (data[i >> 1] >> ((i & 1) ? 0 : 4)) & 0x0F;
      else if constexpr (BPP == 2) v = (data[i >> 2] >> (6 - 2 * (i & 3))) & 0x03;
      else v = (data[i >> 3] >> (7 - (i & 7))) & 0x01;
      dst[dx] = combine<OP>(dst[dx], v, m);
    }
  }
}

template <int OP>
void put_op(int32_t x, int32_t y, const uint8_t* data, uint32_t w, uint32_t h) {
  switch (bits_per_pixel()) {
    case 4: put_rows<OP, 4>(x, y, data, w, h); break;
    case 2: put_rows<OP, 2>(x, y, data, w, h); break;
    default: put_rows<OP, 1>(x, y, data, w, h); break;
  }
}

}  // namespace

// The header stores width and height less one but no depth, so the image must have been packed at
// the current mode's bits per pixel. An unknown operation changes nothing and reports no drawing.
void putimage(int16_t x, int16_t y, const void* image, int16_t operation) {
  if (!image || graph_state.pixels.empty()) return;
  const uint8_t* in = static_cast<const uint8_t*>(image);
  const uint32_t w = (in[0] | (uint32_t(in[1]) << 8)) + 1u;
  const uint32_t h = (in[2] | (uint32_t(in[3]) << 8)) + 1u;
  const uint8_t* data = in + 4;
  switch (operation) {
    case COPY_PUT: put_op<COPY_PUT>(x, y, data, w, h); break;
    case XOR_PUT: put_op<XOR_PUT>(x, y, data, w, h); break;
    case OR_PUT: put_op<OR_PUT>(x, y, data, w, h); break;
    case AND_PUT: put_op<AND_PUT>(x, y, data, w, h); break;
    case NOT_PUT: put_op<NOT_PUT>(x, y, data, w, h); break;
    default: return;
  }
  drawn();
}

const GraphFrame& graph_frame() { return graph_state.frame; }
