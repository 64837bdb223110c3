// The picture files made at build time: their layout as the program walks
// it, the size classes, and the raster rules the board drawing relies on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/graph.h"

namespace {

struct FileCase {
  const char* name;
  int16_t driver, mode;
  int colours;
  int16_t square_width, square_height, board_colour;
};

const FileCase FILES[] = {
    {"CGAHI.BIT", CGA, CGAHI, 2, 57, 19, 15},  {"CGALO.BIT", CGA, CGAC2, 4, 23, 19, 6},
    {"EGA.BIT", EGA, EGAHI, 16, 57, 34, 6},    {"HERC.BIT", HERCMONO, HERCMONOHI, 2, 64, 34, 15},
    {"ATT.BIT", ATT400, ATT400HI, 2, 57, 39, 15}, {"VGA.BIT", VGA, VGAHI, 16, 57, 47, 6},
};

constexpr int SLOTS = 22;
constexpr int LARGE[] = {7, 15, 16, 19};
constexpr int MEDIUM[] = {3, 4, 5, 6, 11, 12, 13, 14, 17, 20};
constexpr int SMALL[] = {1, 2, 9, 10, 18, 21};

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A picture file in the open mode, walked as the program's loader walks it.
struct PictureFile {
  std::vector<uint8_t> bytes;
  std::vector<size_t> offsets;
  const uint8_t* image(int slot) const { return bytes.data() + offsets[static_cast<size_t>(slot)]; }
  int dx(int slot) const { return static_cast<int8_t>(image(slot)[0]); }
  int dy(int slot) const { return static_cast<int8_t>(image(slot)[2]); }
};

// Walks the block; returns the offset reached, or SIZE_MAX when an image
// runs past the end.
size_t walk(PictureFile& pf) {
  size_t at = 0;
  pf.offsets.clear();
  for (int slot = 0; slot < SLOTS; ++slot) {
    if (at + 4 > pf.bytes.size()) return SIZE_MAX;
    pf.offsets.push_back(at);
    at += imagesize(0, 0, static_cast<int8_t>(pf.bytes[at]), static_cast<int8_t>(pf.bytes[at + 2]));
  }
  return at <= pf.bytes.size() ? at : SIZE_MAX;
}

// The colour numbers of an image, put on the screen and read back.
std::vector<int> pixels_of(const PictureFile& pf, int slot) {
  cleardevice();
  putimage(0, 0, pf.image(slot), COPY_PUT);
  std::vector<int> px;
  for (int y = 0; y <= pf.dy(slot); ++y)
    for (int x = 0; x <= pf.dx(slot); ++x) px.push_back(getpixel(static_cast<int16_t>(x), static_cast<int16_t>(y)));
  return px;
}

class PictureFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const BgiDriver* d : {&CGA_driver_far, &ATT_driver_far, &Herc_driver_far, &EGAVGA_driver_far})
      ASSERT_GE(registerfarbgidriver(d), 0);
  }
  // Opens the file's mode and loads the file; false (with a failure) if not.
  static bool open(const FileCase& fc, PictureFile& pf) {
    int16_t driver = fc.driver, mode = fc.mode;
    initgraph(&driver, &mode, "");
    EXPECT_EQ(graphresult(), grOk);
    EXPECT_EQ(graph_frame().colours, fc.colours);
    pf.bytes = read_file(std::string(MARU_BIN_DIR) + "/" + fc.name);
    EXPECT_FALSE(pf.bytes.empty()) << "missing " << fc.name;
    const size_t end = walk(pf);
    EXPECT_EQ(end, pf.bytes.size()) << "the images do not fill the file exactly";
    return !pf.bytes.empty() && end == pf.bytes.size() && !::testing::Test::HasFailure();
  }
  void TearDown() override { closegraph(); }
};

TEST_F(PictureFiles, HoldExactlyTwentyTwoImagesUnderTheSizeLimit) {
  for (const FileCase& fc : FILES) {
    SCOPED_TRACE(fc.name);
    PictureFile pf;
    if (!open(fc, pf)) continue;
    EXPECT_LT(pf.bytes.size(), 32768u);
    for (int slot = 0; slot < SLOTS; ++slot) {
      // The loader reads the low byte only: the high byte must be zero and
      // the low byte non-negative, or the program walks a different file.
      EXPECT_EQ(pf.image(slot)[1], 0) << "slot " << slot;
      EXPECT_EQ(pf.image(slot)[3], 0) << "slot " << slot;
      EXPECT_GE(pf.dx(slot), 0) << "slot " << slot;
      EXPECT_GE(pf.dy(slot), 0) << "slot " << slot;
    }
  }
}

TEST_F(PictureFiles, SizeClassesShareExtentsAndFitBetweenTheLines) {
  for (const FileCase& fc : FILES) {
    SCOPED_TRACE(fc.name);
    PictureFile pf;
    if (!open(fc, pf)) continue;
    auto same = [&](const int* slots, size_t n) {
      for (size_t i = 1; i < n; ++i) {
        EXPECT_EQ(pf.dx(slots[i]), pf.dx(slots[0])) << "slot " << slots[i];
        EXPECT_EQ(pf.dy(slots[i]), pf.dy(slots[0])) << "slot " << slots[i];
      }
    };
    same(LARGE, std::size(LARGE));
    same(MEDIUM, std::size(MEDIUM));
    same(SMALL, std::size(SMALL));
    EXPECT_EQ(pf.dx(0), pf.dx(8));
    EXPECT_EQ(pf.dy(0), pf.dy(8));
    // Kings largest, zol and sa smallest, and even a king leaves a gap to
    // its neighbours in both directions.
    EXPECT_GT(pf.dy(7), pf.dy(3));
    EXPECT_GT(pf.dy(3), pf.dy(1));
    EXPECT_GE(pf.dx(7), pf.dx(3));
    EXPECT_GE(pf.dx(3), pf.dx(1));
    EXPECT_LT(pf.dx(7) + 1, fc.square_width);
    EXPECT_LT(pf.dy(7) + 1, fc.square_height);
  }
}

// A mask is all ones outside its figure and clear inside; the picture it
// goes with has bits only where the mask is clear.
TEST_F(PictureFiles, MasksCoverTheirPicturesExactly) {
  for (const FileCase& fc : FILES) {
    SCOPED_TRACE(fc.name);
    PictureFile pf;
    if (!open(fc, pf)) continue;
    const int ones = fc.colours - 1;
    for (int mask : {8, 16, 17, 18}) {
      for (int v : pixels_of(pf, mask)) {
        ASSERT_TRUE(v == 0 || v == ones) << "mask " << mask << " holds colour " << v;
      }
    }
    for (int picture = 0; picture < 16; ++picture) {
      if (picture == 8) continue;
      const int t = picture > 8 ? picture - 8 : picture;
      const int mask = picture == 0 ? 8 : t == 7 ? 16 : t >= 3 ? 17 : 18;
      const std::vector<int> p = pixels_of(pf, picture), m = pixels_of(pf, mask);
      ASSERT_EQ(p.size(), m.size()) << "picture " << picture;
      int inside = 0, shown = 0, outside_bits = 0;
      for (size_t i = 0; i < p.size(); ++i) {
        if (m[i] == ones && p[i] != 0) ++outside_bits;
        if (m[i] == 0) ++inside;
        if (p[i] != 0) ++shown;
      }
      EXPECT_EQ(outside_bits, 0) << "picture " << picture << " has bits outside its figure";
      EXPECT_GT(inside, 0) << "mask of picture " << picture << " has no figure";
      EXPECT_GT(shown, 0) << "picture " << picture << " is empty";
    }
  }
}

// The highlight is ANDed over a square: it must change an empty point (only
// board colour and lines there) and look the same when applied twice.
TEST_F(PictureFiles, HighlightsMarkEmptyPointsAndPieces) {
  for (const FileCase& fc : FILES) {
    SCOPED_TRACE(fc.name);
    PictureFile pf;
    if (!open(fc, pf)) continue;
    const int16_t board = static_cast<int16_t>(fc.board_colour & (fc.colours - 1));
    for (int hl = 19; hl <= 21; ++hl) {
      const int piece = hl == 19 ? 15 : hl == 20 ? 12 : 9;
      setfillstyle(SOLID_FILL, board);
      for (bool on_piece : {false, true}) {
        SCOPED_TRACE(on_piece ? "on a piece" : "on an empty point");
        cleardevice();
        bar(0, 0, 127, 127);
        setcolor(0);
        line(0, static_cast<int16_t>(pf.dy(hl) / 2), 127, static_cast<int16_t>(pf.dy(hl) / 2));
        line(static_cast<int16_t>(pf.dx(hl) / 2), 0, static_cast<int16_t>(pf.dx(hl) / 2), 127);
        if (on_piece) {
          putimage(0, 0, pf.image(hl - 3), AND_PUT);
          putimage(0, 0, pf.image(piece), OR_PUT);
        }
        auto snapshot = [&] {
          std::vector<int> s;
          for (int y = 0; y <= pf.dy(hl); ++y)
            for (int x = 0; x <= pf.dx(hl); ++x) s.push_back(getpixel(static_cast<int16_t>(x), static_cast<int16_t>(y)));
          return s;
        };
        const std::vector<int> before = snapshot();
        putimage(0, 0, pf.image(hl), AND_PUT);
        const std::vector<int> once = snapshot();
        putimage(0, 0, pf.image(hl), AND_PUT);
        EXPECT_NE(once, before) << "highlight " << hl << " leaves the square unmarked";
        EXPECT_EQ(snapshot(), once) << "highlight " << hl << " changes the square again";
      }
    }
  }
}

TEST_F(PictureFiles, SidesDifferForEveryPieceType) {
  for (const FileCase& fc : FILES) {
    SCOPED_TRACE(fc.name);
    PictureFile pf;
    if (!open(fc, pf)) continue;
    for (int t = 1; t <= 7; ++t)
      EXPECT_NE(pixels_of(pf, t), pixels_of(pf, t + 8)) << "type " << t;
  }
}

// Told apart at a glance: with two or four colours the two sides' pieces
// are mostly of different colours; with sixteen, CHO is drawn in green or
// blue and never red, HAN in red and never green or blue.
TEST_F(PictureFiles, SidesAreToldApartAtAGlance) {
  for (const FileCase& fc : FILES) {
    SCOPED_TRACE(fc.name);
    PictureFile pf;
    if (!open(fc, pf)) continue;
    for (int t = 1; t <= 7; ++t) {
      const int mask = t == 7 ? 16 : t >= 3 ? 17 : 18;
      const std::vector<int> m = pixels_of(pf, mask);
      int count[2][16] = {};
      for (int side = 0; side < 2; ++side) {
        const std::vector<int> p = pixels_of(pf, t + 8 * side);
        for (size_t i = 0; i < p.size(); ++i)
          if (m[i] == 0) ++count[side][p[i] & 15];  // inside the figure
      }
      if (fc.colours < 16) {
        auto dominant = [&](int side) {
          int best = 0;
          for (int c = 1; c < fc.colours; ++c)
            if (count[side][c] > count[side][best]) best = c;
          return best;
        };
        EXPECT_NE(dominant(0), dominant(1)) << "type " << t;
      } else {
        const int cho_blue_green = count[0][1] + count[0][2] + count[0][9] + count[0][10];
        const int han_red = count[1][4] + count[1][12];
        EXPECT_GT(cho_blue_green, 0) << "type " << t;
        EXPECT_EQ(count[0][4] + count[0][12], 0) << "CHO type " << t << " has red";
        EXPECT_GT(han_red, 0) << "type " << t;
        EXPECT_EQ(count[1][1] + count[1][2] + count[1][9] + count[1][10], 0) << "HAN type " << t << " has green or blue";
      }
    }
  }
}

// The tool draws the same files on every run.
TEST(PictureTool, IsDeterministic) {
  const char* font = "/usr/share/fonts/truetype/arphic/ukai.ttc";
  if (std::FILE* f = std::fopen(font, "rb")) {
    std::fclose(f);
  } else {
    GTEST_SKIP() << "no CJK font at " << font;
  }
  const std::string dir = ::testing::TempDir() + "pictures_again";
  const std::string command = std::string("mkdir -p '") + dir + "' && '" + MARU_BIN_DIR + "/make_pictures' '" +
                              font + "' '" + dir + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const FileCase& fc : FILES) {
    SCOPED_TRACE(fc.name);
    const std::vector<uint8_t> built = read_file(std::string(MARU_BIN_DIR) + "/" + fc.name);
    EXPECT_FALSE(built.empty());
    EXPECT_EQ(read_file(dir + "/" + fc.name), built);
  }
}

}  // namespace
