// The setup file's failures as the player meets them: which box each one
// shows, and writing MARU.INI when the disk fills up half-way (the old file
// stays, the temporary file goes and "Can't save !" waits for a key).
#include <signal.h>
#include <sys/resource.h>

#include "../platform/work_folder.h"
#include "../ui/screen_fixture.h"
#include "setup/setup_file.h"
#include "ui/input.h"

class SetupFileTest : public ScreenTest {};

// Each failure shows its own message in its own size: the box drawn by the
// failing call must be the box show_message draws for that text.
TEST_F(SetupFileTest, EachFailureShowsItsMessage) {
  struct Case {
    const char* name;
    void (*prepare)();
    void (*call)();
    int16_t size;
    const char* text;
  };
  const Case cases[] = {
      {"a wrong header", [] { std::ofstream("MARU.INI", std::ios::binary) << "Maru-dx"; }, read_setup_file, 2,
       "Invalid maru.ini file !"},
      {"an empty file", [] { std::ofstream("MARU.INI", std::ios::binary); }, read_setup_file, 2,
       "Invalid maru.ini file !"},
      {"missing, and a folder in the way of the new file", [] { std::filesystem::create_directory("MARU.INI"); },
       read_setup_file, 3, "Can't save !"},
      {"the temporary name taken by a folder", [] { std::filesystem::create_directory("MARU.$$$"); },
       write_setup_file, 3, "Can't save !"},
  };
  open_with_board("EGA");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkFolder folder("md_setup_");
    c.prepare();
    script_keys({0x2D78});
    c.call();
    ASSERT_EQ(test_backend_shots().size(), 1u) << "one box, one key";
    const std::vector<uint8_t> shown = test_backend_shots()[0];
    script_keys({0x2D78});
    show_message(c.size, "%s", c.text);
    ASSERT_EQ(test_backend_shots().size(), 1u);
    EXPECT_TRUE(shown == test_backend_shots()[0]);
  }
}

TEST_F(SetupFileTest, WriteCutShortKeepsTheOldFile) {
  open_with_board("EGA");
  WorkFolder folder("md_setup_");
  const std::string old_file = "an old MARU.INI that must survive";
  std::ofstream("MARU.INI", std::ios::binary) << old_file;

  // Files may grow to 100 bytes: the 124-byte write fails part-way.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 100;
  void (*saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  script_keys({0x2D78});
  write_setup_file();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, saved_handler);

  EXPECT_EQ(test_backend_shots().size(), 1u) << "the box waited for one key";
  EXPECT_EQ(read_file("MARU.INI"), old_file);
  EXPECT_FALSE(std::filesystem::exists("MARU.$$$"));

  // With room again the same call replaces the file.
  script_keys({});
  write_setup_file();
  EXPECT_EQ(read_file("MARU.INI").size(), 124u);
  EXPECT_TRUE(test_backend_shots().empty());
}
