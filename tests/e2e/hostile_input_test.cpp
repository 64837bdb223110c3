// Hostile input the program meets outside its key strokes. Files that are
// not what it expects, under the names it reads and writes: pipes, devices,
// links to the kernel's files, sparse giants, a folder it may not write and
// a folder that is gone; the program must go on with its own messages. And
// odd command lines. Every run has a time limit, so a hang fails.
#include <sys/stat.h>

#include "e2e_support.h"

namespace {
// The program under a time limit: a run that hangs is killed and fails.
const std::string TIME_LIMIT = "timeout -s KILL 20";

std::string spaced(const std::string& text) {
  std::string keys;
  for (char c : text) keys += std::string(1, c) + " ";
  return keys;
}

bool screens_differ(const TempFolder& t, const char* a, const char* b) {
  Picture pa, pb;
  return read_png(t.path() / a, pa) && read_png(t.path() / b, pb) && pa.rgb != pb.rgb;
}

const std::string OLD_SETUP = [] {
  std::string s = "Maru-do V1.0 setup file.\x1A";
  for (int i = 0; i < 90; ++i) s += static_cast<char>(i % 10 == 0 ? 7 : 0);
  return s + std::string("\x01\x01\x00\x01\x01\x00\x01\x03\x07", 9);
}();
}  // namespace

// A pipe nobody writes to or reads from, under each name the program opens:
// each open fails at once and the program's own message follows.
TEST(HostileFiles, PipesNeverHoldTheProgram) {
  {
    SCOPED_TRACE("MARU.INI is a pipe: taken as missing, and not replaced: Can't save !");
    TempFolder t;
    ASSERT_EQ(mkfifo((t.path() / "MARU.INI").c_str(), 0600), 0);
    const RunResult r = run_md(t.path(), {"EGA"}, "shot:box.png x shot:after.png q y", BIN + "/md", TIME_LIMIT);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(screens_differ(t, "box.png", "after.png"));
    struct stat st;
    ASSERT_EQ(lstat((t.path() / "MARU.INI").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
  {
    SCOPED_TRACE("Save Setup, MARU.$$$ is a pipe: Can't save !");
    TempFolder t;
    std::ofstream(t.path() / "MARU.INI", std::ios::binary) << OLD_SETUP;
    ASSERT_EQ(mkfifo((t.path() / "MARU.$$$").c_str(), 0600), 0);
    const RunResult r =
        run_md(t.path(), {"EGA"}, "h s shot:box.png x shot:after.png q q y", BIN + "/md", TIME_LIMIT);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(screens_differ(t, "box.png", "after.png"));
    EXPECT_EQ(slurp(t.path() / "MARU.INI"), OLD_SETUP);
  }
  {
    SCOPED_TRACE("Save Game, the file beside the target is a pipe: Can't open file !");
    TempFolder t;
    ASSERT_EQ(mkfifo((t.path() / "g1.gam.$$$").c_str(), 0600), 0);
    const RunResult r = run_md(t.path(), {"EGA"}, "s " + spaced("g1") + "Enter shot:box.png x shot:after.png q y",
                               BIN + "/md", TIME_LIMIT);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(screens_differ(t, "box.png", "after.png"));
    EXPECT_FALSE(fs::exists(t.path() / "g1.gam"));
  }
  {
    SCOPED_TRACE("the printer's spool file is a pipe: Can't Open !");
    TempFolder t;
    ASSERT_EQ(mkfifo((t.path() / "PRN.TXT").c_str(), 0600), 0);
    const RunResult r = run_md(t.path(), {"EGA"}, "p p shot:box.png x shot:after.png q y", BIN + "/md", TIME_LIMIT);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(screens_differ(t, "box.png", "after.png"));
  }
}

// A link planted under the name of the file written first (Save Setup's
// MARU.$$$, Save Game's NAME.gam.$$$, Print Game's NAME.kbo.$$$) is removed,
// never written through: the file it points to stays as it was, and the
// save or print lands where it should.
TEST(HostileFiles, LinksUnderTheTemporaryNamesAreNotWrittenThrough) {
  const struct {
    const char *what, *temp, *target;
    std::string keys;
  } cases[] = {
      {"Save Setup", "MARU.$$$", "MARU.INI", "h f s q"},
      {"Save Game", "g1.gam.$$$", "g1.gam", "s " + spaced("g1") + "Enter"},
      {"Print Game", "r1.kbo.$$$", "r1.kbo", "p d b " + spaced("r1") + "Enter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder t;
    std::ofstream(t.path() / "MARU.INI", std::ios::binary) << OLD_SETUP;
    std::ofstream(t.path() / "victim", std::ios::binary) << "victim";
    fs::create_symlink("victim", t.path() / c.temp);
    const RunResult r = run_md(t.path(), {"EGA"}, c.keys + " q y", BIN + "/md", TIME_LIMIT);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(t.path() / "victim"), "victim");
    EXPECT_FALSE(fs::exists(fs::symlink_status(t.path() / c.temp)));
    const std::string written = slurp(t.path() / c.target);
    EXPECT_GT(written.size(), 100u);
    EXPECT_NE(written, OLD_SETUP);
  }
}

// MARU.INI and a game file that are links to endless or unreadable kernel
// files, a sparse file of 5 GB or a folder: start-up and Load Game end with
// a message or a default, never a crash or a hang.
TEST(HostileFiles, EndlessHugeAndUnreadableFilesAreRefused) {
  const char* makes[] = {"zero", "mem", "huge", "folder"};
  for (const std::string what : makes) {
    SCOPED_TRACE(what);
    TempFolder t;
    auto make = [&](const fs::path& p) {
      std::error_code e;
      if (what == "zero") fs::create_symlink("/dev/zero", p, e);
      if (what == "mem") fs::create_symlink("/proc/self/mem", p, e);
      if (what == "huge") {
        std::ofstream(p).close();
        fs::resize_file(p, 5LL << 30, e);
      }
      if (what == "folder") fs::create_directory(p, e);
      ASSERT_FALSE(e) << e.message();
    };
    make(t.path() / "MARU.INI");
    make(t.path() / "GAME.GAM");
    // Whatever start-up shows is closed by the first x; Load Game then
    // lists the game file only when it is an ordinary file.
    const RunResult r =
        run_md(t.path(), {"EGA"}, "x l Enter x x q y", BIN + "/md", TIME_LIMIT);
    EXPECT_TRUE(r.code == 0 || r.code == 3) << r.code << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  }
}

// The current folder is removed before the program starts, or may not be
// written (the run drops root's rights, which would write it anyway): every
// write fails with its message and the program goes on to Quit.
TEST(HostileFiles, AFolderThatIsGoneOrReadOnly) {
  const std::string keys = "x s " + spaced("g1") + "Enter x h s x q p d p " + spaced("k1") + "Enter x p p x q y";
  {
    SCOPED_TRACE("removed");
    TempFolder t;
    const fs::path gone = t.path() / "gone";
    fs::create_directory(gone);
    std::ofstream(t.path() / "keys.txt") << keys << "\n";
    const std::string command = "cd " + quoted(gone.string()) + " && rmdir " + quoted(gone.string()) +
                                " && MARU_VIDEO=headless MARU_KEYS=../keys.txt " + TIME_LIMIT + " " +
                                quoted(BIN + "/md") + " EGA >../out.txt 2>../err.txt";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << slurp(t.path() / "err.txt");
    EXPECT_EQ(slurp(t.path() / "out.txt"), BANNER);
  }
  {
    SCOPED_TRACE("read-only");
    if (geteuid() == 0 && std::system("setpriv --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
    TempFolder t;
    const fs::path locked = t.path() / "locked";
    fs::create_directory(locked);
    std::ofstream(t.path() / "keys.txt") << keys << "\n";
    fs::permissions(t.path(), fs::perms::all);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string as_nobody = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const std::string command = "cd " + quoted(locked.string()) + " && MARU_VIDEO=headless MARU_KEYS=../keys.txt " +
                                TIME_LIMIT + " " + as_nobody + quoted(BIN + "/md") +
                                " EGA >../out.txt 2>../err.txt";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << slurp(t.path() / "err.txt");
    EXPECT_EQ(slurp(t.path() / "out.txt"), BANNER);
    EXPECT_TRUE(fs::is_empty(locked));
  }
}

// Adapter names no one would type: each is refused with the line that
// quotes it whole, byte for byte; only the first of many arguments counts.
TEST(HostileCommandLine, OddNamesAreQuotedAndManyArgumentsIgnored) {
  for (const std::string& name : {std::string(65536, 'E'), std::string("\xed\x95\x9c\xea\xb8\x80"),
                                 std::string("\xff\xfe\x01"), std::string("%s%n%d%%"), std::string("EGA\t")}) {
    SCOPED_TRACE(name.substr(0, 16));
    TempFolder t;
    const RunResult r = run_md(t.path(), {name}, "q y", BIN + "/md", TIME_LIMIT);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "Maru-do can't run in the [" + name + "] graphic driver.\n");
  }
  TempFolder t;
  std::vector<std::string> many = {"ega"};
  for (int i = 0; i < 3000; ++i) many.push_back(i % 2 ? "?" : std::string(20, 'x'));  // within one shell line
  const RunResult r = run_md(t.path(), many, "shot:first.png q y", BIN + "/md", TIME_LIMIT);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, BANNER);
  Picture pic;
  ASSERT_TRUE(read_png(t.path() / "first.png", pic));
  EXPECT_EQ(pic.height, 350);
}

