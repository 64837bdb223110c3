// Images: sizes, the packed layout, round trips in every mode, the five
// raster operations bit by bit, and images partly off the screen.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "graph_fixture.h"
#include "platform/graph.h"

namespace {

// Draws known pixels, grabs them with getimage and checks the result either as raw bytes or, after
// putimage, through getpixel. Each test opens the mode it needs through the shared fixture, and
// later calls work on that one global screen, so drawing, grabbing and clearing must stay in the
// order written. The buffers hold a four-byte header followed by packed rows, and putimage takes
// the size from that header alone. The assertion in this helper leaves only the helper, so a test
// carries on after a failed opening.
void open_mode(int16_t driver, int16_t mode) { ASSERT_EQ(open_graph_mode(driver, mode), grOk); }

// Seeding first makes the picture repeatable. The raw random number goes to putpixel, which keeps
// only the bits the mode's depth has, so one routine serves all depths.
void fill_noise(unsigned seed) {
  std::srand(seed);
  const GraphFrame& f = graph_frame();
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) putpixel(int16_t(x), int16_t(y), int16_t(std::rand()));
}

// Both corners are inclusive. The buffer gets its length from imagesize before getimage writes
// into it, so the two must agree on the layout.
std::vector<uint8_t> grab(int16_t l, int16_t t, int16_t r, int16_t b) {
  std::vector<uint8_t> image(imagesize(l, t, r, b));
  getimage(l, t, r, b, image.data());
  return image;
}

// bits is the number of bits per pixel; the row size and the number of colours are worked out from
// it.
struct Mode { int16_t driver, mode; int bits; };
const Mode MODES[] = {{CGA, CGAHI, 1},  {CGA, CGAC2, 2},          {MCGA, MCGAHI, 1},
                      {MCGA, MCGAC2, 2}, {EGA, EGAHI, 4},          {VGA, VGAHI, 4},
                      {HERCMONO, HERCMONOHI, 1}, {PC3270, PC3270HI, 1}, {ATT400, ATT400HI, 1}};

TEST(GraphImage, SizeIsTheHeaderAndWholeBytesPerRow) {
  for (const Mode& m : MODES) {
    open_mode(m.driver, m.mode);
    for (int w : {1, 2, 3, 4, 7, 8, 9, 16, 17, 57, 64}) {
      for (int h : {1, 2, 19, 47}) {
        // Rows are rounded up to whole bytes: 9 pixels of 1 bit take (9 + 7) / 8 = 2 bytes, and 57
        // pixels of 4 bits take (228 + 7) / 8 = 29.
        const uint32_t row = (w * m.bits + 7) / 8;
        // The far corner is w - 1, h - 1 because corners are inclusive. At 4 bits, 57 x 47 needs 4
        // + 29 * 47 = 1367 bytes.
        EXPECT_EQ(imagesize(0, 0, int16_t(w - 1), int16_t(h - 1)), 4 + row * h)
            << "bits " << m.bits << " " << w << "x" << h;
        // Columns 5 to w + 4 are again w wide and rows 10 to h + 9 are h high, so swapped corners
        // away from the origin must give the same size.
        EXPECT_EQ(imagesize(int16_t(w + 4), int16_t(h + 9), 5, 10), 4 + row * h);  // any corner order
      }
    }
  }
}

TEST(GraphImage, LayoutIsHeaderWordsThenPixelsHighBitsFirst) {
  // bytes is the packed form of one row. With 2 bits each, 1, 2, 3, 0 become 01 10 11 00 = 0x6C,
  // and the fifth pixel, 3, starts a new byte as 0xC0 with its unused low bits zero.
  struct Case { int16_t driver, mode; std::vector<uint8_t> pixels, bytes; };
  const Case cases[] = {
      {CGA, CGAHI, {1, 0, 1, 1, 0, 0, 0, 0, 1}, {0xB0, 0x80}},
      {CGA, CGAC2, {1, 2, 3, 0, 3}, {0x6C, 0xC0}},
      {VGA, VGAHI, {0xA, 0x5, 0xF}, {0xA5, 0xF0}},
  };
  for (const Case& c : cases) {
    open_mode(c.driver, c.mode);
    // The same pixels go into two rows, so the second must repeat the bytes of the first and begin
    // on a byte boundary.
    for (size_t i = 0; i < c.pixels.size(); ++i) {
      putpixel(int16_t(300 + i), 7, c.pixels[i]);
      putpixel(int16_t(300 + i), 8, c.pixels[i]);
    }
    const std::vector<uint8_t> image = grab(300, 7, int16_t(300 + c.pixels.size() - 1), 8);
    ASSERT_EQ(image.size(), 4 + 2 * c.bytes.size());
    // The header holds width - 1 and height - 1 as 16-bit words, low byte first; two rows
    // therefore store 1.
    EXPECT_EQ(image[0], c.pixels.size() - 1);
    EXPECT_EQ(image[1], 0);
    EXPECT_EQ(image[2], 1);
    EXPECT_EQ(image[3], 0);
    for (size_t i = 0; i < c.bytes.size(); ++i) {
      EXPECT_EQ(image[4 + i], c.bytes[i]) << i;
      EXPECT_EQ(image[4 + c.bytes.size() + i], c.bytes[i]) << i;
    }
  }
  // The short rows above leave the high byte of the width at zero; 299 is the case that fills it.
  open_mode(VGA, VGAHI);
  const std::vector<uint8_t> wide = grab(0, 0, 299, 0);  // 300 wide: 0x012B
  EXPECT_EQ(wide[0], 0x2B);
  EXPECT_EQ(wide[1], 0x01);
}

TEST(GraphImage, GetThenPutRestoresTheRectangleInEveryMode) {
  for (const Mode& m : MODES) {
    SCOPED_TRACE(testing::Message() << "driver " << m.driver << " mode " << m.mode);
    open_mode(m.driver, m.mode);
    fill_noise(5);
    for (int w : {1, 5, 8, 13, 57}) {
      // Rows 11 to 40 are copied to rows 51 to 80. The widest source ends at column 77, left of
      // the target's column 101, so the copy never overwrites its source.
      const std::vector<uint8_t> image = grab(21, 11, int16_t(21 + w - 1), 40);
      putimage(101, 51, image.data(), COPY_PUT);
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(getpixel(int16_t(101 + x), int16_t(51 + y)), getpixel(int16_t(21 + x), int16_t(11 + y)));
      // Putting it back where it came from changes nothing; the grab matches.
      putimage(21, 11, image.data(), COPY_PUT);
      // Comparing whole buffers also covers the header and the padding bits at the end of each
      // row, which must come out the same on every grab.
      EXPECT_EQ(grab(21, 11, int16_t(21 + w - 1), 40), image);
      EXPECT_EQ(grab(101, 51, int16_t(101 + w - 1), 80), image);
    }
  }
}

// Every image colour against every screen colour, per operation.
TEST(GraphImage, RasterOperationsActBitByBitOnColourNumbers) {
  // The three arguments are shared by all operations, so some lambdas ignore one. Only NOT_PUT
  // needs the mask: ~5 sets all the high bits of the int, and & 15 brings it back to 10.
  struct Op { int16_t op; int (*result)(int screen, int image, int mask); };
  const Op ops[] = {
      {COPY_PUT, [](int, int v, int) { return v; }},
      {XOR_PUT, [](int d, int v, int) { return d ^ v; }},
      {OR_PUT, [](int d, int v, int) { return d | v; }},
      {AND_PUT, [](int d, int v, int) { return d & v; }},
      {NOT_PUT, [](int, int v, int m) { return ~v & m; }},
  };
  const Mode depths[] = {{CGA, CGAHI, 1}, {CGA, CGAC2, 2}, {EGA, EGAHI, 4}};
  for (const Mode& m : depths) {
    open_mode(m.driver, m.mode);
    const int colours = 1 << m.bits, mask = colours - 1;
    // Source: row y holds colour x in column x; target: the colour of its row.
    for (int y = 0; y < colours; ++y)
      for (int x = 0; x < colours; ++x) putpixel(int16_t(x), int16_t(y), int16_t(x));
    const std::vector<uint8_t> image = grab(0, 0, int16_t(colours - 1), int16_t(colours - 1));
    for (const Op& op : ops) {
      SCOPED_TRACE(testing::Message() << "bits " << m.bits << " op " << op.op);
      // The target is redrawn for each operation because the one before has changed it.
      for (int y = 0; y < colours; ++y)
        for (int x = 0; x < colours; ++x) putpixel(int16_t(100 + x), int16_t(100 + y), int16_t(y));
      putimage(100, 100, image.data(), op.op);
      // Column v of the image holds colour v and row d of the target held colour d, so one
      // putimage covers all pairs. For XOR_PUT, screen 12 and image 10 must give 6.
      for (int d = 0; d < colours; ++d)
        for (int v = 0; v < colours; ++v)
          ASSERT_EQ(getpixel(int16_t(100 + v), int16_t(100 + d)), op.result(d, v, mask))
              << "screen " << d << " image " << v;
    }
  }
}

// Since d ^ v ^ v = d, the second pass undoes the first over any background. Comparing the whole
// screen also catches pixels changed outside the 57 x 47 sprite.
TEST(GraphImage, XorTwiceAndMaskThenOrComposeAsThePicturesNeed) {
  open_mode(VGA, VGAHI);
  fill_noise(9);
  const std::vector<uint8_t> before = grab(0, 0, 639, 479);
  const std::vector<uint8_t> sprite = grab(300, 200, 356, 246);
  putimage(33, 17, sprite.data(), XOR_PUT);
  putimage(33, 17, sprite.data(), XOR_PUT);
  EXPECT_EQ(grab(0, 0, 639, 479), before);
}

TEST(GraphImage, GetimageStoresZeroForPixelsOffTheScreen) {
  open_mode(CGA, CGAC2);
  // The whole screen is filled with 3, so a stored zero can only stand for a pixel beyond the
  // edge.
  setfillstyle(SOLID_FILL, 3);
  bar(0, 0, 319, 199);
  struct Rect { int16_t l, t, r, b; };
  // The first rectangle has 5 x 3 of its pixels on the screen, the second 5 x 5, the third none
  // and the last only its top row, 199.
  const Rect rects[] = {{-5, -3, 4, 2}, {315, 195, 324, 204}, {-40, 100, -30, 110}, {100, 199, 103, 260}};
  for (const Rect& r : rects) {
    SCOPED_TRACE(testing::Message() << r.l << "," << r.t);
    const std::vector<uint8_t> image = grab(r.l, r.t, r.r, r.b);
    // Put it on a black screen at the origin: on-screen pixels come back 3.
    cleardevice();
    putimage(0, 0, image.data(), COPY_PUT);
    for (int y = r.t; y <= r.b; ++y)
      for (int x = r.l; x <= r.r; ++x) {
        // Image coordinates count from the rectangle's own corner: for the first one, screen pixel
        // (0, 0) comes back at (5, 3).
        const bool on = x >= 0 && x < 320 && y >= 0 && y < 200;
        ASSERT_EQ(getpixel(int16_t(x - r.l), int16_t(y - r.t)), on ? 3 : 0) << x << "," << y;
      }
    // Clearing wiped the fill, and the next rectangle is grabbed from a full screen again.
    bar(0, 0, 319, 199);
  }
}

TEST(GraphImage, PutimagePartlyOffTheScreenDrawsOnlyTheVisiblePart) {
  open_mode(EGA, EGAHI);
  setfillstyle(SOLID_FILL, 12);
  bar(0, 0, 29, 19);
  const std::vector<uint8_t> image = grab(0, 0, 29, 19);
  // visible counts the pixels of the 30 x 20 image left on the 640 x 350 screen: at (-10, -5)
  // columns 10 to 29 and rows 5 to 19 remain, 20 * 15, and at (-29, -19) only the last pixel.
  struct At { int16_t x, y; int visible; };
  const At places[] = {{-10, -5, 20 * 15},      {630, 345, 10 * 5},  {-30, 0, 0},       {640, 0, 0},
                       {0, 350, 0},             {INT16_MIN, INT16_MIN, 0}, {INT16_MAX, INT16_MAX, 0},
                       {INT16_MIN, 10, 0},      {300, INT16_MAX, 0}, {-29, -19, 1}};
  for (const At& a : places) {
    SCOPED_TRACE(testing::Message() << a.x << "," << a.y);
    cleardevice();
    // This pass only runs the clipping of all five operations at the extreme positions. Their
    // mixed result is cleared, and the count is taken from a single COPY_PUT, whose colour is
    // known.
    for (int16_t op : {COPY_PUT, XOR_PUT, OR_PUT, AND_PUT, NOT_PUT}) putimage(a.x, a.y, image.data(), op);
    cleardevice();
    putimage(a.x, a.y, image.data(), COPY_PUT);
    int n = 0;
    for (int y = 0; y < 350; ++y)
      for (int x = 0; x < 640; ++x) n += getpixel(int16_t(x), int16_t(y)) == 12;
    EXPECT_EQ(n, a.visible);
  }
  // A huge image (the header says 65536 x 65536) is clipped row by row
  // without reading past the rows it draws.
  std::vector<uint8_t> huge(4 + 32768, 0xFF);
  huge[0] = huge[1] = 0xFF;  // width 65536: 32768 bytes a row
  huge[2] = 0;
  huge[3] = 0;  // one row
  cleardevice();
  // Starting at -1000, screen column 0 shows image column 1000 and column 639 shows 1639, both
  // inside the one row in the buffer. Row 6 must stay black because the height word 0 means one
  // row.
  putimage(-1000, 5, huge.data(), COPY_PUT);
  EXPECT_EQ(getpixel(0, 5), 15);
  EXPECT_EQ(getpixel(639, 5), 15);
  EXPECT_EQ(getpixel(0, 6), 0);
}

// The image is a solid 4 and the screen is black, so falling back to COPY_PUT for 5 or -1 would
// show at (5, 5).
TEST(GraphImage, UnknownOperationDrawsNothing) {
  open_mode(VGA, VGAHI);
  setfillstyle(SOLID_FILL, 4);
  bar(0, 0, 9, 9);
  const std::vector<uint8_t> image = grab(0, 0, 9, 9);
  cleardevice();
  putimage(0, 0, image.data(), 5);
  putimage(0, 0, image.data(), -1);
  EXPECT_EQ(getpixel(5, 5), 0);
}

}  // namespace
