// Bars, rectangles, lines and pixels: exact shapes, exclusive-or and clipping.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "graph_fixture.h"
#include "platform/graph.h"

namespace {

// Draws shapes and compares the screen pixel by pixel with a shape computed separately, with a
// pixel count or with a copy taken earlier. Each test opens its own mode; the line colour, the
// fill style and the write mode are global settings that stay in force for the calls after them,
// so exclusive-or is switched back to COPY_PUT once used. Noise serves as background where a test
// must show that pixels are restored, and a black screen where it counts the pixels set.
void open_mode(int16_t driver, int16_t mode) { ASSERT_EQ(open_graph_mode(driver, mode), grOk); }

// Copies the frame, one byte per pixel, so that later drawing does not alter the saved picture. It
// reads the pixels directly and does not depend on getpixel.
std::vector<uint8_t> screen() {
  const GraphFrame& f = graph_frame();
  return std::vector<uint8_t>(f.pixels, f.pixels + f.width * f.height);
}

// The remainder covers all 16 colours; in a mode with fewer, putpixel masks it further.
void fill_noise(unsigned seed) {
  std::srand(seed);
  const GraphFrame& f = graph_frame();
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) putpixel(int16_t(x), int16_t(y), int16_t(std::rand() % 16));
}

// Both corners are inclusive and must be given in order: unlike bar, it does not swap them, and a
// reversed pair counts 0.
int count_set(int16_t l, int16_t t, int16_t r, int16_t b) {
  int n = 0;
  for (int y = t; y <= b; ++y)
    for (int x = l; x <= r; ++x) n += getpixel(int16_t(x), int16_t(y)) != 0;
  return n;
}

TEST(GraphRaster, BarFillsTheRectangleWithTheFillColourWhateverTheCornerOrder) {
  open_mode(VGA, VGAHI);
  struct Corners { int16_t x1, y1, x2, y2; };
  // The same rectangle given from each of its four corners.
  const Corners orders[] = {{10, 20, 30, 25}, {30, 25, 10, 20}, {10, 25, 30, 20}, {30, 20, 10, 25}};
  for (const Corners& c : orders) {
    cleardevice();
    // The line colour differs from the fill colour, so a bar drawn in the wrong one shows.
    setcolor(15);
    setfillstyle(SOLID_FILL, 6);
    bar(c.x1, c.y1, c.x2, c.y2);
    // The scan goes five pixels beyond each side to catch a bar that is too large.
    for (int y = 15; y <= 30; ++y)
      for (int x = 5; x <= 35; ++x) {
        const bool inside = x >= 10 && x <= 30 && y >= 20 && y <= 25;
        ASSERT_EQ(getpixel(int16_t(x), int16_t(y)), inside ? 6 : 0) << x << "," << y;
      }
  }
}

TEST(GraphRaster, RectangleOutlinesOnlyTheEdges) {
  open_mode(EGA, EGAHI);
  setcolor(14);
  rectangle(40, 30, 10, 20);  // corners in any order
  for (int y = 15; y <= 35; ++y)
    for (int x = 5; x <= 45; ++x) {
      // The vertical sides own the corners and the horizontal ones only the columns between, so
      // the inside and the surroundings must both stay 0.
      const bool edge = (x == 10 || x == 40) ? (y >= 20 && y <= 30) : (x > 10 && x < 40 && (y == 20 || y == 30));
      ASSERT_EQ(getpixel(int16_t(x), int16_t(y)), edge ? 14 : 0) << x << "," << y;
    }
}

TEST(GraphRaster, ExclusiveOrRectangleTwiceLeavesTheScreenUnchanged) {
  open_mode(VGA, VGAHI);
  fill_noise(7);
  // Each corner belongs to two sides but must change only once: 101 x 51 gives 2 * 101 + 2 * 51 -
  // 4 = 300. Of (-20, -20) to (20, 20) only the right side, 21 pixels, and the rest of the bottom,
  // 20, are on the screen.
  struct Rect { int16_t l, t, r, b; int outline; };  // outline = pixels changed by one pass
  const Rect rects[] = {
      {100, 100, 100, 100, 1},  {100, 100, 140, 100, 41}, {100, 100, 100, 150, 51},
      {100, 100, 101, 101, 4},  {100, 100, 102, 102, 8},  {100, 100, 200, 150, 2 * 101 + 2 * 51 - 4},
      {200, 150, 100, 100, 2 * 101 + 2 * 51 - 4},        {-20, -20, 20, 20, 21 + 20},
      {600, 440, 700, 500, 40 + 39},                        {INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX, 0},
      {INT16_MIN, 10, INT16_MAX, 20, 2 * 640},              {5, INT16_MIN, 9, INT16_MAX, 2 * 480},
  };
  // Exclusive-or with 15 flips all four bits, so a pixel touched once always differs from before,
  // whatever the noise held there.
  setcolor(15);
  for (const Rect& r : rects) {
    SCOPED_TRACE(testing::Message() << r.l << "," << r.t << " " << r.r << "," << r.b);
    const std::vector<uint8_t> before = screen();
    setwritemode(XOR_PUT);
    rectangle(r.l, r.t, r.r, r.b);
    const std::vector<uint8_t> once = screen();
    int changed = 0;
    // A pixel drawn twice in one pass would return to its old colour and be missing here; with
    // doubled corners the count would fall 4 short.
    for (size_t i = 0; i < once.size(); ++i) changed += once[i] != before[i];
    EXPECT_EQ(changed, r.outline);
    rectangle(r.l, r.t, r.r, r.b);
    setwritemode(COPY_PUT);
    EXPECT_EQ(screen(), before);
  }
}

TEST(GraphRaster, ExclusiveOrAppliesToLinesButNotToBars) {
  open_mode(VGA, VGAHI);
  fill_noise(3);
  const std::vector<uint8_t> before = screen();
  setcolor(9);
  setwritemode(XOR_PUT);
  // Each line is drawn twice in a row, one sloping and one vertical, and must cancel itself over
  // the noise.
  line(3, 7, 400, 300);
  line(3, 7, 400, 300);
  line(50, 50, 50, 300);
  line(50, 50, 50, 300);
  EXPECT_EQ(screen(), before);
  setfillstyle(SOLID_FILL, 5);
  // Drawn twice while exclusive-or is still on: if bars obeyed it, the second would bring the
  // noise back instead of leaving 5.
  bar(10, 10, 20, 20);
  bar(10, 10, 20, 20);
  setwritemode(COPY_PUT);
  EXPECT_EQ(getpixel(15, 15), 5);
}

// Every column (or row, for steep lines) of a line holds exactly one pixel,
// within half a pixel of the ideal line, and both end points are set.
TEST(GraphRaster, LinesHitTheirEndPointsAndFollowTheIdealLine) {
  open_mode(VGA, VGAHI);
  struct Seg { int16_t x1, y1, x2, y2; };
  const Seg segs[] = {{10, 10, 10, 10}, {10, 10, 200, 10}, {200, 40, 10, 40}, {30, 10, 30, 300},
                      {30, 300, 30, 10}, {10, 10, 110, 110}, {110, 10, 10, 110}, {10, 10, 300, 47},
                      {300, 47, 10, 10}, {17, 5, 40, 400},  {40, 400, 17, 5},   {600, 2, 3, 470}};
  setcolor(15);
  for (const Seg& s : segs) {
    SCOPED_TRACE(testing::Message() << s.x1 << "," << s.y1 << " " << s.x2 << "," << s.y2);
    cleardevice();
    line(s.x1, s.y1, s.x2, s.y2);
    EXPECT_EQ(getpixel(s.x1, s.y1), 15);
    EXPECT_EQ(getpixel(s.x2, s.y2), 15);
    const int dx = std::abs(s.x2 - s.x1), dy = std::abs(s.y2 - s.y1);
    // One pixel per step along the longer axis, with no gaps or doubles: (10, 10) to (300, 47) has
    // dx = 290 and dy = 37, so 291 pixels.
    EXPECT_EQ(count_set(0, 0, getmaxx(), getmaxy()), std::max(dx, dy) + 1);
    // Steep lines are walked by row, the others by column; an exact diagonal counts as not steep.
    const bool steep = dy > dx;
    const int from = steep ? std::min(s.y1, s.y2) : std::min(s.x1, s.x2);
    const int to = steep ? std::max(s.y1, s.y2) : std::max(s.x1, s.x2);
    for (int major = from; major <= to; ++major) {
      int hits = 0, minor = 0;
      // Scans across the line over the full screen, 640 columns for a row or 480 rows for a
      // column, so a stray pixel far away also counts as a hit.
      for (int k = 0; k < (steep ? 640 : 480); ++k) {
        const int16_t x = int16_t(steep ? k : major), y = int16_t(steep ? major : k);
        if (getpixel(x, y)) { ++hits; minor = k; }
      }
      ASSERT_EQ(hits, 1) << "at " << major;
      // Keeps the single-point line from computing 0 / 0.
      if (dx != 0 && dy != 0) {
        const double ideal = steep ? s.x1 + double(major - s.y1) * (s.x2 - s.x1) / (s.y2 - s.y1)
                                   : s.y1 + double(major - s.x1) * (s.y2 - s.y1) / (s.x2 - s.x1);
        // The midpoint of (10, 10) to (300, 47), x = 155, has its ideal at 10 + 145 * 37 / 290 =
        // 28.5, so 28 and 29 are both right. The tiny margin absorbs floating-point error in such
        // ties.
        EXPECT_LE(std::fabs(minor - ideal), 0.5 + 1e-9) << "at " << major;
      }
    }
  }
}

TEST(GraphRaster, DrawingClipsAtTheScreenEdgesForAnyCoordinate) {
  open_mode(CGA, CGAC2);  // 320 x 200
  // The extremes matter because a difference such as INT16_MAX - INT16_MIN = 65535 does not fit in
  // 16 bits.
  const int16_t xs[] = {INT16_MIN, -32767, -1000, -1, 0, 319, 320, 1000, INT16_MAX};
  const int16_t ys[] = {INT16_MIN, -1, 0, 199, 200, INT16_MAX};
  setcolor(3);
  setfillstyle(SOLID_FILL, 2);
  for (int16_t x1 : xs)
    for (int16_t y1 : ys)
      for (int16_t x2 : {int16_t(INT16_MIN), int16_t(-1), int16_t(160), int16_t(320), int16_t(INT16_MAX)})
        for (int16_t y2 : {int16_t(INT16_MIN), int16_t(100), int16_t(200), int16_t(INT16_MAX)}) {
          line(x1, y1, x2, y2);
          rectangle(x1, y1, x2, y2);
          bar(x1, y1, x2, y2);
          // Drawn last and in a colour of its own, so the pixel must read 1 whatever the shapes
          // before it left there. Off the screen, getpixel must give 0.
          putpixel(x1, y1, 1);
          EXPECT_EQ(getpixel(x1, y1), (x1 >= 0 && x1 < 320 && y1 >= 0 && y1 < 200) ? 1 : 0);
        }
  // A bar over everything fills the whole screen; lines along the edges too.
  cleardevice();
  bar(INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX);
  EXPECT_EQ(count_set(0, 0, 319, 199), 320 * 200);
  cleardevice();
  line(INT16_MIN, 0, INT16_MAX, 0);
  line(319, INT16_MAX, 319, INT16_MIN);
  EXPECT_EQ(count_set(0, 0, 319, 0), 320);
  EXPECT_EQ(count_set(319, 0, 319, 199), 200);
  // The two lines share the corner (319, 0), hence 320 + 200 - 1.
  EXPECT_EQ(count_set(0, 0, 319, 199), 320 + 199);
  // A rectangle round the screen leaves it untouched.
  cleardevice();
  // All four sides lie exactly one pixel outside, the nearest a rectangle can come without
  // showing.
  rectangle(-1, -1, 320, 200);
  EXPECT_EQ(count_set(0, 0, 319, 199), 0);
}

TEST(GraphRaster, ClearDeviceBlanksTheScreen) {
  open_mode(ATT400, ATT400HI);
  fill_noise(11);
  cleardevice();
  // Reads the frame itself, so the check covers each stored pixel without going through getpixel.
  for (uint8_t p : screen()) ASSERT_EQ(p, 0);
}

}  // namespace
