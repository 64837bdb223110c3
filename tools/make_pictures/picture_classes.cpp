#include "picture_classes.h"

#include "platform/graph.h"

namespace {
// Height of a pixel over its width when the screen fills a 4:3 monitor.
constexpr double aspect(double columns, double rows) { return (3.0 / rows) / (4.0 / columns); }
}  // namespace

const PictureClass PICTURE_CLASSES[PICTURE_CLASS_COUNT] = {
    // CGA 640x200, two colours, white board: CHO white with a black Hanja,
    // HAN black with a white one.
    {"CGAHI.BIT", CGA, CGAHI, 2, aspect(640, 200), 57, 19, 15, 18, 16, 14, 10, 1.5,
     {1, 0, RING_NONE, 0}, {0, 0, RING_NONE, 1}, 1, 1, 0, 96, 12},
    // CGA 320x200, four colours: 0 black, 1 green, 2 red, 3 brown; the board
    // colour 6 lands on red. CHO green with a black Hanja, HAN black with a
    // red one inside a brown rim.
    {"CGALO.BIT", CGA, CGAC2, 4, aspect(320, 200), 23, 19, 6, 18, 16, 14, 10, 1.0,
     {1, 0, RING_NONE, 0}, {0, 3, RING_NONE, 2}, 3, 3, 0, 96, 12},
    // EGA 640x350, sixteen colours, brown board: white faces, a ring and the
    // Hanja in green for CHO, in red for HAN; a highlight tints the face yellow.
    {"EGA.BIT", EGA, EGAHI, 16, aspect(640, 350), 57, 34, 6, 32, 28, 25, 15, 1.5,
     {15, 0, 2, 2}, {15, 0, 4, 4}, 14, 15, 0, 110, 32},
    // Hercules 720x348, two colours, white board: CHO white with a double
    // outline, HAN black with a white ring.
    {"HERC.BIT", HERCMONO, HERCMONOHI, 2, aspect(720, 348), 64, 34, 15, 32, 28, 25, 15, 1.5,
     {1, 0, 0, 0}, {0, 0, 1, 1}, 1, 1, 0, 110, 24},
    // AT&T 640x400, two colours, white board, drawn as on the Hercules.
    {"ATT.BIT", ATT400, ATT400HI, 2, aspect(640, 400), 57, 39, 15, 37, 33, 29, 17, 1.5,
     {1, 0, 0, 0}, {0, 0, 1, 1}, 1, 1, 0, 110, 24},
    // VGA 640x480, sixteen colours, brown board, drawn as on the EGA.
    {"VGA.BIT", VGA, VGAHI, 16, aspect(640, 480), 57, 47, 6, 45, 40, 35, 20, 1.5,
     {15, 0, 2, 2}, {15, 0, 4, 4}, 14, 15, 0, 110, 32},
};

int16_t all_bits(const PictureClass& pc) { return static_cast<int16_t>(pc.colours - 1); }
