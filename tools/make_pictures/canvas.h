// A small raster of colour numbers in which one picture is composed before it
// is handed to the graphics library, and the shapes the pictures are made of:
// filled polygons sampled per pixel, octagons and their insets.
#pragma once
#include <cstdint>
#include <vector>

struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height colour numbers, row by row
};

struct Point2 {
  double x, y;  // pixel units, (0, 0) the top-left corner of pixel (0, 0)
};

// A region of the canvas: one flag a pixel.
struct Region {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> inside;
};

Canvas make_canvas(int width, int height, uint8_t colour);
uint8_t canvas_at(const Canvas& canvas, int x, int y);
void canvas_set(Canvas& canvas, int x, int y, uint8_t colour);
// Colours every pixel of the region.
void paint_region(Canvas& canvas, const Region& region, uint8_t colour);

Region empty_region(int width, int height);
bool region_at(const Region& region, int x, int y);
// Pixels of which at least half the area lies inside the polygon (sampled on
// a 4 x 4 grid, even-odd rule).
Region polygon_region(int width, int height, const std::vector<Point2>& polygon);
// The eight corners of an octagon filling the box (left, top)-(right, bottom),
// each corner cut by the given share of the box's width and height. A share
// of 1 - 1/sqrt(2) gives a regular octagon when the box looks square.
std::vector<Point2> octagon(double left, double top, double right, double bottom, double cut);
// a without b.
Region region_minus(const Region& a, const Region& b);
// Pixels within dx columns and dy rows of the region (a box-shaped dilation).
Region region_grow(const Region& region, int dx, int dy);
