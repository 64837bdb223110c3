// The font generator reads Hershey files whatever their line wrapping and
// line ends, and refuses broken ones and broken raster drawings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string HERSHEY = "/usr/share/hershey-fonts/";
const std::string TOOL = std::string(MARU_BIN_DIR) + "/make_fonts";

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

const std::string RASTER = std::string(MARU_SOURCE_DIR) + "/tools/make_fonts/panel_raster.txt";

int run(const fs::path& a, const fs::path& b, const fs::path& out, const fs::path& raster = RASTER) {
  const std::string cmd = "'" + TOOL + "' '" + a.string() + "' '" + b.string() + "' '" + raster.string() +
                          "' '" + out.string() + "' 2>/dev/null";
  return std::system(cmd.c_str());
}

// The generated tables without the first line, which names the input files.
std::string tables(const fs::path& p) {
  const std::string s = read_file(p);
  return s.substr(s.find('\n') + 1);
}

// Wraps every record at 72 columns and ends lines with CR LF.
std::string wrapped(const std::string& text) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    for (size_t i = 0; i < line.size(); i += 72) out += line.substr(i, 72) + "\r\n";
  }
  return out;
}

class FontGen : public testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("maru_fontgen_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(FontGen, WrappedRecordsAndCrLfGiveTheSameTables) {
  const std::string simplex = read_file(HERSHEY + "rowmans.jhf");
  const std::string triplex = read_file(HERSHEY + "rowmant.jhf");
  ASSERT_FALSE(simplex.empty());
  write_file(dir / "s.jhf", simplex);
  write_file(dir / "t.jhf", triplex);
  write_file(dir / "sw.jhf", wrapped(simplex));
  write_file(dir / "tw.jhf", wrapped(triplex));
  ASSERT_NE(wrapped(triplex), triplex);  // the triplex file has records beyond 72 columns
  ASSERT_EQ(run(dir / "s.jhf", dir / "t.jhf", dir / "plain.cpp"), 0);
  ASSERT_EQ(run(dir / "sw.jhf", dir / "tw.jhf", dir / "wrapped.cpp"), 0);
  EXPECT_EQ(tables(dir / "plain.cpp"), tables(dir / "wrapped.cpp"));
  EXPECT_NE(tables(dir / "plain.cpp").find("small_glyphs"), std::string::npos);
}

TEST_F(FontGen, BrokenFilesAreRefusedAndNothingIsWritten) {
  const std::string simplex = read_file(HERSHEY + "rowmans.jhf");
  write_file(dir / "good.jhf", simplex);
  const std::string bad[] = {
      simplex.substr(0, simplex.size() / 2),                  // fewer than 95 glyphs
      simplex.substr(0, simplex.find('\n') + 20),             // a record cut short
      "  1 x2JZ\n",                                           // a bad vertex count
      "abcdefgh\n",                                           // not a record
      std::string("  699  2JZ\x01R\n"),                      // a control character
  };
  for (const std::string& text : bad) {
    write_file(dir / "bad.jhf", text);
    EXPECT_NE(run(dir / "good.jhf", dir / "bad.jhf", dir / "out.cpp"), 0) << text.substr(0, 40);
    EXPECT_FALSE(fs::exists(dir / "out.cpp"));
  }
}

TEST_F(FontGen, BrokenRasterDrawingsAreRefused) {
  const std::string simplex = read_file(HERSHEY + "rowmans.jhf");
  const std::string raster = read_file(RASTER);
  write_file(dir / "good.jhf", simplex);
  ASSERT_EQ(run(dir / "good.jhf", dir / "good.jhf", dir / "out.cpp"), 0);
  fs::remove(dir / "out.cpp");
  const size_t z = raster.find("\nz\n");
  ASSERT_NE(z, std::string::npos);
  const std::string bad[] = {
      raster.substr(0, z + 1),                              // the last characters missing
      raster + "A\n.#..\n",                                // A drawn twice
      raster + "wide A\n.#..\nwide A\n.#..\n",             // its wide form twice
      raster + "wide A\n.#....\n",                         // wider than five columns
      raster + "wide A\n.#..\n.#.\n",                     // rows of unequal width
      raster + "wide A\n.x..\n",                           // not '.' or '#'
      raster + "wide A\n#...\n#...\n#...\n#...\n#...\n#...\n#...\n",  // seven rows
      "#...\n" + raster,                                   // a row before any character
  };
  for (const std::string& text : bad) {
    write_file(dir / "bad.txt", text);
    EXPECT_NE(run(dir / "good.jhf", dir / "good.jhf", dir / "out.cpp", dir / "bad.txt"), 0) << text.substr(text.size() - 30);
    EXPECT_FALSE(fs::exists(dir / "out.cpp"));
  }
}

}  // namespace
