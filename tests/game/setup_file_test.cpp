// Writing MARU.INI when the disk fills up half-way: the old file stays, the
// temporary file goes and "Can't save !" waits for a key.
#include <signal.h>
#include <sys/resource.h>

#include "../platform/work_folder.h"
#include "../ui/screen_fixture.h"
#include "setup/setup_file.h"

class SetupFileTest : public ScreenTest {};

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
