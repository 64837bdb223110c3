// The picture file walk: a file is taken only when its 22 images, walked by
// their headers, lie inside it.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "screen_fixture.h"

namespace {
// Checks how the 22 piece pictures get from a file into memory. Opening an adapter picks the file
// and fills picture_table, whose slots point one after another into a single block, since each
// image's header gives its size and so the start of the next. walk_picture_block follows those
// headers and is fed damaged copies of a good file; the last test writes a small file of its own
// and loads it over the pictures already in place.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

class PictureLoaderTest : public ScreenTest {};

TEST_F(PictureLoaderTest, StartUpFillsTheTableAndExtents) {
  open("VGA");
  EXPECT_STREQ(picture_file_name, "VGA.BIT");
  EXPECT_EQ(graphics_driver, VGA);
  for (int slot = 0; slot < PICTURE_FILE_IMAGES; ++slot) ASSERT_NE(picture_table[slot], nullptr) << slot;
  using Extent = std::pair<int, int>;
  // The header is two little-endian 16-bit words holding the largest x and y, not the counts: a
  // picture 16 wide and 10 high has 15 and 9.
  auto extent = [](int slot) {
    const uint8_t* p = picture_table[slot];
    return Extent(p[0] | p[1] << 8, p[2] | p[3] << 8);
  };
  // Slots 0, 1, 3 and 7 are compared with the extents kept for the cursor and the small, medium
  // and large pictures.
  EXPECT_EQ(extent(0), Extent(cursor_extent.dx, cursor_extent.dy));
  EXPECT_EQ(extent(1), Extent(small_extent.dx, small_extent.dy));
  EXPECT_EQ(extent(3), Extent(medium_extent.dx, medium_extent.dy));
  EXPECT_EQ(extent(7), Extent(large_extent.dx, large_extent.dy));
  // Slot k + 1 starts where slot k ends.
  for (int slot = 0; slot + 1 < PICTURE_FILE_IMAGES; ++slot) {
    const auto [dx, dy] = extent(slot);
    // imagesize counts the header as well as the pixels, so the distance between two slots must
    // equal it with no gap.
    EXPECT_EQ(picture_table[slot + 1] - picture_table[slot], static_cast<long>(imagesize(0, 0, dx, dy))) << slot;
  }
}

TEST_F(PictureLoaderTest, AdaptersPickTheirPictureFiles) {
  struct Case {
    const char* name;
    int16_t driver;
    const char* file;
    int width, height;
  };
  // The names are matched whatever their case. The file goes with the resolution more than with
  // the driver: CGA and MCGA share CGAHI.BIT at 640 x 200, and HERC.BIT serves both 348 and 350
  // lines.
  for (const Case& c : {Case{"cga", CGA, "CGAHI.BIT", 640, 200}, Case{"CgaLo", CGA, "CGALO.BIT", 320, 200},
                        Case{"MCGA", MCGA, "CGAHI.BIT", 640, 200}, Case{"mcgalo", MCGA, "CGALO.BIT", 320, 200},
                        Case{"ega", EGA, "EGA.BIT", 640, 350}, Case{"Herc", HERCMONO, "HERC.BIT", 720, 348},
                        Case{"pc3270", PC3270, "HERC.BIT", 720, 350}, Case{"att", ATT400, "ATT.BIT", 640, 400},
                        Case{"vGa", VGA, "VGA.BIT", 640, 480}, Case{"DETECT", VGA, "VGA.BIT", 640, 480}}) {
    SCOPED_TRACE(c.name);
    open(c.name);
    EXPECT_EQ(graphics_driver, c.driver);
    EXPECT_STREQ(picture_file_name, c.file);
    EXPECT_EQ(graph_frame().width, c.width);
    EXPECT_EQ(graph_frame().height, c.height);
    screen_test::release_screen();
  }
}

TEST_F(PictureLoaderTest, WalkRefusesFilesWhoseImagesDoNotFit) {
  open("EGA");
  const std::vector<uint8_t> good = read_file(std::string(MARU_BIN_DIR) + "/EGA.BIT");
  ASSERT_GT(good.size(), 100u);
  int32_t offsets[PICTURE_FILE_IMAGES];
  const auto n = static_cast<int32_t>(good.size());
  // The untouched file must pass first; otherwise the refusals below could have another cause than
  // the damage. Its offsets also locate the last header for one of the cases.
  ASSERT_TRUE(walk_picture_block(good.data(), n, offsets));
  EXPECT_EQ(offsets[0], 0);

  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  };
  // Works on a copy, so each case differs from the good file in just one byte.
  auto with = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> v = good;
    v[at] = value;
    return v;
  };
  // Byte 0 is the low byte of the first width, so 0x80 there means 128 as a word and is negative
  // only as a signed byte. The walk must refuse it, just as it refuses a width whose high byte is
  // set.
  const Case bad[] = {
      {"empty", {}},
      {"one header short", std::vector<uint8_t>(good.begin(), good.begin() + 3)},
      {"last image cut by one byte", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"first width negative", with(0, 0x80)},
      {"first height negative", with(2, 0xFF)},
      {"high byte of a width set", with(1, 0x01)},
      {"an image larger than the file", {0x7F, 0, 0x7F, 0, 0, 0, 0, 0}},
      {"a later header negative", with(static_cast<size_t>(offsets[21]) + 2, 0x90)},
  };
  for (const Case& c : bad) {
    int32_t o[PICTURE_FILE_IMAGES];
    // For the empty case data() may be null, so the length has to be looked at before the first
    // header is read.
    EXPECT_FALSE(walk_picture_block(c.data.data(), static_cast<int32_t>(c.data.size()), o)) << c.name;
  }
}

// The picture file in the current folder wins over the one beside the
// program, whatever the case of its name; the extents come from its headers.
TEST_F(PictureLoaderTest, CurrentFolderFirstAndExtentsFromHeaders) {
  open("VGA");
  // A writable array, because mkdtemp replaces the X's in place.
  char folder[] = "/tmp/md_pictures_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  // The current folder belongs to the whole process, so it is kept here and put back before the
  // checks; later tests would otherwise run in a removed folder.
  const std::filesystem::path old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  // 22 images: a 16 x 10 cursor, then 3 x 2 pictures.
  std::vector<uint8_t> file;
  for (int slot = 0; slot < PICTURE_FILE_IMAGES; ++slot) {
    const int16_t dx = slot == 0 ? 15 : 2, dy = slot == 0 ? 9 : 1;
    const uint32_t size = imagesize(0, 0, dx, dy);
    // Every byte holds the slot number until the header is written over the first four. Byte 4 of
    // slot 21 must therefore read 21 at the end, which shows that the slots point at the right
    // images.
    std::vector<uint8_t> image(size, static_cast<uint8_t>(slot));
    image[0] = static_cast<uint8_t>(dx);
    image[1] = 0;
    image[2] = static_cast<uint8_t>(dy);
    image[3] = 0;
    file.insert(file.end(), image.begin(), image.end());
  }
  // The temporary stream is destroyed at the end of this statement, which writes out and closes
  // the file before it is loaded.
  std::ofstream("vga.Bit", std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                   static_cast<std::streamsize>(file.size()));
  // Freeing slot 0 releases all 22 pictures, as the other slots point into the same block. This
  // has to precede the load, which sets the pointers anew.
  std::free(picture_table[0]);
  std::free(cursor_save);
  load_piece_pictures();
  std::filesystem::current_path(old_cwd);
  std::filesystem::remove_all(folder);

  EXPECT_EQ(cursor_extent.dx, 15);
  EXPECT_EQ(cursor_extent.dy, 9);
  EXPECT_EQ(small_extent.dx, 2);
  EXPECT_EQ(large_extent.dy, 1);
  EXPECT_EQ(picture_table[1] - picture_table[0], static_cast<long>(imagesize(0, 0, 15, 9)));
  EXPECT_EQ(picture_table[21][4], 21);
  ASSERT_NE(cursor_save, nullptr);
}
