// Text of our graphics library: the text style and its metrics per mode, and
// the stroke fonts drawn with lines.
//
// Metrics. A style's size is set by the rows of its capital letters
// (cap_rows: the rows an "H" covers), chosen per screen height. The cell of
// every string has one blank row on top (show_text's bar starts below it),
// then the glyphs from the cap line down to the lowest descender; textheight
// is the height of that cell and the same for every string.
//
// Across, the triplex keeps its proportional widths, scaled by the pixel
// aspect of the mode so that it looks alike on every monitor. The small font
// is set in cells of one width, so that the side panel's text columns line
// up as the program expects ("Auto  Off  " with "On " written at column 7):
// seventeen cells fit across the panel. A glyph wider than its cell is
// narrowed; the cell's last column stays blank.
//
// Side panel (small font, size 0), cell width x textheight, cap rows:
//   640x200, 320x200: 6 (5 at 320) x 5, 4 rows counted, drawn from the
//                     panel raster: 5 rows of capitals, 1 of descenders
//   640x350: 6 x 10, 7 rows     720x348, 720x350: 7 x 10, 7 rows
//   640x400, 640x480: 6 x 11, 8 rows
// Any small-font style whose capitals come to 5 rows (the column labels of
// Hercules, size 2) is drawn from the raster as well.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/graph.h"
#include "platform/graph_internal.h"
#include "platform/stroke_font.h"

namespace {

struct TextStyle {
  int16_t font = DEFAULT_FONT;
  int16_t direction = HORIZ_DIR;
  int16_t size = 1;
  const StrokeFontData* data = &small_stroke_font;
  const RasterFontData* raster = nullptr;  // drawn pixel by pixel instead
  double sy = 1;        // pixels per font unit from the cap line to the base line
  int cap_rows = 1;     // rows of an "H"
  int descent_rows = 0; // rows below the base line
  int height = 1;       // textheight
  int advance[STROKE_CHAR_COUNT] = {};
  double sx[STROKE_CHAR_COUNT] = {};      // pixels per font unit across
  double origin[STROKE_CHAR_COUNT] = {};  // pixel column of font x = 0
};
TextStyle style;

int round_half_up(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// Rows of an "H" in the small font at size 0 (the side panel's text).
int panel_cap_rows(int height) {
  switch (height) {
    case 200: return 4;
    case 348: case 350: return 7;
    case 400: case 480: return 8;
    default: return std::max(3, round_half_up(height / 50.0));
  }
}

// Character cell width of the small font at size 0: seventeen cells fit
// across the side panel (110 pixels wide at 640, 126 at 720, 96 at 320).
int panel_cell_width(int width) {
  switch (width) {
    case 320: return 5;
    case 640: return 6;
    case 720: return 7;
    default: return std::max(3, round_half_up(width * 6 / 640.0));
  }
}

// Glyph c of the drawing font centred in the pixel columns 0 .. ink of its
// advance, at the natural scale or narrowed to fit.
void fit_in_columns(int c, int ink, double natural) {
  const StrokeGlyph& g = style.data->glyphs[c];
  int xmin = 127, xmax = -128;
  const int8_t* pt = style.data->points + 2 * g.first;
  for (int i = 0; i < g.count; ++i, pt += 2) {
    if (pt[0] == STROKE_PEN_UP) continue;
    xmin = std::min<int>(xmin, pt[0]);
    xmax = std::max<int>(xmax, pt[0]);
  }
  if (xmin > xmax) { style.sx[c] = natural; style.origin[c] = 0; return; }
  double sx = natural;
  if (xmax > xmin && (xmax - xmin) * sx > ink) sx = ink / double(xmax - xmin);
  style.sx[c] = sx;
  style.origin[c] = ink / 2.0 - (xmin + xmax) / 2.0 * sx;
}

void compute_metrics() {
  const GraphFrame& f = graph_state.frame;
  const bool open = f.open && f.width > 0 && f.height > 0;
  const int w = open ? f.width : 640, h = open ? f.height : 480;
  const double aspect = open ? f.pixel_aspect : 1.0;
  const bool triplex = style.font == TRIPLEX_FONT;
  style.data = triplex ? &triplex_stroke_font : &small_stroke_font;
  style.raster = nullptr;

  const int panel_rows = panel_cap_rows(h);
  int cap_rows;
  if (triplex) cap_rows = std::max(3, round_half_up((style.size == 0 ? 4 : style.size) * h / 67.0));
  else if (style.size == 0) cap_rows = panel_rows;
  else cap_rows = std::max(3, round_half_up(style.size * h / 140.0));

  const double cap_units = STROKE_BASE_LINE - STROKE_CELL_TOP;
  const double descent_units = STROKE_CELL_BOTTOM - STROKE_BASE_LINE;
  style.cap_rows = cap_rows;
  style.sy = (cap_rows - 1) / cap_units;
  style.descent_rows = round_half_up(descent_units * style.sy);
  // On 200-line screens the side panel's rows are 8 pixels apart: the text
  // with its bar must stay within them, so textheight counts no descenders.
  const bool panel_200 = !triplex && style.size == 0 && h <= 200;
  if (panel_200) style.descent_rows = 0;
  style.height = 1 + cap_rows + style.descent_rows;
  const double natural = style.sy * aspect;  // looks as on a square-pixel screen

  if (triplex) {
    // Proportional: each glyph keeps its own width. Where capitals stand six
    // rows high or less and a font unit is under half a pixel across (the
    // message boxes of the 320-pixel modes), the triplex's doubled and
    // tripled strokes run into one another, so its glyphs are drawn with
    // the small font's single strokes, centred in the triplex's widths.
    const bool single_strokes = cap_rows <= 6 && natural < 0.5;
    if (single_strokes) style.data = &small_stroke_font;
    for (int c = 0; c < STROKE_CHAR_COUNT; ++c) {
      const StrokeGlyph& g = triplex_stroke_font.glyphs[c];
      style.advance[c] = std::max(1, round_half_up((g.right - g.left) * natural));
      style.sx[c] = natural;
      style.origin[c] = -g.left * natural;
      if (single_strokes) fit_in_columns(c, style.advance[c] - 1, natural);
    }
    return;
  }
  // The small font is set in cells of one width, so that text columns line
  // up; a glyph wider than its cell is narrowed to fit, leaving one blank
  // column on the right.
  const int cell = std::max(2, round_half_up(panel_cell_width(w) * (cap_rows - 1) /
                                             double(panel_rows - 1)));
  const int ink = cell - 2;  // last column an ink pixel may use
  // Strokes as short as four or five rows merge into one another, so the
  // small font is drawn from a raster made for that size: capitals five rows
  // high and descenders one more. On the 200-line side panel that reaches
  // two rows below textheight, the last row the bar of reversed text covers
  // (the rows stay 8 pixels apart and every text keeps its place).
  if (panel_200 || cap_rows == RASTER_CAP_ROWS)
    style.raster = ink + 1 <= 4 ? &narrow_panel_raster : &wide_panel_raster;
  for (int c = 0; c < STROKE_CHAR_COUNT; ++c) {
    style.advance[c] = cell;
    fit_in_columns(c, ink, natural);
  }
}

// Pixel row in the cell of a font y: one blank row, the capitals from the
// cap line to the base line, then the descenders.
int row_of(double y) {
  if (y <= STROKE_BASE_LINE) return 1 + round_half_up((y - STROKE_CELL_TOP) * style.sy);
  const double descent_units = STROKE_CELL_BOTTOM - STROKE_BASE_LINE;
  return style.cap_rows + round_half_up((y - STROKE_BASE_LINE) * style.descent_rows / descent_units);
}

int glyph_index(char ch) {
  const int c = static_cast<unsigned char>(ch);
  if (c < STROKE_FIRST_CHAR || c >= STROKE_FIRST_CHAR + STROKE_CHAR_COUNT) return 0;  // blank
  return c - STROKE_FIRST_CHAR;
}

}  // namespace

void graph_reset_text() {
  style.font = DEFAULT_FONT;
  style.direction = HORIZ_DIR;
  style.size = 1;
  compute_metrics();
}

bool graph_text_single_strokes() { return style.data == &small_stroke_font; }

void settextstyle(int16_t font, int16_t direction, int16_t size) {
  if (font != DEFAULT_FONT && font != SMALL_FONT && font != TRIPLEX_FONT) {
    graph_state.result = grInvalidFont;
    font = DEFAULT_FONT;
  } else if (!graph_font_registered(font)) {
    graph_state.result = grFontNotRegistered;
    font = DEFAULT_FONT;
  }
  style.font = font;
  style.direction = HORIZ_DIR;  // only horizontal text is offered
  (void)direction;
  style.size = size < 0 ? 0 : size > 10 ? 10 : size;
  compute_metrics();
}

int16_t textwidth(const char* text) {
  if (!text) return 0;
  int32_t w = 0;
  for (const char* p = text; *p; ++p) w += style.advance[glyph_index(*p)];
  return static_cast<int16_t>(std::min<int32_t>(w, INT16_MAX));
}

int16_t textheight(const char* /*text*/) { return static_cast<int16_t>(style.height); }

namespace {
constexpr uint64_t KEPT_TEXTS = 256;
std::string drawn_texts[KEPT_TEXTS];
uint64_t texts_drawn = 0;
}  // namespace

uint64_t graph_text_mark() { return texts_drawn; }

bool graph_text_since(uint64_t mark, const char* needle) {
  const uint64_t first = std::max(mark, texts_drawn > KEPT_TEXTS ? texts_drawn - KEPT_TEXTS : 0);
  for (uint64_t i = first; i < texts_drawn; ++i)
    if (drawn_texts[i % KEPT_TEXTS].find(needle) != std::string::npos) return true;
  return false;
}

void outtextxy(int16_t x, int16_t y, const char* text) {
  if (!text) return;
  drawn_texts[texts_drawn++ % KEPT_TEXTS] = text;
  const uint8_t colour = graph_colour(graph_state.colour);
  const int16_t mode = graph_state.write_mode;
  graph_state.write_mode = COPY_PUT;  // text is always copied
  const int bottom = style.height - 1;
  int32_t pen = x;
  if (style.raster) {
    const int columns = std::min(RASTER_COLUMNS, style.advance[0]);
    for (const char* p = text; *p; ++p) {
      const int c = glyph_index(*p);
      const uint8_t* rows = style.raster->rows + c * RASTER_ROWS;
      for (int r = 0; r < RASTER_ROWS; ++r)
        for (int col = 0; col < columns; ++col)
          if (rows[r] & (0x80 >> col)) graph_line(pen + col, y + 1 + r, pen + col, y + 1 + r, colour);
      pen += style.advance[c];
    }
    graph_state.write_mode = mode;
    graph_drawn();
    return;
  }
  for (const char* p = text; *p; ++p) {
    const int c = glyph_index(*p);
    const StrokeGlyph& g = style.data->glyphs[c];
    const int right = style.advance[c] - 1;
    const int8_t* pts = style.data->points + 2 * g.first;
    for (int start = 0; start < g.count;) {
      int end = start;
      int xmin = 127, xmax = -128, ymin = 127, ymax = -128;
      for (; end < g.count && pts[2 * end] != STROKE_PEN_UP; ++end) {
        xmin = std::min<int>(xmin, pts[2 * end]); xmax = std::max<int>(xmax, pts[2 * end]);
        ymin = std::min<int>(ymin, pts[2 * end + 1]); ymax = std::max<int>(ymax, pts[2 * end + 1]);
      }
      if (end > start) {
        auto column = [&](double fx) {
          return pen + std::clamp(round_half_up(style.origin[c] + fx * style.sx[c]), 0, right);
        };
        auto row = [&](double fy) { return int32_t(y) + std::clamp(row_of(fy), 1, bottom); };
        if (end - start > 1 && (xmax - xmin) * style.sx[c] < 1.5 && (ymax - ymin) * style.sy < 1.0) {
          // A dot (of i, j, the full stop) smaller than two pixels: two
          // columns (within the glyph's cell), so that it reads as a dot
          // and ":" stands apart from ".", and a second row above it or
          // else below it where that keeps a blank row between the dot and
          // the glyph's other strokes (so "." stands apart from the blank,
          // and the dot of "!" from its stem); the dot of i and j stays one
          // row high.
          const int32_t dx = column((xmin + xmax) / 2.0), dy = row((ymin + ymax) / 2.0);
          const int32_t dx2 = dx + 1 <= pen + right ? dx + 1 : dx > pen ? dx - 1 : dx;
          graph_line(std::min(dx, dx2), dy, std::max(dx, dx2), dy, colour);
          auto clear_of_strokes = [&](int32_t r) {
            if (r < int32_t(y) + 1 || r > int32_t(y) + bottom) return false;
            for (int s = 0; s < g.count;) {
              int e = s, lo = 127, hi = -128;
              for (; e < g.count && pts[2 * e] != STROKE_PEN_UP; ++e) {
                lo = std::min<int>(lo, pts[2 * e + 1]);
                hi = std::max<int>(hi, pts[2 * e + 1]);
              }
              if (s != start && e > s && r >= row(lo) - 1 && r <= row(hi) + 1) return false;
              s = e + 1;
            }
            return true;
          };
          const int32_t extra = clear_of_strokes(dy - 1) ? dy - 1 : clear_of_strokes(dy + 1) ? dy + 1 : dy;
          graph_line(std::min(dx, dx2), extra, std::max(dx, dx2), extra, colour);
        } else {
          int32_t lx = column(pts[2 * start]), ly = row(pts[2 * start + 1]);
          if (end - start == 1) graph_line(lx, ly, lx, ly, colour);
          for (int i = start + 1; i < end; ++i) {
            const int32_t ax = column(pts[2 * i]), ay = row(pts[2 * i + 1]);
            graph_line(lx, ly, ax, ay, colour);
            lx = ax;
            ly = ay;
          }
        }
      }
      start = end + 1;
    }
    pen += style.advance[c];
  }
  graph_state.write_mode = mode;
  graph_drawn();
}
