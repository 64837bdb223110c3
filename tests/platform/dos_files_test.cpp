// DOS names on a case-sensitive disk, the directory search, path split and
// merge, read-only handles and the printer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/dos.h"
#include "work_folder.h"

namespace fs = std::filesystem;

namespace {

class DosFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::make_unique<WorkFolder>("maru_dosfiles_");
    dir = folder->path();
    fs::create_directories(dir / "Games");
    fs::create_directories(dir / "dir.gam");
    write("Maru.ini", "settings");
    write("b.gam", "12345");
    write("game1.GAM", "1");
    write("Alpha.Gam", "");
    write("LongFileName.gam", "x");
    write("two.dots.gam", "x");
    write("noext", "x");
    write("Games/Old.GAM", "old");
    unsetenv("MARU_PRN");
  }
  void TearDown() override {
    unsetenv("MARU_PRN");
    folder.reset();
  }
  static void write(const char* name, const char* text) { std::ofstream(name, std::ios::binary) << text; }

  std::vector<std::string> search(const char* pattern) {
    std::vector<std::string> names;
    ffblk block;
    for (int16_t r = findfirst(pattern, &block, 0); r == 0; r = findnext(&block)) names.push_back(block.ff_name);
    return names;
  }

  std::unique_ptr<WorkFolder> folder;
  fs::path dir;
};

TEST_F(DosFilesTest, SearchListsOrdinary83FilesWhateverTheCaseSortedByName) {
  EXPECT_EQ(search("*.GAM"), (std::vector<std::string>{"Alpha.Gam", "b.gam", "game1.GAM"}));
  EXPECT_EQ(search("*.gam"), search("*.GAM"));
  EXPECT_EQ(search("GAME?.*"), (std::vector<std::string>{"game1.GAM"}));
  EXPECT_EQ(search("?.GAM"), (std::vector<std::string>{"b.gam"}));
  EXPECT_EQ(search("*"), (std::vector<std::string>{"noext"}));  // as in DOS: no extension
  EXPECT_EQ(search("*.*").size(), 5u);
  EXPECT_EQ(search("GAMES\\*.GAM"), (std::vector<std::string>{"Old.GAM"}));
  EXPECT_EQ(search("games/old.gam"), (std::vector<std::string>{"Old.GAM"}));
  EXPECT_TRUE(search("*.XYZ").empty());
  EXPECT_TRUE(search("nowhere\\*.GAM").empty());
  // A link to a file is listed; links to a folder or to nothing are not.
  fs::create_symlink("b.gam", dir / "lb.gam");
  fs::create_symlink("Games", dir / "lg.gam");
  fs::create_symlink("nothing", dir / "ln.gam");
  EXPECT_EQ(search("L*.GAM"), (std::vector<std::string>{"lb.gam"}));
}

TEST_F(DosFilesTest, SearchEndsWithNonZero) {
  ffblk block;
  ASSERT_EQ(findfirst("B.GAM", &block, 0), 0);
  EXPECT_STREQ(block.ff_name, "b.gam");
  EXPECT_NE(findnext(&block), 0);
  EXPECT_NE(findnext(&block), 0);
  // A block used again starts a new search.
  ASSERT_EQ(findfirst("*.GAM", &block, 0), 0);
  ASSERT_EQ(findfirst("*.INI", &block, 0), 0);
  EXPECT_STREQ(block.ff_name, "Maru.ini");
  EXPECT_NE(findnext(&block), 0);
}

TEST_F(DosFilesTest, OpenFindsTheFileWhateverTheCase) {
  const int16_t h = dos_open_read("MARU.INI");
  ASSERT_GE(h, 0);
  EXPECT_EQ(filelength(h), 8);
  FILE* f = dos_fdopen(h, "rb");
  ASSERT_NE(f, nullptr);
  char text[9] = {};
  EXPECT_EQ(std::fread(text, 1, 8, f), 8u);
  EXPECT_STREQ(text, "settings");
  std::fclose(f);
  const int16_t h2 = dos_open_read("games\\OLD.gam");
  EXPECT_GE(h2, 0);
  dos_close(h2);
  EXPECT_EQ(dos_open_read("MISSING.BIT"), -1);
  EXPECT_EQ(dos_open_read("DIR.GAM"), -1);  // a folder is not a file
  EXPECT_EQ(dos_open_read("prn"), -1);
  EXPECT_EQ(filelength(-1), -1);
  EXPECT_EQ(dos_fdopen(-1, "rb"), nullptr);
}

TEST_F(DosFilesTest, WritingKeepsAnExistingFileOrCreatesTheNameAsGiven) {
  FILE* f = dos_fopen("MARU.INI", "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  std::fclose(f);
  EXPECT_EQ(read_file("Maru.ini"), "new");
  EXPECT_FALSE(fs::exists("MARU.INI"));
  f = dos_fopen("GAMES\\NEW.GAM", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fs::exists("Games/NEW.GAM"));
  char out[MAXPATH];
  EXPECT_STREQ(dos_resolve_name("c:games\\old.gam", out, sizeof out), "Games/Old.GAM");
  char small[6];
  EXPECT_STREQ(dos_resolve_name("maru.ini", small, sizeof small), "Maru.");
}

TEST_F(DosFilesTest, ThePrinterAppendsToItsSpoolFile) {
  for (const char* name : {"prn", "PRN", "Prn"}) {
    FILE* f = dos_fopen(name, "w");
    ASSERT_NE(f, nullptr) << name;
    std::fprintf(f, "%s\n", name);
    std::fclose(f);
  }
  EXPECT_EQ(read_file("PRN.TXT"), "prn\nPRN\nPrn\n");
  setenv("MARU_PRN", (dir / "spool.out").c_str(), 1);
  FILE* f = dos_fopen("prn", "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("page", f);
  std::fclose(f);
  EXPECT_EQ(read_file(dir / "spool.out"), "page");
  EXPECT_EQ(read_file("PRN.TXT"), "prn\nPRN\nPrn\n");
  EXPECT_EQ(dos_fopen("prn", "r"), nullptr);
}

struct SplitCase {
  const char* path;
  const char *drive, *dir, *name, *ext;
  int16_t flags;
};

TEST(DosPaths, SplitTakesADosPathApart) {
  const std::string long_dir = "\\" + std::string(70, 'd') + "\\";
  const SplitCase cases[] = {
      {"C:\\GAMES\\TEST.GAM", "C:", "\\GAMES\\", "TEST", ".GAM", DRIVE | DIRECTORY | FILENAME | EXTENSION},
      {"test", "", "", "test", "", FILENAME},
      {"test.", "", "", "test", ".", FILENAME | EXTENSION},
      {"games/a.kbo", "", "games/", "a", ".kbo", DIRECTORY | FILENAME | EXTENSION},
      {"a.b.c", "", "", "a.b", ".c", FILENAME | EXTENSION},
      {"verylongname.kibo", "", "", "verylong", ".kib", FILENAME | EXTENSION},
      {"*.GAM", "", "", "*", ".GAM", WILDCARDS | FILENAME | EXTENSION},
      {"..", "", "..", "", "", DIRECTORY},
      {"x:", "x:", "", "", "", DRIVE},
      {"", "", "", "", "", 0},
      {long_dir.c_str(), "", "", "", "", DIRECTORY},
  };
  for (const SplitCase& c : cases) {
    // Each buffer is followed by guard bytes the split must not touch.
    char drive[MAXDRIVE + 4], dir[MAXDIR + 4], name[MAXFILE + 4], ext[MAXEXT + 4];
    std::memset(drive, '#', sizeof drive);
    std::memset(dir, '#', sizeof dir);
    std::memset(name, '#', sizeof name);
    std::memset(ext, '#', sizeof ext);
    EXPECT_EQ(fnsplit(c.path, drive, dir, name, ext), c.flags) << c.path;
    EXPECT_STREQ(drive, c.drive) << c.path;
    if (c.path != long_dir.c_str()) {
      EXPECT_STREQ(dir, c.dir) << c.path;
    }
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
    EXPECT_EQ(std::string(drive + MAXDRIVE, 4), "####") << c.path;
    EXPECT_EQ(std::string(dir + MAXDIR, 4), "####") << c.path;
    EXPECT_EQ(std::string(name + MAXFILE, 4), "####") << c.path;
    EXPECT_EQ(std::string(ext + MAXEXT, 4), "####") << c.path;
  }
  char dir[MAXDIR];
  fnsplit(long_dir.c_str(), nullptr, dir, nullptr, nullptr);
  EXPECT_EQ(std::strlen(dir), static_cast<size_t>(MAXDIR - 1));
}

TEST(DosPaths, MergePutsThePartsTogetherWithinTheBuffer) {
  const struct {
    const char *drive, *dir, *name, *ext, *path;
  } cases[] = {
      {"", "", "game", ".gam", "game.gam"},
      {"", "", "game", "gam", "game.gam"},
      {"C:", "\\GAMES\\", "TEST", ".GAM", "C:\\GAMES\\TEST.GAM"},
      {"C", "games", "x", "", "C:games\\x"},
      {nullptr, "a/", "b", nullptr, "a/b"},
  };
  for (const auto& c : cases) {
    char path[MAXPATH];
    fnmerge(path, c.drive, c.dir, c.name, c.ext);
    EXPECT_STREQ(path, c.path);
  }
  char path[MAXPATH + 4];
  std::memset(path, '#', sizeof path);
  const std::string long_name(100, 'n');
  fnmerge(path, "C:", "\\DIR\\", long_name.c_str(), ".GAM");
  EXPECT_EQ(std::strlen(path), static_cast<size_t>(MAXPATH - 1));
  EXPECT_EQ(std::string(path + MAXPATH, 4), "####");
  // A split path merges back to itself.
  char drive[MAXDRIVE], dir[MAXDIR], name[MAXFILE], ext[MAXEXT];
  fnsplit("A:\\KIBO\\GAME01.KBO", drive, dir, name, ext);
  fnmerge(path, drive, dir, name, ext);
  EXPECT_STREQ(path, "A:\\KIBO\\GAME01.KBO");
}

}  // namespace

// Replacing a file never leaves it half written, finds it whatever its case,
// follows a link to the file it names, and refuses what is no ordinary file
// or may not be written.
TEST_F(DosFilesTest, ReplaceFileWritesBesideThenReplaces) {
  const std::string bytes = "new bytes";
  auto replace = [&](const char* name, const char* temp) {
    return dos_replace_file(name, temp, bytes.data(), bytes.size());
  };
  EXPECT_TRUE(replace("new.gam", nullptr));
  EXPECT_EQ(read_file(dir / "new.gam"), bytes);
  EXPECT_TRUE(replace("GAME1.gam", nullptr));  // on disk as game1.GAM
  EXPECT_EQ(read_file(dir / "game1.GAM"), bytes);
  EXPECT_FALSE(fs::exists(dir / "GAME1.gam"));
  EXPECT_TRUE(replace("MARU.INI", "MARU.$$$"));
  EXPECT_EQ(read_file(dir / "Maru.ini"), bytes);

  fs::create_directories(dir / "real");
  write("real/target.gam", "old");
  fs::create_symlink("real/target.gam", dir / "link.gam");
  EXPECT_TRUE(replace("link.gam", nullptr));
  EXPECT_TRUE(fs::is_symlink(dir / "link.gam"));
  EXPECT_EQ(read_file(dir / "real/target.gam"), bytes);

  EXPECT_FALSE(replace("dir.gam", nullptr));  // a folder of that name
  EXPECT_TRUE(fs::is_directory(dir / "dir.gam"));
  fs::create_directories(dir / "b.gam.$$$");  // the file beside cannot be made
  EXPECT_FALSE(replace("b.gam", nullptr));
  EXPECT_EQ(read_file(dir / "b.gam"), "12345");
  EXPECT_FALSE(replace("prn", nullptr));

  if (::geteuid() != 0) {  // the superuser may write anything
    write("locked.gam", "old");
    fs::permissions(dir / "locked.gam", fs::perms::owner_read);
    EXPECT_FALSE(replace("locked.gam", nullptr));
    EXPECT_EQ(read_file(dir / "locked.gam"), "old");
  }
  for (const auto& e : fs::recursive_directory_iterator(dir)) {  // nothing left beside
    if (e.is_regular_file()) {
      EXPECT_EQ(e.path().string().find("$$$"), std::string::npos) << e.path();
    }
  }
}

// The file beside is made new every time: a link planted under its name is
// removed, not written through, and a file left there by a killed save goes.
TEST_F(DosFilesTest, ReplaceFileMakesItsTemporaryFileNew) {
  const std::string bytes = "new bytes";
  const struct {
    const char *name, *temp, *temp_on_disk, *target;
  } cases[] = {
      {"b.gam", nullptr, "b.gam.$$$", "b.gam"},
      {"NEW.GAM", nullptr, "NEW.GAM.$$$", "NEW.GAM"},
      {"MARU.INI", "MARU.$$$", "MARU.$$$", "Maru.ini"},
      {"MARU.INI", "MARU.$$$", "maru.$$$", "Maru.ini"},  // found whatever its case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.temp_on_disk);
    write("victim", "victim");
    fs::create_symlink("victim", dir / c.temp_on_disk);
    ASSERT_TRUE(dos_replace_file(c.name, c.temp, bytes.data(), bytes.size()));
    EXPECT_EQ(read_file(dir / "victim"), "victim");
    EXPECT_EQ(read_file(dir / c.target), bytes);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / c.temp_on_disk)));
    // A link to nowhere, and a stale file of a killed save.
    fs::create_symlink("nowhere/at/all", dir / c.temp_on_disk);
    ASSERT_TRUE(dos_replace_file(c.name, c.temp, "1", 1));
    EXPECT_FALSE(fs::exists("nowhere"));
    write(c.temp_on_disk, "half a fi");
    ASSERT_TRUE(dos_replace_file(c.name, c.temp, bytes.data(), bytes.size()));
    EXPECT_EQ(read_file(dir / c.target), bytes);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / c.temp_on_disk)));
  }
}

// The new file keeps the permission bits of the one it replaces; a new name
// gets the usual bits of a new file.
TEST_F(DosFilesTest, ReplaceFileKeepsPermissionBits) {
  for (const fs::perms bits : {fs::perms::owner_read | fs::perms::owner_write,
                               fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                               fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all}) {
    write("kept.gam", "old");
    fs::permissions("kept.gam", bits);
    ASSERT_TRUE(dos_replace_file("KEPT.GAM", nullptr, "new", 3));
    EXPECT_EQ(read_file("kept.gam"), "new");
    EXPECT_EQ(fs::status("kept.gam").permissions(), bits);
  }
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(dos_replace_file("fresh.gam", nullptr, "new", 3));
  ::umask(old_mask);
  EXPECT_EQ(fs::status("fresh.gam").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// A file or folder without its write bit is refused whoever runs the
// program, the superuser included: the old file stays, nothing is made.
TEST_F(DosFilesTest, ReadOnlyFilesAndFoldersAreRefusedToEveryUser) {
  const std::string bytes = "new bytes";
  auto replace = [&](const char* name) { return dos_replace_file(name, nullptr, bytes.data(), bytes.size()); };
  write("locked.gam", "old");
  fs::permissions(dir / "locked.gam", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_FALSE(replace("locked.gam"));
  EXPECT_EQ(read_file(dir / "locked.gam"), "old");

  fs::create_directories(dir / "shut");
  write("shut/open.gam", "old");
  fs::permissions(dir / "shut", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(replace("shut\\open.gam"));
  EXPECT_FALSE(replace("shut\\new.gam"));
  fs::permissions(dir / "shut", fs::perms::owner_all);
  EXPECT_EQ(read_file(dir / "shut/open.gam"), "old");
  EXPECT_FALSE(fs::exists(dir / "shut/new.gam"));
  EXPECT_FALSE(fs::exists(dir / "shut/open.gam.$$$"));

  // The bits that apply: the owner's, not the others'.
  write("mine.gam", "old");
  fs::permissions(dir / "mine.gam", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(replace("mine.gam"));
  EXPECT_EQ(read_file(dir / "mine.gam"), bytes);
}

// A backend that keeps the folder in storage of its own hears of every file
// written, and a refusal of that storage is a failed write, never a success.
TEST_F(DosFilesTest, WrittenFilesAreHandedToTheBackendsStorage) {
  struct Storage : Backend {
    int kept = 0;
    bool refuse = false;
    uint64_t now_ms() override { return 0; }
    int64_t calendar_seconds() override { return 0; }
    void present() override {}
    void wait(uint64_t, bool) override {}
    void poll() override {}
    void speaker(uint16_t) override {}
    bool files_written() override {
      ++kept;
      return !refuse;
    }
  } storage;
  Backend* const before = backend();
  set_backend(&storage);
  const std::string bytes = "game";
  EXPECT_TRUE(dos_replace_file("new.gam", nullptr, bytes.data(), bytes.size()));
  FILE* f = dos_fopen("record.kbo", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(dos_fclose(f), 0);
  EXPECT_EQ(storage.kept, 2);
  EXPECT_FALSE(dos_replace_file("dir.gam", nullptr, bytes.data(), bytes.size()));
  EXPECT_EQ(storage.kept, 2);  // nothing was written

  storage.refuse = true;
  EXPECT_FALSE(dos_replace_file("MARU.INI", "MARU.$$$", bytes.data(), bytes.size()));
  f = dos_fopen("prn", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(dos_fclose(f), EOF);
  EXPECT_EQ(storage.kept, 4);
  set_backend(before);
}

// In a folder too large to read for every lookup a name is found in any case
// all the same, the smallest of several spellings (capitals first) as in a
// small folder; names with many letters, and folders on the way, too.
TEST_F(DosFilesTest, CaseBlindLookupInALargeFolder) {
  for (const char* folder : {"small", "large"}) {
    SCOPED_TRACE(folder);
    fs::create_directories(dir / folder / "Sub");
    if (std::string(folder) == "large")
      for (int i = 0; i < 1500; ++i) std::ofstream(dir / folder / (std::string("f").append(std::to_string(i)) + ".gam"));
    const fs::path f = dir / folder;
    std::ofstream(f / "Vga.Bit") << "vga";
    std::ofstream(f / "maru.ini") << "lower";
    std::ofstream(f / "MARU.ini") << "mixed";
    std::ofstream(f / "averylongname.text") << "long";
    std::ofstream(f / "Sub" / "In.Gam") << "in";
    const std::string base = std::string(folder) + "/";
    char out[MAXPATH * 4];
    const struct {
      std::string dos, disk;
    } cases[] = {
        {"VGA.BIT", "Vga.Bit"},
        {"vga.bit", "Vga.Bit"},
        {"Maru.Ini", "MARU.ini"},  // of two spellings, the smaller
        {"maru.ini", "maru.ini"},  // the exact name first
        {"AVERYLONGNAME.TEXT", "averylongname.text"},
        {"sub\\in.gam", "Sub/In.Gam"},
        {"SUB/NEW.GAM", "Sub/NEW.GAM"},
        {"missing.bit", "missing.bit"},
        {"nowhere\\x.gam", "nowhere/x.gam"},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(std::string(dos_resolve_name((base + c.dos).c_str(), out, sizeof out)), base + c.disk) << c.dos;
    }
    const int16_t h = dos_open_read((base + "VGA.BIT").c_str());
    EXPECT_GE(h, 0);
    dos_close(h);
    EXPECT_EQ(dos_open_read((base + "NONE.BIT").c_str()), -1);
  }
}
