// Game files and the record's text: the whole-file check of a game file, the
// move list of a printed record, and a save whose writing fails.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../ui/screen_fixture.h"
#include "core/record.h"
#include "records/file_names.h"
#include "records/game_file.h"
#include "records/print_record.h"
#include "ui/input.h"

namespace {
namespace fs = std::filesystem;

// Appends the cells in index order, one byte each, so a position takes 90 bytes; the offsets in
// the damaged-file test count on that.
std::string cells_of(const Board& b) {
  std::string s;
  for (PieceCode c : b.cells) s += static_cast<char>(c);
  return s;
}

// A game file: header text (up to and without the 0x1A), start, N, moves, closing.
std::string game_file(const std::string& header, const Board& start, int n, const std::string& moves,
                      const Board& closing) {
  // N goes out low byte first: 3 becomes 03 00 and 0x8000 becomes 00 80. Nothing here ties N to
  // the length of moves, so a case can make the two disagree.
  return header + '\x1A' + cells_of(start) + static_cast<char>(n & 0xFF) + static_cast<char>(n >> 8) + moves +
         cells_of(closing);
}

// 25 bytes long, so the 0x1A normally lands on byte 25 and 55 zeros pad the header to exactly 80.
const std::string HEADER = "Maru-do V1.0 game file.\r\n";

// out is filled only when the parse succeeds; after a refusal the caller's contents are untouched.
bool parses(const std::string& bytes, GameFileContents* out = nullptr) {
  GameFileContents g;
  const bool ok = parse_game_file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), g);
  if (ok && out) *out = g;
  return ok;
}
}  // namespace

TEST(GameFileCheck, AcceptsWhatAGameFileMayHold) {
  // A move is three bytes: from, to and flags, a square holding its column in the high half and
  // its row in the low half. The explicit length 6 is needed because the zero bytes would
  // otherwise end the string early. N is the next move's number, so two moves go with 3.
  const std::string two_moves = std::string("\x03\x04\x00\x06\x05\x00", 6);
  // Only the first of the two moves is played on this board, yet the file is accepted: the closing
  // position need not follow from the moves.
  Board closing = factory_board;
  closing.cells[cell_index(0, 3)] = 0;
  closing.cells[cell_index(0, 4)] = 1;
  struct Case {
    const char* name;
    std::string bytes;
    int16_t n;
  };
  const Case cases[] = {
      {"written header, two moves", game_file(HEADER, factory_board, 3, two_moves, closing), 3},
      {"no moves", game_file(HEADER, factory_board, 1, "", factory_board), 1},
      {"N of 0", game_file(HEADER, factory_board, 0, "", factory_board), 0},
      {"header cut short", game_file("Maru-do", factory_board, 1, "", factory_board), 1},
      {"no header at all", game_file("", factory_board, 1, "", factory_board), 1},
      {"header padded with zeros to 80", game_file(HEADER + std::string(55, '\0'), factory_board, 1, "", factory_board),
       1},
      {"bytes after the closing position", game_file(HEADER, factory_board, 3, two_moves, closing) + "more", 3},
      {"pass, check and capture flags",
       game_file(HEADER, factory_board, 3, std::string("\x00\x00\x00\x89\x80\x1F", 6), closing), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameFileContents g;
    ASSERT_TRUE(parses(c.bytes, &g));
    EXPECT_EQ(g.next_number, c.n);
    EXPECT_EQ(std::memcmp(&g.start, &factory_board, sizeof(Board)), 0);
  }
}

TEST(GameFileCheck, RefusesEveryDamagedFile) {
  const std::string good = game_file(HEADER, factory_board, 3, std::string("\x03\x04\x00\x06\x05\x00", 6),
                                     factory_board);
  // With the 25-byte header these come to 26, 116, 118 and 124, and the whole file to 214 bytes.
  const size_t start = HEADER.size() + 1, n_at = start + 90, moves_at = n_at + 2, closing_at = moves_at + 6;
  // Changes a copy, so such a case is one byte away from a file that parses. N set to 4, for
  // instance, asks for 9 bytes of moves and so 217 bytes in all, three more than there are.
  auto with = [&](size_t at, char value) {
    std::string b = good;
    b[at] = value;
    return b;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"header letter differs", with(0, 'm')},
      {"byte 25 neither 0x1A nor 0", with(HEADER.size(), 'x')},
      {"81 bytes before the 0x1A", game_file(HEADER + std::string(56, '\0'), factory_board, 1, "", factory_board)},
      {"no 0x1A at all", HEADER},
      {"ends in the start position", good.substr(0, start + 50)},
      {"ends before N", good.substr(0, n_at + 1)},
      {"ends in the moves", good.substr(0, moves_at + 4)},
      {"ends in the closing position", good.substr(0, good.size() - 1)},
      {"N larger than the moves", with(n_at, 4)},
      {"N beyond the record's numbers", game_file(HEADER, factory_board, 0x8000, "", factory_board)},
      {"start cell 8", with(start + 5, 8)},
      {"start cell 16", with(start, 16)},
      {"closing cell 0xFF", with(closing_at + 89, '\xFF')},
      {"from column 9", with(moves_at, '\x93')},
      {"to row 10", with(moves_at + 1, '\x0A')},
      {"check mark 2", with(moves_at + 2, '\x20')},
      {"captured code 8", with(moves_at + 5, '\x08')},
  };
  // The refusals below prove something only if the undamaged file passes.
  ASSERT_TRUE(parses(good));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(parses(c.bytes));
  }
}

// The move list: two moves a line, passes, captures, checks, numbers from 10
// on without the leading blank, the closing line end when N is even.
class RecordTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_board_state();
    // The record is global and outlives a test, so it is set up only when no list exists yet;
    // record_clear then empties it either way.
    if (!record_first) record_init();
    record_clear();
    kibo_style = 1;
  }
  // The low half of flags is the captured code, printed as *, and the high half the check, printed
  // as +; 0x16 sets both and gives "90 * 81+".
  static void add(int c1, int r1, int c2, int r2, int flags) {
    record_append(pack_square(static_cast<int16_t>(c1), static_cast<int16_t>(r1)),
                  pack_square(static_cast<int16_t>(c2), static_cast<int16_t>(r2)), static_cast<int16_t>(flags));
  }
};

TEST_F(RecordTextTest, MoveListLayout) {
  const std::string head = "--------- Game Data -------\n", tail = "----- End of Game Data ----\n\n";
  EXPECT_EQ(record_text(LETTERS_ROMAN, DIAGRAM_TEXT, PRINT_KIBO), head + tail);

  add(0, 3, 0, 4, 0);
  add(0, 6, 0, 5, 0);
  add(0, 4, 0, 5, 9);
  // An odd last move keeps its blank check mark and the two blanks between the columns, hence
  // three blanks before the line end.
  EXPECT_EQ(record_text(LETTERS_ROMAN, DIAGRAM_TEXT, PRINT_KIBO),
            head + " 1 : 04 - 05    2 : 07 - 06 \n 3 : 05 * 06   \n" + tail);

  // Both squares 0 mean a pass. Its text is as wide as "04 - 05", so the second column stays in
  // line.
  add(0, 0, 0, 0, 0);
  add(1, 2, 1, 6, 0x10);
  add(4, 8, 4, 9, 0);
  add(8, 9, 8, 0, 0x16);
  add(0, 0, 0, 0, 0);
  add(2, 3, 3, 3, 0);
  add(3, 3, 3, 2, 0);
  add(2, 0, 2, 1, 0);
  const std::string eleven = head +
                             " 1 : 04 - 05    2 : 07 - 06 \n"
                             " 3 : 05 * 06    4 : P A S S \n"
                             " 5 : 13 - 17+   6 : 49 - 50 \n"
                             " 7 : 90 * 81+   8 : P A S S \n"
                             " 9 : 24 - 34   10 : 34 - 33 \n"
                             "11 : 21 - 22   \n" +
                             tail;
  EXPECT_EQ(record_text(LETTERS_ROMAN, DIAGRAM_TEXT, PRINT_KIBO), eleven);

  // Only the moves before the current node are listed.
  record_current = record_first->next->next->next;
  // The current node is number 4, so moves 1 to 3 print although eleven are stored.
  EXPECT_EQ(record_text(LETTERS_ROMAN, DIAGRAM_TEXT, PRINT_KIBO),
            head + " 1 : 04 - 05    2 : 07 - 06 \n 3 : 05 * 06   \n" + tail);
}

TEST_F(RecordTextTest, MoveListInEachNumbering) {
  // Square (4, 9) tells the styles apart: 49 is column and row as they are, 50 is column times ten
  // plus row plus one, and 05 puts the row first, counting both from 1 and writing the tenth row
  // as 0.
  add(4, 8, 4, 9, 0);
  add(8, 9, 8, 0, 0x16);
  const struct {
    int16_t style;
    const char* line;
  } cases[] = {
      {0, " 1 : 48 - 49    2 : 89 * 80+\n"},
      {1, " 1 : 49 - 50    2 : 90 * 81+\n"},
      {2, " 1 : 95 - 05    2 : 09 * 19+\n"},
  };
  for (const auto& c : cases) {
    kibo_style = c.style;
    EXPECT_EQ(record_text(LETTERS_ROMAN, DIAGRAM_TEXT, PRINT_KIBO),
              std::string("--------- Game Data -------\n") + c.line + "----- End of Game Data ----\n\n")
        << c.style;
  }
}

// The whole name must match and the port number is one digit from 1 to 9: COM9 is a device, com0
// and com10 are not.
TEST(DeviceNames, DosDevicesWhateverTheirCase) {
  for (const char* name : {"con", "CON", "Aux", "prn", "nul", "com1", "COM9", "lpt1", "Lpt3", "clock$"})
    EXPECT_TRUE(is_device_name(name)) << name;
  for (const char* name : {"record", "conx", "co", "com", "com0", "com10", "lpt", "nul2", ""})
    EXPECT_FALSE(is_device_name(name)) << name;
}

// A save whose writing fails after the file was opened (here: the file size
// limit) says "Can't open file !" and leaves the old file as it was.
class SaveFailureTest : public ScreenTest {
 protected:
  fs::path old_folder, folder;
  void SetUp() override {
    ScreenTest::SetUp();
    old_folder = fs::current_path();
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char name[] = "/tmp/md_save_XXXXXX";
    folder = mkdtemp(name);
    fs::current_path(folder);
  }
  void TearDown() override {
    // Leaves the folder before deleting it, so the process does not stay in one that is gone.
    fs::current_path(old_folder);
    fs::remove_all(folder);
    ScreenTest::TearDown();
  }
};

// Runs f with files limited to 100 bytes: a longer write fails as on a full disk.
template <typename F>
void with_small_disk(F f) {
  rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  // Only the soft limit is lowered; with the hard limit kept, the old value can be restored
  // without special rights.
  rlimit limit = old_limit;
  limit.rlim_cur = 100;
  // Passing the limit raises SIGXFSZ, which by default ends the process; when it is ignored, the
  // write returns an error instead.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
  f();
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
}

TEST_F(SaveFailureTest, FailedWriteKeepsTheOldFile) {
  open_with_board("EGA");
  // The stream is a temporary that closes at the end of the statement, so the old contents are
  // written before the limit applies.
  std::ofstream(folder / "game1.gam", std::ios::binary) << "old contents";
  // s: the name "game1", Enter, y to overwrite, a key for the box.
  script_keys({'g', 'a', 'm', 'e', '1', 0x1C0D, 'y', 0x1C0D});
  with_small_disk(save_game);
  // Five letters, Enter, y and the key for the box make 8.
  EXPECT_EQ(screen_test::test_backend().next, 8u) << "the box took the last key";
  std::ifstream in(folder / "game1.gam", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "old contents");
  int files = 0;
  for (const auto& e : fs::directory_iterator(folder)) files += e.is_regular_file();
  EXPECT_EQ(files, 1) << "nothing left beside it";
}

// Printing over an existing file writes beside it first: when that fails
// (a full disk, a folder in the way) the box says so and the old file stays
// whole; when it works the old file is replaced.
TEST_F(SaveFailureTest, PrintOverAnExistingFileReplacesItOrKeepsItWhole) {
  open_with_board("EGA");
  const std::string board = [] {
    std::string text;
    // The printed file ends its lines with CR LF where record_text gives LF alone, so the expected
    // text is widened first.
    for (char c : record_text(LETTERS_ROMAN, DIAGRAM_TEXT, PRINT_BOARD)) text += c == '\n' ? "\r\n" : std::string(1, c);
    return text;
  }();
  // The full-disk case depends on this: a text of 100 bytes or less would fit under the limit and
  // the write would succeed.
  ASSERT_GT(board.size(), 100u);
  const struct {
    const char* name;
    bool small_disk, folder_beside, fails;
  } cases[] = {
      {"written", false, false, false},
      {"full disk", true, false, true},
      {"a folder under the temporary name", false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written again for each case, because a successful print replaces it.
    std::ofstream(folder / "old.kbo", std::ios::binary) << "old contents";
    if (c.folder_beside) fs::create_directory(folder / "old.kbo.$$$");
    // The name "old", Enter, y to overwrite, a key for the box.
    script_keys({'o', 'l', 'd', 0x1C0D, 'y', 0x1C0D});
    const auto print = [] { print_record(PRINT_TO_FILE, LETTERS_ROMAN, DIAGRAM_TEXT, PRINT_BOARD); };
    if (c.small_disk) {
      with_small_disk(print);
    } else {
      print();
    }
    // Three letters, Enter and y make 5; a failure box takes the sixth key, which a success leaves
    // unread.
    EXPECT_EQ(screen_test::test_backend().next, c.fails ? 6u : 5u) << "a box only on failure";
    std::ifstream in(folder / "old.kbo", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), c.fails ? "old contents" : board);
    int files = 0;
    // Folders are not counted, so the case with a folder in the way also expects 1.
    for (const auto& e : fs::directory_iterator(folder)) files += e.is_regular_file();
    EXPECT_EQ(files, 1) << "nothing left beside it";
    // Clears the folder made for the last case; where nothing has that name, remove just returns
    // false.
    fs::remove(folder / "old.kbo.$$$");
  }
}
