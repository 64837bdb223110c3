/*
 * Draws characters through the graphics library, reads them back as ink bitmaps, looks for ones
 * that are easily confused or malformed, and lays them out magnified in a PNG picture. The list of
 * adapters and styles supplies the work: a mode is opened for one adapter, then the checks set a
 * text style and take one bitmap per character. They all share the one screen and the current text
 * style, so a mode must be open first, and a bitmap wipes whatever was drawn before it. The pair
 * and fault checks leave the small font at size 0 behind them, so a caller sets its own style
 * again afterwards.
 */
#include "glyph_sheet.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "platform/graph.h"
#include "platform/graph_internal.h"

namespace {

// Codes 32 to 126, 95 characters with the space first; 127 is a control code and stays out.
std::string printable_ascii() {
  std::string s;
  for (int c = 32; c < 127; ++c) s += static_cast<char>(c);
  return s;
}

// The side panel shows typed names and the names of files found on disk
// besides its own texts, so any printable character; the column labels are
// numbers; the message boxes their fixed texts (any printable character
// is asked of them as well, so that a new message needs no new check).
std::vector<GlyphStyle> styles_of(int16_t driver) {
  std::vector<GlyphStyle> s = {{SMALL_FONT, 0, "panel and labels", printable_ascii()}};
  if (driver == HERCMONO) s.push_back({SMALL_FONT, 2, "column labels", "0123456789 "});
  s.push_back({TRIPLEX_FONT, 2, "message box (2)", printable_ascii()});
  s.push_back({TRIPLEX_FONT, 3, "message box (3)", printable_ascii()});
  return s;
}

const std::vector<std::string> PANEL_SAMPLES = {
    "== Main Menu ==", "New Game  RePlay  <CHO>", "=>Playing Now !", "== Change Set ==", "Dir => PRN",
    "Miscellaneous", "reTrieve Setup", "Factoty Setup", "0123456789  50 60 80", "abcdefghijklm",
    "nopqrstuvwxyz", "ABCDEFGHIJKLM", "NOPQRSTUVWXYZ", "!\"#$%&'()*+,-./", ":;<=>?@[\\]^_`{|}~",
    " [ESC,ENT] QUIT", "GAME0001.GAM", "1 9 * 2 7+"};
const std::vector<std::string> LABEL_SAMPLES = {"0 10 20 30 40 50 60 70 80", "1 2 3 4 5 6 7 8 9"};
const std::vector<std::string> BOX_SAMPLES = {"Quit to DOS ?", "Can't RePlay !", "Not enough memory !",
                                              "Overwrite ? (Y/N)", "Invalid maru.ini file !", "Go to Main ?"};

// The font is tested before the size because the triplex also comes in size 2 and would otherwise
// be given the column label samples.
const std::vector<std::string>& samples_of(const GlyphStyle& st) {
  if (st.font == TRIPLEX_FONT) return BOX_SAMPLES;
  return st.size == 2 ? LABEL_SAMPLES : PANEL_SAMPLES;
}

// A region of the screen as ink (1) and background (0).
GlyphBitmap grab(int left, int top, int width, int height) {
  // Parts of the region that lie off the screen stay background, so the bitmap keeps the size
  // asked for even when a long text runs past the right edge.
  const GraphFrame& f = graph_frame();
  GlyphBitmap g;
  g.width = width;
  g.height = height;
  g.ink.assign(static_cast<size_t>(width * height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int sx = left + x, sy = top + y;
      if (sx < 0 || sy < 0 || sx >= f.width || sy >= f.height) continue;
      // Any nonzero colour number counts as ink, so the result does not depend on how many colours
      // the mode has.
      g.ink[static_cast<size_t>(y * width + x)] = f.pixels[sy * f.width + sx] != 0;
    }
  return g;
}

// Draws in whatever text style is current; the caller sets it first. The width is the text's
// advance, so a glyph's bitmap includes its spacing, and two rows are taken below the nominal
// height to keep ink that hangs under it.
GlyphBitmap text_bitmap(const std::string& text) {
  cleardevice();
  setcolor(15);
  constexpr int16_t X = 4, Y = 4;
  outtextxy(X, Y, text.c_str());
  return grab(X, Y, textwidth(text.c_str()), textheight(text.c_str()) + 2);
}

// An RGB picture drawn in blocks of the magnified pixels.
struct Canvas {
  int width, height;
  std::vector<uint32_t> rgb;
  Canvas(int w, int h, uint32_t fill) : width(w), height(h), rgb(static_cast<size_t>(w * h), fill) {}
  // Clips to the canvas, so a caller may pass a rectangle that starts at a negative position or
  // runs over an edge.
  void fill(int x, int y, int w, int h, uint32_t colour) {
    for (int yy = std::max(0, y); yy < std::min(height, y + h); ++yy)
      for (int xx = std::max(0, x); xx < std::min(width, x + w); ++xx) rgb[static_cast<size_t>(yy * width + xx)] = colour;
  }
};

constexpr uint32_t SHEET_BACK = 0x404040, CELL_BACK = 0x000000, CELL_CLASH = 0x800000, INK = 0xFFFFFF,
                   CELL_LINE = 0x202060, STYLE_RULE = 0xC0C000;

// A glyph or text magnified at (x, y).
void put_bitmap(Canvas& c, const GlyphBitmap& g, int x, int y, int sx, int sy, uint32_t back) {
  // The background covers the bitmap's own width, not the whole cell: beside a glyph narrower than
  // its cell, the cell's line colour stays visible.
  c.fill(x, y, g.width * sx, g.height * sy, back);
  for (int gy = 0; gy < g.height; ++gy)
    for (int gx = 0; gx < g.width; ++gx)
      if (g.at(gx, gy)) c.fill(x + gx * sx, y + gy * sy, sx, sy, INK);
}

// Colours are held as 0xRRGGBB and are split here into three bytes per pixel, red first. The rows
// are packed without padding, which is what a row stride of 0 tells libpng. The error text is
// written on failure alone.
bool save_png(const Canvas& c, const std::string& path, std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(c.width);
  image.height = static_cast<png_uint_32>(c.height);
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(static_cast<size_t>(c.width * c.height) * 3);
  for (size_t i = 0; i < c.rgb.size(); ++i) {
    bytes[i * 3] = static_cast<png_byte>(c.rgb[i] >> 16);
    bytes[i * 3 + 1] = static_cast<png_byte>(c.rgb[i] >> 8);
    bytes[i * 3 + 2] = static_cast<png_byte>(c.rgb[i]);
  }
  if (!png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr)) {
    *error = path + ": " + image.message;
    return false;
  }
  return true;
}

}  // namespace

// Built on the first call and kept for the rest of the run, so the returned reference and the
// styles in it stay valid.
const std::vector<AdapterGlyphs>& drawn_glyphs() {
  static const std::vector<AdapterGlyphs> all = [] {
    struct A { const char* name; int16_t driver, mode; };
    const A adapters[] = {{"CGA", CGA, CGAHI},        {"CGALO", CGA, CGAC2},      {"MCGA", MCGA, MCGAHI},
                          {"MCGALO", MCGA, MCGAC2},   {"EGA", EGA, EGAHI},        {"HERC", HERCMONO, HERCMONOHI},
                          {"PC3270", PC3270, PC3270HI}, {"ATT", ATT400, ATT400HI}, {"VGA", VGA, VGAHI}};
    std::vector<AdapterGlyphs> v;
    for (const A& a : adapters) v.push_back({a.name, a.driver, a.mode, styles_of(a.driver)});
    return v;
  }();
  return all;
}

// On success the mode stays open and closing it is up to the caller. Drivers and fonts are
// registered before initgraph, which looks for its driver among them.
bool open_glyph_mode(const AdapterGlyphs& adapter) {
  registerfarbgidriver(&CGA_driver_far);
  registerfarbgidriver(&EGAVGA_driver_far);
  registerfarbgidriver(&Herc_driver_far);
  registerfarbgidriver(&ATT_driver_far);
  registerfarbgifont(&small_font_far);
  registerfarbgifont(&triplex_font_far);
  // Copies, because initgraph takes pointers to the driver and mode and may write through them,
  // while the adapter is const.
  int16_t d = adapter.driver, m = adapter.mode;
  initgraph(&d, &m, "");
  return graphresult() == grOk;
}

bool GlyphBitmap::row_blank(int y) const {
  for (int x = 0; x < width; ++x)
    if (at(x, y)) return false;
  return true;
}

GlyphBitmap glyph_bitmap(char c) { return text_bitmap(std::string(1, c)); }

// Counts the pixels that differ, with a pixel shifted by one place costing 1 instead of 2. If a
// has three pixels of its own and b two, and both of b's pair up with neighbours, the distance is
// 3 + 2 - 2 = 3. Equal glyphs give 0.
int glyph_distance(const GlyphBitmap& a, const GlyphBitmap& b) {
  // Glyphs of one small-font style share one cell; the triplex's differ in
  // width, and the narrower is compared as it stands at the left.
  const int w = std::max(a.width, b.width), h = std::max(a.height, b.height);
  auto ink_of = [](const GlyphBitmap& g, int x, int y) { return x < g.width && y < g.height && g.at(x, y); };
  // The pixels only a has and those only b has; a pair of them side by side
  // is one pixel moved. The most such pairs, by augmenting paths (Kuhn).
  std::vector<int> only_a, only_b;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool ia = ink_of(a, x, y), ib = ink_of(b, x, y);
      if (ia && !ib) only_a.push_back(y * w + x);
      if (ib && !ia) only_b.push_back(y * w + x);
    }
  // Positions are unpacked with the same w that packed them. Comparing the indices directly would
  // join the end of one row to the start of the next: with w = 8, positions 7 and 8 differ by 1
  // but lie at (7, 0) and (0, 1). Diagonal neighbours do not count.
  auto touch = [w](int p, int q) {
    const int px = p % w, py = p / w, qx = q % w, qy = q / w;
    return std::abs(px - qx) + std::abs(py - qy) == 1;
  };
  std::vector<int> partner_of_b(only_b.size(), -1);
  std::vector<bool> seen;
  // Finds a partner for pixel i of a: a free neighbour in b, or a taken one whose present partner
  // can be moved to another. The marks in seen keep the recursion from trying a pixel of b twice
  // in one round, so it ends.
  std::function<bool(size_t)> augment = [&](size_t i) {
    for (size_t j = 0; j < only_b.size(); ++j) {
      if (seen[j] || !touch(only_a[i], only_b[j])) continue;
      seen[j] = true;
      if (partner_of_b[j] < 0 || augment(static_cast<size_t>(partner_of_b[j]))) {
        partner_of_b[j] = static_cast<int>(i);
        return true;
      }
    }
    return false;
  };
  int moved = 0;
  for (size_t i = 0; i < only_a.size(); ++i) {
    // The marks belong to one search. Left over from the last one, they would hide pixels that
    // this search may still use.
    seen.assign(only_b.size(), false);
    moved += augment(i);
  }
  return static_cast<int>(only_a.size() + only_b.size()) - moved;
}

int glyph_loops(const GlyphBitmap& g) {
  // Blank areas of the glyph with a blank border of one pixel around it:
  // every area but the one outside is a loop, but for a single pixel (a
  // speck between the doubled strokes of the triplex is no loop the eye
  // sees).
  const int w = g.width + 2, h = g.height + 2;
  // The added border joins all the blank space around the glyph into one area that contains
  // position 0, even where the ink reaches the bitmap's edges.
  std::vector<uint8_t> blank(static_cast<size_t>(w * h), 1);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) blank[static_cast<size_t>((y + 1) * w + x + 1)] = !g.at(x, y);
  int areas = 0;
  std::vector<int> stack;
  for (int start = 0; start < w * h; ++start) {
    if (!blank[static_cast<size_t>(start)]) continue;
    int size = 0;
    // Cleared when pushed, not when popped, so a pixel enters the stack once and size is exact.
    blank[static_cast<size_t>(start)] = 0;
    stack.push_back(start);
    while (!stack.empty()) {
      const int p = stack.back();
      stack.pop_back();
      ++size;
      const int x = p % w, y = p / w;
      // A neighbour off the grid becomes -1. The tests on x also stop a step from wrapping into
      // the next row. Only four directions are followed, so strokes that meet just at their
      // corners still close a loop.
      for (const int q : {x > 0 ? p - 1 : -1, x + 1 < w ? p + 1 : -1, y > 0 ? p - w : -1, y + 1 < h ? p + w : -1})
        if (q >= 0 && blank[static_cast<size_t>(q)]) {
          blank[static_cast<size_t>(q)] = 0;
          stack.push_back(q);
        }
    }
    // The area found from position 0 is the outside and counts whatever its size, which makes the
    // subtraction below right: an "O" gives two areas and so one loop, an empty glyph one area and
    // none.
    areas += start == 0 || size >= 2;
  }
  return areas - 1;
}

// Counts runs of inked rows; blank rows above or below the glyph start no run. Rows of ink, blank,
// ink give two runs and true, as the dots of a colon would.
bool has_blank_row_between_strokes(const GlyphBitmap& g) {
  int runs = 0;
  bool in_run = false;
  for (int y = 0; y < g.height; ++y) {
    const bool ink = !g.row_blank(y);
    if (ink && !in_run) ++runs;
    in_run = ink;
  }
  return runs >= 2;
}

// Needs an open mode. Each pair is compared once, 95 * 94 / 2 = 4465 times for the printable
// characters, and listed when its distance is below min_distance, not equal to it. The stable sort
// keeps pairs of equal distance in character order.
std::vector<GlyphPair> close_glyph_pairs(const GlyphStyle& style, int min_distance) {
  settextstyle(style.font, HORIZ_DIR, style.size);
  std::vector<GlyphBitmap> glyphs;
  for (char c : style.characters) glyphs.push_back(glyph_bitmap(c));
  std::vector<GlyphPair> pairs;
  for (size_t i = 0; i < glyphs.size(); ++i)
    for (size_t j = i + 1; j < glyphs.size(); ++j) {
      const int d = glyph_distance(glyphs[i], glyphs[j]);
      if (d < min_distance) pairs.push_back({style.characters[i], style.characters[j], d});
    }
  std::stable_sort(pairs.begin(), pairs.end(), [](const GlyphPair& a, const GlyphPair& b) { return a.distance < b.distance; });
  settextstyle(SMALL_FONT, HORIZ_DIR, 0);
  return pairs;
}

std::vector<GlyphFault> glyph_faults(const GlyphStyle& style) {
  // The font's own shapes: the small font at its largest size, where no
  // stroke runs into another.
  settextstyle(SMALL_FONT, HORIZ_DIR, 10);
  // Runs parallel to style.characters: entry i belongs to character i, and the second loop relies
  // on that.
  std::vector<int> own_loops;
  for (char c : style.characters) own_loops.push_back(glyph_loops(glyph_bitmap(c)));
  settextstyle(style.font, HORIZ_DIR, style.size);
  // The triplex's doubled strokes close specks between them that are no
  // loops; its loops are looked at where it is drawn with single strokes.
  const bool single = graph_text_single_strokes();
  std::vector<GlyphFault> faults;
  for (size_t i = 0; i < style.characters.size(); ++i) {
    const char c = style.characters[i];
    const GlyphBitmap g = glyph_bitmap(c);
    const int loops = glyph_loops(g);
    // Extra loops are reported, such as a gap closed by strokes running together at a small size;
    // fewer loops than the font's own shape are not.
    if (single && loops > own_loops[i])
      faults.push_back({c, std::to_string(loops) + " loops (its shape has " + std::to_string(own_loops[i]) + ")"});
    if (style.font == SMALL_FONT) {
      bool edge = false;
      // The next character starts right after this column, so ink here would leave no gap between
      // the two.
      for (int y = 0; y < g.height; ++y) edge = edge || g.at(g.width - 1, y);
      if (edge) faults.push_back({c, "ink in the cell's last column"});
    }
  }
  settextstyle(SMALL_FONT, HORIZ_DIR, 0);
  return faults;
}

bool write_glyph_sheet(const AdapterGlyphs& adapter, const std::string& path, std::string* error) {
  if (!open_glyph_mode(adapter)) {
    *error = std::string(adapter.adapter) + ": the mode does not open";
    return false;
  }
  // Magnified at the monitor's shape (a pixel stands pixel_aspect times as
  // tall as wide), each style so that its cells stand about CELL_HEIGHT
  // high and the sheet is at most MAX_WIDTH across.
  const double aspect = graph_frame().pixel_aspect;
  constexpr int PER_ROW = 24, GAP = 4, MARGIN = 12, CELL_HEIGHT = 84, MAX_WIDTH = 1400;

  // The bitmaps of one style, kept so that the sheet can be sized before it is drawn. Entry i of
  // clash belongs to glyph i; cell_w and cell_h are the largest glyph's.
  struct Band {
    std::vector<GlyphBitmap> glyphs;
    std::vector<bool> clash;
    std::vector<GlyphBitmap> samples;
    int cell_w = 0, cell_h = 0;
    int sx = 1, sy = 1;
  };
  std::vector<Band> bands;
  // The height is added up here in the same steps by which y advances in the drawing loop below. A
  // change to the spacing in one has to be made in the other, or the bands are cut off or leave
  // empty space.
  int width = 0, height = MARGIN;
  for (const GlyphStyle& st : adapter.styles) {
    Band b;
    const std::vector<GlyphPair> close = close_glyph_pairs(st, GLYPH_MIN_DISTANCE);
    const std::vector<GlyphFault> faults = glyph_faults(st);
    // Set again because both checks above end in the small font at size 0, which the bitmaps would
    // otherwise be drawn in.
    settextstyle(st.font, HORIZ_DIR, st.size);
    for (char c : st.characters) {
      b.glyphs.push_back(glyph_bitmap(c));
      b.clash.push_back(std::any_of(close.begin(), close.end(), [c](const GlyphPair& p) { return p.a == c || p.b == c; }) ||
                        std::any_of(faults.begin(), faults.end(), [c](const GlyphFault& f) { return f.c == c; }));
      b.cell_w = std::max(b.cell_w, b.glyphs.back().width);
      b.cell_h = std::max(b.cell_h, b.glyphs.back().height);
    }
    for (const std::string& s : samples_of(st)) b.samples.push_back(text_bitmap(s));
    // With a cell 10 rows high and an aspect of 1.2, 84 / 12 gives a scale of 7. The loop below
    // lowers it while the band is too wide, but not under 1, and sy then becomes 7 * 1.2 = 8.4,
    // rounded to 8.
    b.sx = std::max(1, static_cast<int>(std::lround(CELL_HEIGHT / (b.cell_h * aspect))));
    auto band_width = [&](int scale) {
      int w = PER_ROW * (b.cell_w * scale + GAP);
      for (const GlyphBitmap& g : b.samples) w = std::max(w, g.width * scale);
      return w + 2 * MARGIN;
    };
    while (b.sx > 1 && band_width(b.sx) > MAX_WIDTH) --b.sx;
    b.sy = std::max(1, static_cast<int>(std::lround(b.sx * aspect)));
    const int sx = b.sx, sy = b.sy;
    // Rounded up: 95 glyphs at 24 to a row take (95 + 23) / 24 = 4 rows.
    const int rows = (static_cast<int>(b.glyphs.size()) + PER_ROW - 1) / PER_ROW;
    width = std::max(width, PER_ROW * (b.cell_w * sx + GAP) + 2 * MARGIN);
    height += rows * (b.cell_h * sy + GAP) + GAP;
    for (const GlyphBitmap& g : b.samples) {
      width = std::max(width, g.width * sx + 2 * MARGIN);
      height += g.height * sy + GAP;
    }
    height += MARGIN;
    bands.push_back(std::move(b));
  }
  settextstyle(SMALL_FONT, HORIZ_DIR, 0);

  Canvas canvas(width, height, SHEET_BACK);
  int y = MARGIN;
  for (const Band& b : bands) {
    const int sx = b.sx, sy = b.sy;
    // A rule two pixels thick in the middle of the margin above the band; for the first band, with
    // y at 12, it fills rows 5 and 6.
    canvas.fill(0, y - MARGIN / 2 - 1, width, 2, STYLE_RULE);
    for (size_t i = 0; i < b.glyphs.size(); ++i) {
      const int col = static_cast<int>(i) % PER_ROW, row = static_cast<int>(i) / PER_ROW;
      const int x = MARGIN + col * (b.cell_w * sx + GAP), gy = y + row * (b.cell_h * sy + GAP);
      // The frame reaches one pixel beyond the cell on each side, which leaves two of the four
      // pixels of GAP as sheet background between neighbours.
      canvas.fill(x - 1, gy - 1, b.cell_w * sx + 2, b.cell_h * sy + 2, CELL_LINE);
      put_bitmap(canvas, b.glyphs[i], x, gy, sx, sy, b.clash[i] ? CELL_CLASH : CELL_BACK);
    }
    y += (static_cast<int>(b.glyphs.size()) + PER_ROW - 1) / PER_ROW * (b.cell_h * sy + GAP) + GAP;
    for (const GlyphBitmap& g : b.samples) {
      put_bitmap(canvas, g, MARGIN, y, sx, sy, CELL_BACK);
      y += g.height * sy + GAP;
    }
    y += MARGIN;
  }
  // The canvas holds its own pixels, so the screen is no longer needed, and the mode is closed
  // whether or not the file can be written.
  closegraph();
  return save_png(canvas, path, error);
}
