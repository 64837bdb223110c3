// Our graphics library: the drawing machine the program believes it runs on.
// An indexed framebuffer per display mode, lines, bars, rectangles, two stroke
// fonts, and images got and put with raster operations on colour numbers.
// Every operation clips at the screen's edges.
#pragma once
#include <cstdint>

// Driver numbers.
enum GraphDriver : int16_t {
  DETECT = 0, CGA = 1, MCGA = 2, EGA = 3, EGA64 = 4, EGAMONO = 5,
  IBM8514 = 6, HERCMONO = 7, ATT400 = 8, VGA = 9, PC3270 = 10,
};

// Modes offered: CGA 0-3 (320x200, four colours, palettes 0-3) and 4
// (640x200, two); MCGA the same and 5 (640x480, two); EGA 0 (640x200) and 1
// (640x350), VGA 0, 1 and 2 (640x480), all sixteen colours; HERCMONO 0
// (720x348), PC3270 0 (720x350), two colours; ATT400 0-3 as CGA, 4 (640x200)
// and 5 (640x400), two colours. Two-colour modes show 0 black, 1 white.
// Colour numbers are masked to the mode's depth (colour & (colours - 1)).
// Modes used by the program.
constexpr int16_t CGAC0 = 0;     // 320x200, four colours (palette 0)
constexpr int16_t CGAC2 = 2;     // 320x200, four colours: green, red, brown
constexpr int16_t CGAHI = 4;     // 640x200, two colours
constexpr int16_t MCGAC2 = 2;    // 320x200, four colours
constexpr int16_t MCGAHI = 4;    // 640x200, two colours
constexpr int16_t EGAHI = 1;     // 640x350, sixteen colours
constexpr int16_t HERCMONOHI = 0;// 720x348, two colours
constexpr int16_t ATT400HI = 5;  // 640x400, two colours
constexpr int16_t VGAHI = 2;     // 640x480, sixteen colours
constexpr int16_t PC3270HI = 0;  // 720x350, two colours

// Fonts and text.
constexpr int16_t DEFAULT_FONT = 0;
constexpr int16_t TRIPLEX_FONT = 1;
constexpr int16_t SMALL_FONT = 2;
constexpr int16_t HORIZ_DIR = 0;

// Fill and write modes.
constexpr int16_t SOLID_FILL = 1;
constexpr int16_t COPY_PUT = 0;
constexpr int16_t XOR_PUT = 1;
constexpr int16_t OR_PUT = 2;
constexpr int16_t AND_PUT = 3;
constexpr int16_t NOT_PUT = 4;

// Result codes of graphresult (which clears the code it reports).
constexpr int16_t grOk = 0;
constexpr int16_t grNoInitGraph = -1;
constexpr int16_t grNotDetected = -2;
constexpr int16_t grDriverNotRegistered = -3;  // initgraph of a driver not registered
constexpr int16_t grInvalidDriver = -4;        // no such driver (or not a linked driver)
constexpr int16_t grFontNotRegistered = -8;    // settextstyle of a font not registered
constexpr int16_t grInvalidMode = -10;         // the driver has no such mode
constexpr int16_t grError = -11;
constexpr int16_t grInvalidFont = -13;         // not a linked font

// Linked drivers and fonts, handed to the registration calls. The CGA driver
// serves CGA and MCGA, the EGA/VGA driver EGA and VGA, the Hercules driver
// Hercules and PC3270, the AT&T driver AT&T. initgraph opens a driver only
// once the linked driver serving it is registered; settextstyle takes the
// small and triplex fonts once registered (DEFAULT_FONT, always there, is
// the small font).
struct BgiDriver;
struct BgiFont;
extern const BgiDriver CGA_driver_far, EGAVGA_driver_far, Herc_driver_far, ATT_driver_far;
extern const BgiFont small_font_far, triplex_font_far;

// Registration: a non-negative result on success, negative on failure.
int16_t registerfarbgidriver(const BgiDriver* driver);
int16_t registerfarbgifont(const BgiFont* font);

// Detection always finds VGA, mode 2.
void detectgraph(int16_t* driver, int16_t* mode);
// DETECT detects. On failure *driver receives the (negative) result code.
// On success: a black screen, colour and fill colour the mode's highest,
// solid fill, copy mode, DEFAULT_FONT at size 1.
void initgraph(int16_t* driver, int16_t* mode, const char* driver_path);
int16_t graphresult();
const char* grapherrormsg(int16_t code);
void closegraph();

int16_t getmaxx();
int16_t getmaxy();
void cleardevice();
int16_t getcolor();
void setcolor(int16_t colour);
void setfillstyle(int16_t pattern, int16_t colour);
void setwritemode(int16_t mode);
void bar(int16_t left, int16_t top, int16_t right, int16_t bottom);
void rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom);
void line(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void putpixel(int16_t x, int16_t y, int16_t colour);
int16_t getpixel(int16_t x, int16_t y);

// Text. Only horizontal text is drawn. Metrics depend on the mode: the size
// 0 of the small font is the side-panel text (17 cells across the panel,
// rows fit the panel's line height); sizes 1 to 10 grow with the number.
// The small font sets every character in one cell width (textwidth("H")),
// the triplex is proportional. outtextxy(x, y, s) draws only inside
// [x, x + textwidth(s) - 1] x [y + 1, y + textheight(s) - 1]: the top row of
// the cell stays blank; textheight is the same for every string and covers
// the descenders. One exception: on 200-line screens the small font at size
// 0 has a textheight of 5 that leaves its rows 8 pixels apart, and is drawn
// from a raster whose glyphs reach y + textheight + 1 (capitals five rows
// high, descenders one more), the last row of the side panel's text bars.
// Text is drawn in the drawing colour, always copied.
void settextstyle(int16_t font, int16_t direction, int16_t size);
int16_t textwidth(const char* text);
int16_t textheight(const char* text);
void outtextxy(int16_t x, int16_t y, const char* text);
// What outtextxy drew lately, for a test script that waits for a text to
// appear: graph_text_mark() is the count of texts drawn so far, and
// graph_text_since(mark, needle) tells whether one drawn after that mark
// holds needle (the last 256 texts are kept).
uint64_t graph_text_mark();
bool graph_text_since(uint64_t mark, const char* needle);

// Images: two 16-bit little-endian words (width - 1, height - 1) then the
// pixels row by row, packed per mode at 1, 2 or 4 bits a pixel, each row
// starting on a byte. The leftmost pixel sits in the highest bits of a byte
// (bit 7 at 1 bit, bits 7-6 at 2 bits, the high nibble at 4 bits); unused low
// bits at a row's end are 0. getimage stores 0 for pixels off the screen;
// putimage draws only the part on the screen.
uint32_t imagesize(int16_t left, int16_t top, int16_t right, int16_t bottom);
void getimage(int16_t left, int16_t top, int16_t right, int16_t bottom, void* buffer);
void putimage(int16_t x, int16_t y, const void* image, int16_t operation);

// For backends and tools: the screen as it stands.
struct GraphFrame {
  bool open;               // graphics mode is on
  int16_t driver, mode;
  int width, height;       // pixels
  int colours;             // 2, 4 or 16
  const uint8_t* pixels;   // width * height colour numbers, row by row
  uint32_t palette[16];    // 0xRRGGBB for each colour number
  double pixel_aspect;     // height of a pixel / its width on a 4:3 monitor
  uint32_t generation;     // grows whenever a pixel may have changed
};
const GraphFrame& graph_frame();
