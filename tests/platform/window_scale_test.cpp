// The window's scaling: the arithmetic of window_scale.h (the picture, the
// whole factors, the minimum size, the way back from a window point to a
// mode pixel), a finger's tap and long press, and the real window's pixels
// at several sizes against an ideal area-filtered rendering of the same
// frame; and the window's mouse and fingers reaching the pointer service at
// the mode pixel under them, once. The window is SDL's, on its dummy video
// driver with the software renderer, read back as it presents.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graph_fixture.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/pointer.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/touch_press.h"
#include "platform/sdl/window_scale.h"

namespace {

TEST(WindowScale, PictureAndWholeFactorsForEachShapeOfWindow) {
  struct Case {
    const char* what;
    int mode_w, mode_h, out_w, out_h, max_texture;
    ScaleRect picture;
    int fx, fy;
  };
  for (const Case& c : {
           Case{"EGA at 1000x750", 640, 350, 1000, 750, 0, {0, 0, 1000, 750}, 1, 2},
           Case{"CGA's tall pixels: more down than across", 640, 200, 1000, 750, 0, {0, 0, 1000, 750}, 1, 3},
           Case{"VGA twice: whole", 640, 480, 1280, 960, 0, {0, 0, 1280, 960}, 2, 2},
           Case{"a wide window: bars left and right", 320, 200, 1280, 800, 0, {107, 0, 1066, 800}, 3, 4},
           Case{"a tall window: bars above and below", 640, 480, 800, 1000, 0, {0, 200, 800, 600}, 1, 1},
           Case{"smaller than the mode: factor 1", 640, 350, 320, 240, 0, {0, 0, 320, 240}, 1, 1},
           Case{"the renderer's largest texture", 640, 480, 8000, 6000, 4096, {0, 0, 8000, 6000}, 6, 8},
           Case{"no window yet", 640, 480, 0, 0, 0, {0, 0, 0, 0}, 1, 1},
       }) {
    SCOPED_TRACE(c.what);
    const WindowScale s = window_scale(c.mode_w, c.mode_h, c.out_w, c.out_h, c.max_texture);
    EXPECT_EQ(s.picture.x, c.picture.x);
    EXPECT_EQ(s.picture.y, c.picture.y);
    EXPECT_EQ(s.picture.w, c.picture.w);
    EXPECT_EQ(s.picture.h, c.picture.h);
    EXPECT_EQ(s.factor_x, c.fx);
    EXPECT_EQ(s.factor_y, c.fy);
  }
  EXPECT_TRUE(scale_is_whole(window_scale(640, 480, 1280, 960), 640, 480));
  EXPECT_FALSE(scale_is_whole(window_scale(640, 350, 1280, 960), 640, 350));
}

TEST(WindowScale, TheLeastWindowShowsEveryPixelOfTheMode) {
  struct Case {
    int mode_w, mode_h, w, h;
  };
  for (const Case& c : {Case{640, 350, 640, 480}, Case{640, 200, 640, 480}, Case{320, 200, 320, 240},
                        Case{640, 480, 640, 480}, Case{720, 348, 720, 540}, Case{640, 400, 640, 480}}) {
    SCOPED_TRACE(std::to_string(c.mode_w) + "x" + std::to_string(c.mode_h));
    const ScaleRect least = window_minimum(c.mode_w, c.mode_h);
    EXPECT_EQ(least.w, c.w);
    EXPECT_EQ(least.h, c.h);
    const WindowScale s = window_scale(c.mode_w, c.mode_h, least.w, least.h);
    EXPECT_GE(s.picture.w, c.mode_w);
    EXPECT_GE(s.picture.h, c.mode_h);
  }
}

TEST(WindowScale, AWindowPointMapsBackToTheModePixelShownThere) {
  struct Case {
    int mode_w, mode_h, out_w, out_h;
  };
  for (const Case& c : {Case{640, 350, 1000, 750}, Case{320, 200, 1280, 800}, Case{640, 480, 800, 1000},
                        Case{640, 200, 1728, 1296}}) {
    SCOPED_TRACE(std::to_string(c.mode_w) + "x" + std::to_string(c.mode_h) + " in " + std::to_string(c.out_w) +
                 "x" + std::to_string(c.out_h));
    const WindowScale s = window_scale(c.mode_w, c.mode_h, c.out_w, c.out_h);
    const ScaleRect& p = s.picture;
    // The centre of every mode pixel's area in the picture maps back to it.
    int wrong = 0;
    for (int y = 0; y < c.mode_h; ++y)
      for (int x = 0; x < c.mode_w; ++x) {
        int mx = -1, my = -1;
        const double px = p.x + (x + 0.5) * p.w / c.mode_w, py = p.y + (y + 0.5) * p.h / c.mode_h;
        if (!window_to_mode(s, c.mode_w, c.mode_h, px, py, &mx, &my) || mx != x || my != y) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
    int x = -1, y = -1;
    EXPECT_TRUE(window_to_mode(s, c.mode_w, c.mode_h, p.x, p.y, &x, &y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_TRUE(window_to_mode(s, c.mode_w, c.mode_h, p.x + p.w - 0.01, p.y + p.h - 0.01, &x, &y));
    EXPECT_EQ(x, c.mode_w - 1);
    EXPECT_EQ(y, c.mode_h - 1);
    // Outside the picture, on the bars or off the window, nothing.
    for (const auto& [qx, qy] : {std::pair<double, double>{p.x - 0.5, p.y + 10.0},
                                 {p.x + 10.0, p.y - 0.5},
                                 {p.x + p.w + 0.0, p.y + 10.0},
                                 {p.x + 10.0, p.y + p.h + 0.0},
                                 {-1e9, 1e9},
                                 {std::nan(""), 5.0}})
      EXPECT_FALSE(window_to_mode(s, c.mode_w, c.mode_h, qx, qy, &x, &y)) << qx << "," << qy;
  }
}

TEST(TouchPress, ATapIsTheLeftButtonAndAStillLongPressTheRight) {
  // A tap: the left button where the finger left.
  TouchPress t(10);
  t.down(1, 100, 100, 1000);
  EXPECT_EQ(t.deadline(), 1000 + TouchPress::LONG_PRESS_MS);
  EXPECT_EQ(t.tick(1499).kind, TouchPress::NONE);
  t.move(1, 104, 103);  // within the slop
  TouchPress::Press p = t.up(1, 104, 103);
  EXPECT_EQ(p.kind, TouchPress::LEFT);
  EXPECT_EQ(p.x, 104);
  EXPECT_EQ(p.y, 103);
  EXPECT_EQ(t.deadline(), UINT64_MAX);

  // Held still: the right button once, where it went down; the release adds nothing.
  t.down(2, 50, 60, 2000);
  t.move(2, 55, 60);
  p = t.tick(2500);
  EXPECT_EQ(p.kind, TouchPress::RIGHT);
  EXPECT_EQ(p.x, 50);
  EXPECT_EQ(p.y, 60);
  EXPECT_EQ(t.tick(3000).kind, TouchPress::NONE);
  EXPECT_EQ(t.up(2, 55, 60).kind, TouchPress::NONE);

  // Moved away: no long press, a left button at the end.
  t.down(3, 50, 60, 4000);
  t.move(3, 80, 60);
  EXPECT_EQ(t.deadline(), UINT64_MAX);
  EXPECT_EQ(t.tick(9000).kind, TouchPress::NONE);
  EXPECT_EQ(t.up(3, 80, 60).kind, TouchPress::LEFT);

  // A second finger while one is down is nothing, neither down nor up.
  t.down(4, 10, 10, 10000);
  t.down(5, 300, 300, 10100);
  t.move(5, 900, 900);
  EXPECT_EQ(t.up(5, 900, 900).kind, TouchPress::NONE);
  EXPECT_TRUE(t.held());
  EXPECT_EQ(t.tick(10500).kind, TouchPress::RIGHT);
  EXPECT_EQ(t.up(4, 10, 10).kind, TouchPress::NONE);
  EXPECT_FALSE(t.held());
}

// --- the real window against the ideal ---------------------------------------

struct ModeCase {
  const char* name;
  int16_t driver, mode;
};
constexpr ModeCase MODES[] = {{"EGA", EGA, EGAHI}, {"CGALO", CGA, CGAC0}, {"VGA", VGA, VGAHI}};
constexpr double SCALES[] = {1.0, 1.5625, 2.0, 2.7, 3.7};

// A frame with what a glyph's shape is lost in: the board's labels and
// digits in the small font at the size the board uses, larger words, and
// thin lines.
void draw_fixture() {
  const int16_t top = static_cast<int16_t>(graph_frame().colours - 1);
  const int16_t paper = top >= 15 ? 14 : top;  // yellow, or the mode's last colour
  const int16_t ink = 0;
  setfillstyle(SOLID_FILL, paper);
  bar(0, 0, getmaxx(), getmaxy());
  setcolor(ink);
  settextstyle(SMALL_FONT, HORIZ_DIR, 0);
  const char* lines[] = {"8 88 B 6 0 9", "10 20 30 40 50 60 70 80 90", "New Game  Load Game", "mwMW uvUV 1il"};
  int16_t y = 8;
  for (const char* text : lines) {
    outtextxy(8, y, text);
    y = static_cast<int16_t>(y + textheight("H") + 4);
  }
  settextstyle(SMALL_FONT, HORIZ_DIR, 4);
  outtextxy(8, y, "New Game 50 60 80");
  for (int16_t x = 8; x < getmaxx() / 2; x = static_cast<int16_t>(x + 24)) line(x, 90, x, 150);
  for (int16_t v = 90; v <= 150; v = static_cast<int16_t>(v + 20)) line(8, v, getmaxx() / 2, v);
  if (top >= 15) {
    setcolor(4);
    outtextxy(getmaxx() / 2 + 10, 90, "8 50 60 80");
  }
}

struct Shot {
  int w = 0, h = 0;
  std::vector<uint32_t> rgb;
};

// The ideal: each output pixel the average of the mode's pixels under it,
// weighted by the area each covers.
Shot ideal_rendering(const GraphFrame& f, const WindowScale& s, int w, int h) {
  Shot out{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, 0)};
  const ScaleRect& p = s.picture;
  const double sx = static_cast<double>(f.width) / p.w, sy = static_cast<double>(f.height) / p.h;
  for (int oy = p.y; oy < p.y + p.h; ++oy) {
    const double y0 = (oy - p.y) * sy, y1 = y0 + sy;
    for (int ox = p.x; ox < p.x + p.w; ++ox) {
      const double x0 = (ox - p.x) * sx, x1 = x0 + sx;
      double sum[3] = {0, 0, 0}, area = 0;
      for (int y = static_cast<int>(y0); y < f.height && y < y1; ++y) {
        const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
        for (int x = static_cast<int>(x0); x < f.width && x < x1; ++x) {
          const double a = wy * (std::min<double>(x + 1, x1) - std::max<double>(x, x0));
          const uint32_t c = f.palette[f.pixels[static_cast<size_t>(y) * f.width + x] & 15];
          sum[0] += a * (c >> 16 & 255);
          sum[1] += a * (c >> 8 & 255);
          sum[2] += a * (c & 255);
          area += a;
        }
      }
      uint32_t c = 0;
      for (double v : sum) c = c << 8 | static_cast<uint32_t>(std::lround(v / area));
      out.rgb[static_cast<size_t>(oy) * w + ox] = c;
    }
  }
  return out;
}

// Nearest neighbour straight to the picture: what the window did before.
Shot nearest_rendering(const GraphFrame& f, const WindowScale& s, int w, int h) {
  Shot out{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, 0)};
  const ScaleRect& p = s.picture;
  for (int oy = p.y; oy < p.y + p.h; ++oy)
    for (int ox = p.x; ox < p.x + p.w; ++ox) {
      const int x = std::min(f.width - 1, static_cast<int>((ox - p.x + 0.5) * f.width / p.w));
      const int y = std::min(f.height - 1, static_cast<int>((oy - p.y + 0.5) * f.height / p.h));
      out.rgb[static_cast<size_t>(oy) * w + ox] = f.palette[f.pixels[static_cast<size_t>(y) * f.width + x] & 15];
    }
  return out;
}

// How far a rendering is from the ideal, in levels of 255 per channel: the
// mean over the picture, and the mean over the worst 8×8 block of it (a
// glyph's cell: where a stroke is lost or two run together).
struct Distance {
  double mean = 0, worst_block = 0;
};
Distance distance(const Shot& a, const Shot& ideal, const ScaleRect& p) {
  Distance d;
  constexpr int B = 8;
  const int bw = (p.w + B - 1) / B, bh = (p.h + B - 1) / B;
  std::vector<double> block(static_cast<size_t>(bw) * bh, 0);
  std::vector<int> count(block.size(), 0);
  double total = 0;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      const size_t i = static_cast<size_t>(y + p.y) * a.w + (x + p.x);
      const uint32_t u = a.rgb[i], v = ideal.rgb[i];
      double e = 0;
      for (int sh = 0; sh < 24; sh += 8) e += std::abs(static_cast<int>(u >> sh & 255) - static_cast<int>(v >> sh & 255));
      e /= 3;
      total += e;
      const size_t b = static_cast<size_t>(y / B) * bw + x / B;
      block[b] += e;
      ++count[b];
    }
  d.mean = total / (static_cast<double>(p.w) * p.h);
  for (size_t b = 0; b < block.size(); ++b) d.worst_block = std::max(d.worst_block, block[b] / count[b]);
  return d;
}

void write_png(const std::string& path, const Shot& s) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(s.w);
  image.height = static_cast<png_uint_32>(s.h);
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(static_cast<size_t>(s.w) * s.h * 3);
  for (size_t i = 0; i < s.rgb.size(); ++i) {
    bytes[i * 3] = static_cast<uint8_t>(s.rgb[i] >> 16);
    bytes[i * 3 + 1] = static_cast<uint8_t>(s.rgb[i] >> 8);
    bytes[i * 3 + 2] = static_cast<uint8_t>(s.rgb[i]);
  }
  png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr);
}

// In a child process (SDL is set up once a process): the window on SDL's
// dummy video driver with the software renderer; a child that hangs is
// ended by the alarm, and fails.
void start_window(unsigned seconds) {
  alarm(seconds);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  set_backend(make_sdl_backend());
}

// Runs child(path) in a child process; true when it ended with code 0.
bool in_child(void (*child)(const std::string&), const std::string& path) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) child(path);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The most a window may be from the ideal (levels of 255, per channel): on
// average over the picture, and over its worst 8×8 block. README states
// the same figures.
constexpr double MAX_MEAN = 1.5;
constexpr double MAX_WORST_BLOCK = 24.0;

// Every mode at every size, one line of figures per case in the file at
// path; MARU_SCALE_SHOTS=FOLDER keeps each window shot as PNG there, and its
// labels' corner beside the ideal and the nearest-neighbour picture.
void measure_window(const std::string& path) {
  const char* shots = std::getenv("MARU_SCALE_SHOTS");
  start_window(120);
  std::ofstream out(path);
  for (const ModeCase& m : MODES) {
    if (open_graph_mode(m.driver, m.mode) != grOk) {
      out << m.name << " no-mode\n";
      continue;
    }
    draw_fixture();
    const GraphFrame& f = graph_frame();
    const ScaleRect least = window_minimum(f.width, f.height);
    for (double scale : SCALES) {
      const int w = static_cast<int>(std::lround(least.w * scale)), h = static_cast<int>(std::lround(least.h * scale));
      Shot real{w, h, {}};
      if (!sdl_window_snapshot(w, h, &real.rgb)) {
        out << m.name << ' ' << scale << " no-snapshot\n";
        continue;
      }
      const WindowScale s = window_scale(f.width, f.height, w, h);
      const Shot ideal = ideal_rendering(f, s, w, h);
      const Distance ours = distance(real, ideal, s.picture);
      const Distance before = distance(nearest_rendering(f, s, w, h), ideal, s.picture);
      out << m.name << ' ' << scale << ' ' << ours.mean << ' ' << ours.worst_block << ' ' << before.mean << ' '
          << before.worst_block << '\n';
      if (shots && *shots) {
        const std::string base = std::string(shots) + "/" + m.name + "-" + std::to_string(w) + "x" + std::to_string(h);
        write_png(base + "-window.png", real);
        // The labels' corner: the window above, the ideal below, and the
        // nearest-neighbour picture of before at the bottom.
        const Shot nearest = nearest_rendering(f, s, w, h);
        const int cw = s.picture.w * 300 / f.width, ch = s.picture.h * 80 / f.height;
        Shot corner{cw, ch * 3, std::vector<uint32_t>(static_cast<size_t>(cw) * ch * 3)};
        for (int k = 0; k < 3; ++k) {
          const Shot& from = k == 0 ? real : k == 1 ? ideal : nearest;
          for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
              corner.rgb[static_cast<size_t>(k * ch + y) * cw + x] =
                  from.rgb[static_cast<size_t>(s.picture.y + y) * w + s.picture.x + x];
        }
        write_png(base + "-corner.png", corner);
      }
    }
    closegraph();
  }
  out.close();
  std::_Exit(0);
}

TEST(WindowScale, TheWindowStaysCloseToTheIdealAtEverySize) {
  const std::string path = ::testing::TempDir() + "maru_window_scale_" + std::to_string(getpid()) + ".txt";
  ASSERT_TRUE(in_child(measure_window, path)) << "the measuring child failed";
  std::ifstream in(path);
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    SCOPED_TRACE(line);
    std::istringstream words(line);
    std::string mode;
    double scale = 0, mean = -1, worst = -1, before_mean = -1, before_worst = -1;
    words >> mode >> scale >> mean >> worst >> before_mean >> before_worst;
    ASSERT_TRUE(words) << "no figures";
    ++cases;
    EXPECT_LE(mean, MAX_MEAN);
    EXPECT_LE(worst, MAX_WORST_BLOCK);
    // Where "88" read "68" before, the old picture is beyond the figure.
    if (scale == 1.5625) {
      EXPECT_GT(before_worst, MAX_WORST_BLOCK) << "the figure would not catch nearest neighbour";
    }
    std::printf("%-6s %6.4gx  window: mean %5.2f worst block %5.1f   nearest: mean %5.2f worst block %5.1f\n",
                mode.c_str(), scale, mean, worst, before_mean, before_worst);
  }
  std::remove(path.c_str());
  EXPECT_EQ(cases, static_cast<int>(std::size(MODES) * std::size(SCALES)));
}

// --- the real window's mouse and fingers ---------------------------------------

struct Seen {
  uint16_t code;
  int x, y;
};
std::vector<Seen> seen_presses;
int record_press(uint16_t code, int16_t x, int16_t y, uint16_t*) {
  seen_presses.push_back({code, x, y});
  return 0;
}

// The window at 1100×750 shows EGA as a picture of 1000×750 from x = 50:
// the window fractions over the middle of mode pixel (x, y).
double across(int x) { return (50 + (x + 0.5) * 1000 / 640) / 1100; }
double down(int y) { return (y + 0.5) * 750 / 350 / 750; }

void feed_window(const std::string& path) {
  start_window(60);
  std::ofstream out(path);
  std::vector<uint32_t> pixels;
  if (open_graph_mode(EGA, EGAHI) != grOk || !sdl_window_snapshot(1100, 750, &pixels)) std::_Exit(1);
  dos_set_pointer_translator(record_press);
  using E = SdlTestEvent;
  auto step = [](E what, double x, double y, uint16_t wait_ms = 20) {
    sdl_test_event(what, x, y);
    delay(wait_ms);
    kbhit();  // presses reach the translator at the front of the key buffer
  };
  step(E::FINGER_DOWN, across(570), down(180));  // a tap
  step(E::FINGER_UP, across(570), down(180));
  step(E::FINGER_DOWN, across(300), down(100), 700);  // held still: the right button while it is down
  step(E::FINGER_MOVE, across(301), down(100));
  step(E::FINGER_UP, across(301), down(100));
  step(E::TOUCH_MOUSE_DOWN, across(400), down(200));  // a finger's mouse events: nothing
  step(E::TOUCH_MOUSE_UP, across(400), down(200));
  step(E::LEFT_DOWN, across(100), down(50));
  step(E::LEFT_UP, across(100), down(50));
  step(E::RIGHT_DOWN, across(639), down(349));
  step(E::RIGHT_UP, across(639), down(349));
  step(E::FINGER_DOWN, 0.02, 0.5);  // on the bar: nothing
  step(E::FINGER_UP, 0.02, 0.5);
  step(E::LEFT_DOWN, across(10), down(10));  // released on the bar: nothing
  step(E::LEFT_UP, 0.02, down(10));
  step(E::FINGER_DOWN, across(200), down(300));  // dragged, then held: a tap where it left
  step(E::FINGER_MOVE, across(240), down(300), 700);
  step(E::FINGER_UP, across(240), down(300));
  for (const Seen& p : seen_presses) out << p.code << ' ' << p.x << ' ' << p.y << '\n';
  out.close();
  std::_Exit(0);
}

TEST(WindowPointer, TheMouseAndFingersReachTheModePixelUnderThemOnce) {
  const std::string path = ::testing::TempDir() + "maru_window_pointer_" + std::to_string(getpid()) + ".txt";
  ASSERT_TRUE(in_child(feed_window, path)) << "the window did not open";
  std::ifstream in(path);
  std::stringstream got;
  got << in.rdbuf();
  std::remove(path.c_str());
  std::stringstream want;
  for (const Seen& p : {Seen{POINTER_LEFT, 570, 180}, Seen{POINTER_RIGHT, 300, 100}, Seen{POINTER_LEFT, 100, 50},
                        Seen{POINTER_RIGHT, 639, 349}, Seen{POINTER_LEFT, 240, 300}})
    want << p.code << ' ' << p.x << ' ' << p.y << '\n';
  EXPECT_EQ(got.str(), want.str());
}

}  // namespace
