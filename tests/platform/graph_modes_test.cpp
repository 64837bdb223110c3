// Modes, drivers, registration, results, colour masking and the frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/graph.h"

namespace {

// Opens modes and compares what the library reports, through its results, its error texts and the
// shared graph_frame(), with fixed tables. Registration comes first, since initgraph refuses a
// driver that is not registered, and it lasts for the life of the process; the test of that
// refusal therefore runs in a child process. Initgraph writes the driver and mode back through its
// pointers, and graphresult clears the code it returns, so the tests keep the code in a variable
// when they need it twice. The last test swaps in a backend that counts drawing notices.
void register_all() {
  ASSERT_GE(registerfarbgidriver(&CGA_driver_far), 0);
  ASSERT_GE(registerfarbgidriver(&EGAVGA_driver_far), 0);
  ASSERT_GE(registerfarbgidriver(&Herc_driver_far), 0);
  ASSERT_GE(registerfarbgidriver(&ATT_driver_far), 0);
  ASSERT_GE(registerfarbgifont(&small_font_far), 0);
  ASSERT_GE(registerfarbgifont(&triplex_font_far), 0);
}

// Passes copies because initgraph writes to both arguments. Reading graphresult here also clears
// it for the caller.
void open_mode(int16_t driver, int16_t mode) {
  register_all();
  int16_t d = driver, m = mode;
  initgraph(&d, &m, "");
  ASSERT_EQ(graphresult(), grOk) << "driver " << driver << " mode " << mode;
}

// Colours are 0xRRGGBB. In two-colour modes the entries 2 and 3 are left at 0 and not compared.
struct ModeCase {
  int16_t driver, mode;
  int width, height, colours;
  uint32_t colour1, colour2, colour3;  // palette entries 1..3
};

const ModeCase MODES[] = {
    {CGA, CGAC0, 320, 200, 4, 0x55FF55, 0xFF5555, 0xFFFF55},
    {CGA, CGAC2, 320, 200, 4, 0x00AA00, 0xAA0000, 0xAA5500},
    {CGA, CGAHI, 640, 200, 2, 0xFFFFFF, 0, 0},
    {MCGA, MCGAC2, 320, 200, 4, 0x00AA00, 0xAA0000, 0xAA5500},
    {MCGA, MCGAHI, 640, 200, 2, 0xFFFFFF, 0, 0},
    {EGA, EGAHI, 640, 350, 16, 0x0000AA, 0x00AA00, 0x00AAAA},
    {VGA, VGAHI, 640, 480, 16, 0x0000AA, 0x00AA00, 0x00AAAA},
    {HERCMONO, HERCMONOHI, 720, 348, 2, 0xFFFFFF, 0, 0},
    {PC3270, PC3270HI, 720, 350, 2, 0xFFFFFF, 0, 0},
    {ATT400, ATT400HI, 640, 400, 2, 0xFFFFFF, 0, 0},
};

TEST(GraphModes, EveryModeHasItsResolutionColoursPaletteAndAspect) {
  for (const ModeCase& c : MODES) {
    SCOPED_TRACE(testing::Message() << "driver " << c.driver << " mode " << c.mode);
    open_mode(c.driver, c.mode);
    const GraphFrame& f = graph_frame();
    EXPECT_TRUE(f.open);
    EXPECT_EQ(f.driver, c.driver);
    EXPECT_EQ(f.mode, c.mode);
    EXPECT_EQ(getmaxx(), c.width - 1);
    EXPECT_EQ(getmaxy(), c.height - 1);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    EXPECT_EQ(f.colours, c.colours);
    // Must hold before the loop below reads the pixels, hence an assertion that ends the test.
    ASSERT_NE(f.pixels, nullptr);
    EXPECT_EQ(f.palette[0], 0u);
    EXPECT_EQ(f.palette[1], c.colour1);
    if (c.colours >= 4) {
      EXPECT_EQ(f.palette[2], c.colour2);
      EXPECT_EQ(f.palette[3], c.colour3);
    }
    // Entry 6 is checked by itself because it is brown, 0xAA5500, and not the dark yellow 0xAAAA00
    // that its red and green bits alone would give.
    if (c.colours == 16) {
      EXPECT_EQ(f.palette[6], 0xAA5500u);
      EXPECT_EQ(f.palette[15], 0xFFFFFFu);
    }
    // A pixel's height over its width on a 4:3 monitor.
    EXPECT_NEAR(f.pixel_aspect, (double(c.width) / c.height) / (4.0 / 3.0), 1e-9);
    // The screen starts black.
    for (int i = 0; i < f.width * f.height; ++i) ASSERT_EQ(f.pixels[i], 0);
  }
  // A check against a plain number instead of the formula: 640 / 200 = 3.2, and 3.2 / (4 / 3) =
  // 2.4, so pixels here are much taller than wide.
  open_mode(CGA, CGAHI);
  EXPECT_NEAR(graph_frame().pixel_aspect, 2.4, 1e-9);
}

TEST(GraphModes, DetectionReportsVgaAndDetectOpensIt) {
  // Starting from -1 shows that detectgraph itself fills in both values.
  int16_t d = -1, m = -1;
  detectgraph(&d, &m);
  EXPECT_EQ(d, VGA);
  EXPECT_EQ(m, VGAHI);
  register_all();
  // With DETECT, initgraph chooses both numbers and must replace the ones passed in.
  d = DETECT;
  m = 0;
  initgraph(&d, &m, "");
  EXPECT_EQ(graphresult(), grOk);
  EXPECT_EQ(d, VGA);
  EXPECT_EQ(m, VGAHI);
  EXPECT_EQ(getmaxx(), 639);
  EXPECT_EQ(getmaxy(), 479);
}

TEST(GraphModes, UnknownDriversAndModesFailWithAMessage) {
  struct Bad { int16_t driver, mode; };
  // The first five are driver numbers that cannot be opened here; the other five pair a usable
  // driver with a mode it lacks. The drivers are registered beforehand, so a missing registration
  // does not explain the failure of the second group.
  const Bad cases[] = {{EGA64, 1}, {EGAMONO, 3}, {IBM8514, 0}, {42, 0}, {-7, 0},
                       {EGA, 5},   {VGA, 3},     {HERCMONO, 1}, {ATT400, 6}, {CGA, -1}};
  register_all();
  for (const Bad& b : cases) {
    SCOPED_TRACE(testing::Message() << "driver " << b.driver << " mode " << b.mode);
    int16_t d = b.driver, m = b.mode;
    initgraph(&d, &m, "");
    // Kept in a variable because this read clears the result, as the second read below confirms.
    const int16_t code = graphresult();
    EXPECT_NE(code, grOk);
    EXPECT_LT(d, 0);  // the driver number carries the error, as in graphresult
    EXPECT_EQ(d, code);
    EXPECT_EQ(graphresult(), grOk);  // reading the result clears it
    ASSERT_NE(grapherrormsg(code), nullptr);
    EXPECT_STRNE(grapherrormsg(code), grapherrormsg(grOk));
  }
}

TEST(GraphModes, RegistrationTakesOnlyTheLinkedObjects) {
  EXPECT_GE(registerfarbgidriver(&CGA_driver_far), 0);
  EXPECT_GE(registerfarbgidriver(&ATT_driver_far), 0);
  EXPECT_GE(registerfarbgifont(&triplex_font_far), 0);
  EXPECT_LT(registerfarbgidriver(nullptr), 0);
  EXPECT_LT(registerfarbgifont(nullptr), 0);
  // A non-null pointer of the right type is not enough: the address of some other object must be
  // refused with a negative result too.
  int not_a_driver = 0;
  EXPECT_LT(registerfarbgidriver(reinterpret_cast<const BgiDriver*>(&not_a_driver)), 0);
  EXPECT_LT(registerfarbgifont(reinterpret_cast<const BgiFont*>(&not_a_driver)), 0);
  // Discards any error left by the refused calls, so that it cannot show up in a later test.
  graphresult();
}

// Run in a fresh process, where nothing is registered yet.
void open_before_and_after_registering() {
  int16_t d = EGA;
  int16_t m = EGAHI;
  initgraph(&d, &m, "");
  const int16_t code = graphresult();
  // Evaluated before the driver is registered. The refusal must show in the result, in the driver
  // number written back and in the frame staying closed.
  const bool refused = code == grDriverNotRegistered && d == code && !graph_frame().open;
  registerfarbgidriver(&EGAVGA_driver_far);
  d = EGA;
  m = EGAHI;
  initgraph(&d, &m, "");
  // The exit status carries the verdict to the parent: 0 only if the first opening was refused and
  // the second, after registering, succeeded. Returning instead of exiting would fail EXPECT_EXIT.
  std::exit(refused && graphresult() == grOk && graph_frame().open ? 0 : 1);
}

TEST(GraphModes, InitgraphRefusesADriverNotRegistered) {
  // The threadsafe style starts the test program anew for the child. A plain fork would inherit
  // the drivers registered by earlier tests, and the first initgraph would then succeed.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(open_before_and_after_registering(), testing::ExitedWithCode(0), "");
}

TEST(GraphModes, ErrorTextsAreDistinct) {
  const int16_t codes[] = {grOk, grNoInitGraph, grNotDetected, grDriverNotRegistered, grInvalidDriver,
                           grFontNotRegistered, grInvalidMode, grError, grInvalidFont, -99};
  // Starting j at i + 1 compares each pair once, 45 pairs for the ten codes.
  for (size_t i = 0; i < std::size(codes); ++i)
    for (size_t j = i + 1; j < std::size(codes); ++j)
      EXPECT_STRNE(grapherrormsg(codes[i]), grapherrormsg(codes[j])) << codes[i] << " " << codes[j];
}

TEST(GraphModes, CloseGraphTurnsGraphicsOff) {
  open_mode(EGA, EGAHI);
  closegraph();
  EXPECT_FALSE(graph_frame().open);
}

TEST(GraphModes, ColourNumbersAreMaskedToTheDepth) {
  struct Depth { int16_t driver, mode; int colours; };
  const Depth depths[] = {{CGA, CGAHI, 2}, {CGA, CGAC2, 4}, {VGA, VGAHI, 16}};
  for (const Depth& dp : depths) {
    SCOPED_TRACE(dp.colours);
    open_mode(dp.driver, dp.mode);
    const int16_t m = static_cast<int16_t>(dp.colours - 1);
    // Masking keeps the low bits: 6 becomes 0, 2 or 6 with 2, 4 or 16 colours, while 0x7FFF and -1
    // become the highest colour. Each value takes three routes: directly through putpixel, through
    // setcolor with a line, and through setfillstyle with a bar.
    for (int16_t colour : {int16_t(1), int16_t(6), int16_t(15), int16_t(0x7FFF), int16_t(-1)}) {
      putpixel(3, 3, colour);
      EXPECT_EQ(getpixel(3, 3), colour & m);
      setcolor(colour);
      line(0, 5, 9, 5);
      EXPECT_EQ(getpixel(9, 5), colour & m);
      setfillstyle(SOLID_FILL, colour);
      bar(0, 7, 4, 8);
      EXPECT_EQ(getpixel(2, 8), colour & m);
    }
  }
}

// Does nothing except count drawing(); the clock stands at 0 and wait returns at once, so no call
// can delay the test.
struct CountingBackend : Backend {
  int drawing_calls = 0;
  uint64_t now_ms() override { return 0; }
  int64_t calendar_seconds() override { return 0; }
  void present() override {}
  void wait(uint64_t, bool) override {}
  void poll() override {}
  void speaker(uint16_t) override {}
  void drawing() override { ++drawing_calls; }
};

TEST(GraphModes, EveryDrawingOperationGrowsTheGenerationAndTellsTheBackendOnce) {
  open_mode(VGA, VGAHI);
  // Static so that the captureless lambda below can use it. 8 x 8 pixels at 4 bits need 4 + 4 * 8
  // = 36 bytes, well within the 68 here.
  static uint8_t image[4 + 8 * 8];
  getimage(0, 0, 7, 7, image);
  struct Op { const char* name; void (*run)(); };
  const Op ops[] = {
      {"cleardevice", [] { cleardevice(); }},
      {"bar", [] { bar(0, 0, 300, 200); }},
      {"rectangle", [] { rectangle(0, 0, 300, 200); }},
      {"line", [] { line(0, 0, 600, 400); }},
      {"putpixel", [] { putpixel(1, 1, 15); }},
      {"outtextxy", [] { outtextxy(10, 10, "Quit to DOS ?"); }},
      {"putimage", [] { putimage(20, 20, image, XOR_PUT); }},
  };
  // The previous backend is put back after the loop. The checks in between are EXPECT and not
  // ASSERT, so a failure cannot skip that step.
  Backend* before = backend();
  static CountingBackend counting;  // outlives the test, whatever happens in it
  set_backend(&counting);
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    const uint32_t generation = graph_frame().generation;
    // The mode was opened before the swap and the counter restarts for each operation, so only the
    // operation itself is counted.
    counting.drawing_calls = 0;
    op.run();
    EXPECT_GT(graph_frame().generation, generation);
    // One notice per call, however much is drawn: a rectangle has four sides and the text 13
    // characters, yet both must report once. The generation only has to grow, by any amount.
    EXPECT_EQ(counting.drawing_calls, 1);
  }
  set_backend(before);
}

}  // namespace
