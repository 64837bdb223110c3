#include "piece_art.h"

#include <algorithm>
#include <cmath>

#include "glyphs.h"

namespace {

// Corner cut of a regular octagon, as a share of its box.
constexpr double OCTAGON_CUT = 0.29289321881345254;

// The Hanja of each piece code; index 0 and 8 unused.
constexpr uint32_t HANJA[16] = {
    0,      0x5352 /* 卒 */, 0x58EB /* 士 */, 0x8C61 /* 象 */, 0x99AC /* 馬 */,
    0x5305 /* 包 */, 0x8ECA /* 車 */, 0x695A /* 楚 */, 0,      0x5175 /* 兵 */,
    0x58EB /* 士 */, 0x8C61 /* 象 */, 0x99AC /* 馬 */, 0x5305 /* 包 */, 0x8ECA /* 車 */,
    0x6F22 /* 漢 */,
};

int units_x(double units) { return std::max(1, static_cast<int>(std::lround(units))); }
int units_y(const PictureClass& pc, double units) {
  return std::max(1, static_cast<int>(std::lround(units / pc.pixel_aspect)));
}

// The octagon of a w x h box inset by (ix, iy) pixels on every side.
Region inset_octagon(int w, int h, int ix, int iy) {
  return polygon_region(w, h, octagon(ix, iy, w - ix, h - iy, OCTAGON_CUT));
}

struct PieceShape {
  int w = 0, h = 0;
  Region outer;       // the whole figure
  Region face;        // inside the outline
  Region ring;        // the inner ring (may be empty)
  Region glyph_area;  // where the Hanja may be drawn
};

PieceShape make_shape(const PictureClass& pc, SizeClass size, bool with_ring) {
  PieceShape s;
  s.w = piece_width(pc, size);
  s.h = piece_height(pc, size);
  const int ex = units_x(pc.edge_units), ey = units_y(pc, pc.edge_units);
  s.outer = inset_octagon(s.w, s.h, 0, 0);
  s.face = inset_octagon(s.w, s.h, ex, ey);
  s.ring = empty_region(s.w, s.h);
  int ix = ex + 1, iy = ey + 1;
  if (with_ring) {
    const int gx = units_x(1.0), gy = units_y(pc, 1.0);
    const Region ring_outer = inset_octagon(s.w, s.h, ex + gx, ey + gy);
    const Region ring_inner = inset_octagon(s.w, s.h, ex + gx + 1, ey + gy + 1);
    s.ring = region_minus(ring_outer, ring_inner);
    ix = ex + gx + 1;
    iy = ey + gy + 1;
  }
  s.glyph_area = inset_octagon(s.w, s.h, ix, iy);
  return s;
}

// Renders the Hanja as large as fits, centred: its ink box inside the face's
// box and hardly any ink (one pixel in fifty) in the octagon's cut corners,
// where it is dropped when drawn.
bool place_glyph(const PictureClass& pc, const PieceShape& s, uint32_t codepoint, GlyphBitmap& glyph,
                 int& ox, int& oy) {
  int left = s.w, right = -1, top = s.h, bottom = -1;
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x)
      if (region_at(s.glyph_area, x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (bottom < 0) return false;
  for (int em_h = bottom - top + 3; em_h >= 4; --em_h) {
    const int em_w = std::max(4, static_cast<int>(std::lround(em_h * pc.pixel_aspect)));
    if (!render_glyph(codepoint, em_w, em_h, pc.glyph_threshold, pc.glyph_embolden, glyph)) return false;
    if (glyph.width == 0 || glyph.width > right - left + 1 || glyph.height > bottom - top + 1) continue;
    ox = left + (right - left + 1 - glyph.width) / 2;
    oy = top + (bottom - top + 1 - glyph.height) / 2;
    int ink = 0, outside = 0;
    for (int y = 0; y < glyph.height; ++y)
      for (int x = 0; x < glyph.width; ++x)
        if (glyph.ink[static_cast<size_t>(y * glyph.width + x)]) {
          ++ink;
          if (!region_at(s.glyph_area, ox + x, oy + y)) ++outside;
        }
    if (outside * 50 <= ink) return true;
  }
  return false;
}

bool draw_piece(const PictureClass& pc, int piece, Canvas& out, std::string& error) {
  const SideLook& look = piece < 8 ? pc.cho : pc.han;
  const PieceShape s = make_shape(pc, size_class_of(piece), look.ring != RING_NONE);
  out = make_canvas(s.w, s.h, 0);
  paint_region(out, s.outer, static_cast<uint8_t>(look.edge));
  paint_region(out, s.face, static_cast<uint8_t>(look.face));
  if (look.ring != RING_NONE) paint_region(out, s.ring, static_cast<uint8_t>(look.ring));
  GlyphBitmap glyph;
  int ox = 0, oy = 0;
  if (!place_glyph(pc, s, HANJA[piece], glyph, ox, oy)) {
    error = "the font cannot draw the Hanja of piece " + std::to_string(piece);
    return false;
  }
  for (int y = 0; y < glyph.height; ++y)
    for (int x = 0; x < glyph.width; ++x)
      if (glyph.ink[static_cast<size_t>(y * glyph.width + x)] && region_at(s.glyph_area, ox + x, oy + y))
        canvas_set(out, ox + x, oy + y, static_cast<uint8_t>(look.glyph));
  return true;
}

Canvas draw_mask(const PictureClass& pc, SizeClass size) {
  const PieceShape s = make_shape(pc, size, false);
  Canvas c = make_canvas(s.w, s.h, static_cast<uint8_t>(all_bits(pc)));
  paint_region(c, s.outer, 0);
  return c;
}

// All bits set but for corner brackets, which the AND turns black; the face
// of a piece is tinted where the mode has colours to spare.
Canvas draw_highlight(const PictureClass& pc, SizeClass size) {
  const PieceShape s = make_shape(pc, size, false);
  Canvas c = make_canvas(s.w, s.h, static_cast<uint8_t>(all_bits(pc)));
  paint_region(c, s.face, static_cast<uint8_t>(pc.highlight_tint & all_bits(pc)));
  const int tx = units_x(2.0), ty = units_y(pc, 2.0);
  const int lx = std::max(tx + 1, static_cast<int>(std::lround(s.w * 0.25)));
  const int ly = std::max(ty + 1, static_cast<int>(std::lround(s.h * 0.25)));
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x) {
      const int dx = std::min(x, s.w - 1 - x);  // distance from the nearer side
      const int dy = std::min(y, s.h - 1 - y);
      if ((dy < ty && dx < lx) || (dx < tx && dy < ly)) canvas_set(c, x, y, 0);
    }
  return c;
}

// A pointer whose tip is the picture's top-left corner: its body and the
// black edge around it.
struct CursorShape {
  int w = 0, h = 0;
  Region body, edge;
};

CursorShape make_cursor_shape(const PictureClass& pc) {
  static const Point2 ARROW[] = {{0, 0}, {0, 16}, {4, 12.5}, {7, 19}, {9.5, 18}, {6.5, 11.5}, {11.5, 11.5}};
  constexpr double ARROW_W = 11.5, ARROW_H = 19;
  const int ex = units_x(1.0), ey = units_y(pc, 1.0);
  const int body_h = pc.cursor_height - 2 * ey;
  const double scale_y = body_h / ARROW_H;                    // pixels per arrow unit, down
  const double scale_x = body_h * pc.pixel_aspect / ARROW_H;  // and across
  CursorShape c;
  c.w = static_cast<int>(std::ceil(ARROW_W * scale_x)) + 2 * ex;
  c.h = pc.cursor_height;
  std::vector<Point2> poly;
  for (const Point2& p : ARROW) poly.push_back({ex + p.x * scale_x, ey + p.y * scale_y});
  c.body = polygon_region(c.w, c.h, poly);
  c.edge = region_grow(c.body, ex, ey);
  return c;
}

Canvas draw_cursor(const PictureClass& pc) {
  const CursorShape s = make_cursor_shape(pc);
  Canvas c = make_canvas(s.w, s.h, 0);
  paint_region(c, s.edge, static_cast<uint8_t>(pc.cursor_edge));
  paint_region(c, s.body, static_cast<uint8_t>(pc.cursor_body));
  return c;
}

Canvas draw_cursor_mask(const PictureClass& pc) {
  const CursorShape s = make_cursor_shape(pc);
  Canvas c = make_canvas(s.w, s.h, static_cast<uint8_t>(all_bits(pc)));
  paint_region(c, s.edge, 0);
  return c;
}

}  // namespace

bool draw_piece_picture(const PictureClass& pc, int piece, Canvas& out, std::string& error) {
  return draw_piece(pc, piece, out, error);
}

Canvas draw_piece_mask(const PictureClass& pc, SizeClass size) { return draw_mask(pc, size); }

SizeClass size_class_of(int piece) {
  const int t = piece > 8 ? piece - 8 : piece;
  if (t == 7) return SIZE_LARGE;
  if (t >= 3) return SIZE_MEDIUM;
  return SIZE_SMALL;
}

int16_t piece_height(const PictureClass& pc, SizeClass size) {
  switch (size) {
    case SIZE_LARGE: return pc.large_height;
    case SIZE_MEDIUM: return pc.medium_height;
    case SIZE_SMALL: break;
  }
  return pc.small_height;
}

int16_t piece_width(const PictureClass& pc, SizeClass size) {
  const long w = std::lround(piece_height(pc, size) * pc.pixel_aspect);
  return static_cast<int16_t>(std::min<long>(w, pc.square_width - 2));
}

bool draw_class_pictures(const PictureClass& pc, std::vector<Canvas>& slots, std::string& error) {
  // Neighbouring pieces must not touch: every size stays below the pitch.
  for (int size = SIZE_LARGE; size <= SIZE_SMALL; ++size) {
    const SizeClass sc = static_cast<SizeClass>(size);
    if (piece_width(pc, sc) >= pc.square_width || piece_height(pc, sc) >= pc.square_height ||
        piece_height(pc, sc) < 8) {
      error = std::string("the piece sizes of ") + pc.file_name + " do not fit its squares";
      return false;
    }
  }
  if (pc.cursor_height < 6 || pc.cursor_height > pc.square_height) {
    error = std::string("the cursor of ") + pc.file_name + " does not fit its squares";
    return false;
  }
  slots.assign(PICTURE_SLOTS, Canvas{});
  slots[SLOT_CURSOR] = draw_cursor(pc);
  slots[SLOT_CURSOR_MASK] = draw_cursor_mask(pc);
  for (int piece = 1; piece <= 15; ++piece) {
    if (piece == 8) continue;
    if (!draw_piece(pc, piece, slots[static_cast<size_t>(piece)], error)) return false;
  }
  for (int size = SIZE_LARGE; size <= SIZE_SMALL; ++size) {
    slots[static_cast<size_t>(SLOT_MASK_LARGE + size)] = draw_mask(pc, static_cast<SizeClass>(size));
    slots[static_cast<size_t>(SLOT_HIGHLIGHT_LARGE + size)] = draw_highlight(pc, static_cast<SizeClass>(size));
  }
  return true;
}
