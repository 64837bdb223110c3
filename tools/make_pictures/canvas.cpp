/*
 * Pictures and shapes are kept as flat row-by-row arrays, a Canvas holding colour numbers and a
 * Region holding flags. Shapes begin as polygon corners, polygon_region turns them into flags,
 * region_minus and region_grow derive new regions from those, and paint_region puts the result on
 * a canvas. Pixel reads and writes are bounds-checked, so shapes may hang over the border and are
 * simply clipped.
 */
#include "canvas.h"

#include <cstddef>

Canvas make_canvas(int width, int height, uint8_t colour) {
  Canvas c;
  c.width = width;
  c.height = height;
  c.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), colour);
  return c;
}

uint8_t canvas_at(const Canvas& canvas, int x, int y) {
  // Outside the canvas the answer is 0, which a caller cannot tell from a real pixel of colour 0.
  if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return 0;
  return canvas.pixels[static_cast<size_t>(y) * static_cast<size_t>(canvas.width) + static_cast<size_t>(x)];
}

void canvas_set(Canvas& canvas, int x, int y, uint8_t colour) {
  if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return;
  canvas.pixels[static_cast<size_t>(y) * static_cast<size_t>(canvas.width) + static_cast<size_t>(x)] = colour;
}

void paint_region(Canvas& canvas, const Region& region, uint8_t colour) {
  for (int y = 0; y < region.height; ++y)
    for (int x = 0; x < region.width; ++x)
      if (region_at(region, x, y)) canvas_set(canvas, x, y, colour);
}

Region empty_region(int width, int height) {
  Region r;
  r.width = width;
  r.height = height;
  r.inside.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  return r;
}

bool region_at(const Region& region, int x, int y) {
  if (x < 0 || y < 0 || x >= region.width || y >= region.height) return false;
  return region.inside[static_cast<size_t>(y) * static_cast<size_t>(region.width) + static_cast<size_t>(x)] != 0;
}

static void region_set(Region& region, int x, int y) {
  if (x < 0 || y < 0 || x >= region.width || y >= region.height) return;
  region.inside[static_cast<size_t>(y) * static_cast<size_t>(region.width) + static_cast<size_t>(x)] = 1;
}

static bool point_in_polygon(const std::vector<Point2>& poly, double px, double py) {
  bool in = false;
  const size_t n = poly.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const Point2& a = poly[i];
    const Point2& b = poly[j];
    // Counts the edges crossed by a ray going right from the point; an odd count means inside.
    // Because one end is tested with > and the other is not, a corner shared by two edges is not
    // counted twice, and horizontal edges drop out, which keeps b.y - a.y from being zero below.
    if ((a.y > py) != (b.y > py)) {
      const double cross_x = a.x + (py - a.y) * (b.x - a.x) / (b.y - a.y);
      if (px < cross_x) in = !in;
    }
  }
  return in;
}

Region polygon_region(int width, int height, const std::vector<Point2>& polygon) {
  constexpr int SAMPLES = 4;
  Region r = empty_region(width, height);
  if (polygon.size() < 3) return r;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int hits = 0;
      for (int sy = 0; sy < SAMPLES; ++sy)
        for (int sx = 0; sx < SAMPLES; ++sx)
          if (point_in_polygon(polygon, x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES)) ++hits;
      // 8 hits of 16 are enough, so a pixel cut exactly in half counts as inside.
      if (hits * 2 >= SAMPLES * SAMPLES) region_set(r, x, y);
    }
  }
  return r;
}

std::vector<Point2> octagon(double left, double top, double right, double bottom, double cut) {
  const double cx = (right - left) * cut;
  const double cy = (bottom - top) * cut;
  // Corners run clockwise on screen. A box from (0, 0) to (10, 10) with a cut of 0.3 starts (3,
  // 0), (7, 0), (10, 3), (10, 7).
  return {{left + cx, top},     {right - cx, top},     {right, top + cy},   {right, bottom - cy},
          {right - cx, bottom}, {left + cx, bottom},   {left, bottom - cy}, {left, top + cy}};
}

Region region_minus(const Region& a, const Region& b) {
  // The result takes its size from a; where b is smaller it reads as empty, so a is kept there.
  Region r = empty_region(a.width, a.height);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (region_at(a, x, y) && !region_at(b, x, y)) region_set(r, x, y);
  return r;
}

Region region_grow(const Region& region, int dx, int dy) {
  // Grows into a fresh region, since pixels set in place would be found by the scan and grow
  // again. One pixel with dx 1 and dy 2 becomes a 3 x 5 box.
  Region r = empty_region(region.width, region.height);
  for (int y = 0; y < region.height; ++y)
    for (int x = 0; x < region.width; ++x) {
      if (!region_at(region, x, y)) continue;
      for (int v = -dy; v <= dy; ++v)
        for (int u = -dx; u <= dx; ++u) region_set(r, x + u, y + v);
    }
  return r;
}
