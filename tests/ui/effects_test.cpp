// The effects of play: the speaker signals, the slide (its frames, their
// time, what it leaves behind and the move it makes) and the capture view
// (its placement and the screen it restores).
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/headless/headless.h"
#include "screen_fixture.h"
#include "ui/effects.h"
#include "ui/input.h"

using screen_test::snapshot;

namespace {

namespace fs = std::filesystem;

// The test backend that also keeps the screen and the length of every
// timed wait (a delay), and writes a PNG at a chosen one.
class FrameRecorder : public screen_test::TestBackend {
 public:
  std::vector<uint64_t> delays;
  std::vector<std::vector<uint8_t>> frames;
  size_t png_at = SIZE_MAX;  // index of the delay whose screen goes to png_name
  std::string png_name;
  std::string key_png_name;  // the screen at the first wait for a key

  void wait(uint64_t deadline_ms, bool want_key) override {
    if (!want_key && deadline_ms != UINT64_MAX) {
      if (delays.size() == png_at) write_screen_png(png_name.c_str());
      delays.push_back(deadline_ms - clock_ms);
      frames.push_back(snapshot());
    }
    if (want_key && !key_png_name.empty()) {
      write_screen_png(key_png_name.c_str());
      key_png_name.clear();
    }
    TestBackend::wait(deadline_ms, want_key);
  }
};

// Where the pictures for a person to look at go: beside the binaries.
std::string picture_path(const std::string& name) {
  const fs::path dir = fs::path(MARU_BIN_DIR) / ".." / "effects_pictures";
  fs::create_directories(dir);
  return (dir / name).string();
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Rect {
  int left, top, right, bottom;
};

// The smallest rectangle holding every pixel where two screens differ;
// left = -1 when they are the same.
Rect difference_box(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const GraphFrame& f = graph_frame();
  Rect r{-1, -1, -1, -1};
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const size_t i = static_cast<size_t>(y) * f.width + x;
      if (a[i] == b[i]) continue;
      if (r.left < 0) r = {x, y, x, y};
      r.left = std::min(r.left, x);
      r.right = std::max(r.right, x);
      r.top = std::min(r.top, y);
      r.bottom = std::max(r.bottom, y);
    }
  return r;
}

std::vector<uint8_t> region(const std::vector<uint8_t>& screen, int left, int top, int right, int bottom) {
  const GraphFrame& f = graph_frame();
  std::vector<uint8_t> v;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) v.push_back(screen[static_cast<size_t>(y) * f.width + x]);
  return v;
}

const PictureExtent& extent_of(int16_t piece) {
  const int16_t t = piece % 8;
  return t == KING ? large_extent : t >= SANG ? medium_extent : small_extent;
}

// The capture window, as the view lays it out.
Rect capture_window() {
  return {(column_x(0) + column_x(1)) / 2 - 2, (row_y(2) + row_y(3)) / 2 - 2, (column_x(7) + column_x(8)) / 2 + 2,
          (row_y(6) + row_y(7)) / 2 + 2};
}

}  // namespace

class EffectsTest : public ScreenTest {
 protected:
  FrameRecorder recorder;
  void SetUp() override {
    ScreenTest::SetUp();
    set_backend(&recorder);
  }
  void TearDown() override {
    set_backend(&screen_test::test_backend());
    ScreenTest::TearDown();
  }
  void open_with_position(const char* adapter, const Board& b) {
    copy_board(live_board, b);
    open_with_board(adapter);
  }
  void clear_record_of_frames() {
    recorder.delays.clear();
    recorder.frames.clear();
  }
};

// ---------------------------------------------------------------- sounds

class EffectsDeathTest : public EffectsTest {};

namespace {
std::string sweep_log() {
  std::string s;
  int t = 0;
  for (int f = 1000; f >= 502; f -= 2, ++t) s += std::to_string(t) + " " + std::to_string(f) + " 1\n";
  return s;
}
}  // namespace

TEST_F(EffectsDeathTest, EachEventSoundsExactlyItsTonesAndEndsSilent) {
  struct Case {
    int16_t event, sound_off;
    std::string log;
  };
  const std::string sweep = sweep_log();
  const Case cases[] = {
      {SOUND_REFUSED, 0, sweep},
      {SOUND_MOVE, 0, "0 800 5\n"},
      {SOUND_PASS, 0, ""},
      {SOUND_CAPTURE, 0, "0 80 80\n80 79 79\n159 78 78\n"},
      {SOUND_CHECK, 0, "0 400 50\n50 600 100\n"},
      {0, 0, ""},
      {6, 0, ""},
      {-1, 0, ""},
      {SOUND_REFUSED, 1, ""},
      {SOUND_MOVE, 1, ""},
      {SOUND_CAPTURE, 2, ""},
      {SOUND_CHECK, 2, ""},
      {SOUND_REFUSED, -1, ""},
  };
  const fs::path dir = fs::temp_directory_path() / ("effects_sound_" + std::to_string(getpid()));
  fs::create_directories(dir);
  ASSERT_EQ(sweep.substr(0, 9), "0 1000 1\n");
  ASSERT_NE(sweep.find("\n249 502 1\n"), std::string::npos);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "event " << c.event << ", sound_off " << c.sound_off);
    const fs::path log = dir / "sound.log";
    fs::remove(log);
    // The log opens at the first tone, so each run is a child of its own.
    // The wait after the signal would lengthen a tone left sounding.
    EXPECT_EXIT(
        {
          setenv("MARU_SOUND_LOG", log.c_str(), 1);
          recorder.clock_ms = 0;
          sound_off = c.sound_off;
          play_sound(c.event);
          delay(100);
          dos_exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(log), c.log);
  }
  fs::remove_all(dir);
}

TEST_F(EffectsTest, SignalsTakeTheirTimeAndSilenceTakesNone) {
  struct Case {
    int16_t event, sound_off;
    uint64_t ms;
  };
  for (const Case& c : {Case{SOUND_REFUSED, 0, 250}, Case{SOUND_MOVE, 0, 5}, Case{SOUND_PASS, 0, 0},
                        Case{SOUND_CAPTURE, 0, 237}, Case{SOUND_CHECK, 0, 150}, Case{SOUND_REFUSED, 2, 0},
                        Case{SOUND_CHECK, 1, 0}, Case{9, 0, 0}}) {
    SCOPED_TRACE(c.event);
    sound_off = c.sound_off;
    const uint64_t start = recorder.clock_ms;
    play_sound(c.event);
    EXPECT_EQ(recorder.clock_ms - start, c.ms);
  }
}

// ---------------------------------------------------------------- slide

TEST_F(EffectsTest, SlideFramesFollowTheLongerAxisFourPixelsAFrame) {
  // EGA: squares 57 x 34. A medium piece (ma) from (2, 2).
  struct Case {
    int16_t to_col, to_row;
    int frames;
    int first_dx, first_dy;  // offset of the second frame from the first
    int last_dx, last_dy;    // offset of the last frame from the first
  };
  const Case cases[] = {
      {3, 2, 13, 4, 0, 48, 0},    // one column right: offsets 0, 4, ... 48
      {1, 2, 13, -4, 0, -48, 0},  // one column left
      {3, 3, 13, 4, 2, 48, 28},   // diagonal, x the longer axis: 34 * 4 / 57 = 2.386 a frame
      {3, 4, 16, 3, 4, 50, 60},   // diagonal, y the longer axis (68): 57 * 4 / 68 = 3.353 a frame
      // The same leftwards: the screen x is truncated, i * sx + x1 = x1 - 3.35
      // gives x1 - 4 (the offset alone would truncate to -3).
      {1, 4, 16, -4, 4, -51, 60},
      {2, 5, 24, 0, 4, 0, 92},    // three rows down: 102 / 4 - 1 = 24.5
      {2, 1, 7, 0, -4, 0, -24},   // one row up: 34 / 4 - 1 = 7.5
  };
  Board b{};
  b.cells[cell_index(2, 2)] = MA;
  open_with_position("EGA", b);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "to " << c.to_col << "," << c.to_row);
    copy_board(live_board, b);
    redraw_board();
    draw_square(2, 2, 0);
    const auto empty = snapshot();
    draw_square(2, 2, MA);
    clear_record_of_frames();
    const uint64_t start = recorder.clock_ms;
    EXPECT_EQ(move_piece_on_screen(2, 2, c.to_col, c.to_row), 0);
    ASSERT_EQ(recorder.frames.size(), static_cast<size_t>(c.frames));
    EXPECT_EQ(recorder.clock_ms - start, 30u * c.frames);
    for (uint64_t d : recorder.delays) EXPECT_EQ(d, 30u);

    // The first frame shows the piece on its own square, the board under
    // it restored; each frame moves the picture on.
    int16_t x1 = 2, y1 = 2;
    place_piece_picture(x1, y1, MA);
    const Rect f0 = difference_box(recorder.frames[0], empty);
    const Rect f1 = difference_box(recorder.frames[1], empty);
    EXPECT_GE(f0.left, x1);
    EXPECT_LE(f0.right, x1 + medium_extent.dx);
    EXPECT_GE(f0.top, y1);
    EXPECT_LE(f0.bottom, y1 + medium_extent.dy);
    EXPECT_EQ(f1.left - f0.left, c.first_dx);
    EXPECT_EQ(f1.top - f0.top, c.first_dy);
    const Rect last = difference_box(recorder.frames.back(), empty);
    EXPECT_EQ(last.left - f0.left, c.last_dx);
    EXPECT_EQ(last.top - f0.top, c.last_dy);
    EXPECT_EQ(last.right - last.left, f0.right - f0.left);
    EXPECT_EQ(last.bottom - last.top, f0.bottom - f0.top);
    EXPECT_EQ(cell(c.to_col, c.to_row), MA);
    EXPECT_EQ(cell(2, 2), 0);
  }
}

TEST_F(EffectsTest, SameSquareDrawsAndChangesNothing) {
  open_with_position("VGA", factory_board);
  for (int16_t s : {0, 1}) {
    slide = s;
    const auto before = snapshot();
    const Board board = live_board;
    EXPECT_EQ(move_piece_on_screen(1, 2, 1, 2), 0);
    EXPECT_EQ(move_piece_on_screen(4, 4, 4, 4), 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(std::memcmp(&board, &live_board, sizeof board), 0);
    EXPECT_TRUE(recorder.delays.empty());
  }
}

TEST_F(EffectsTest, SlideLeavesTheBoardAsAMoveWithoutSlideAndAsARedraw) {
  struct Move {
    int16_t from_col, from_row, to_col, to_row;
    PieceCode captured;
  };
  // Over lines, marks and other pieces, straight, diagonal, every size.
  const Move moves[] = {
      {0, 0, 0, 6, ZOL + HAN},  // char down the file over its own zol
      {1, 2, 1, 7, PO + HAN},   // po over the empty river
      {7, 0, 6, 2, 0},          // ma, diagonal
      {4, 1, 5, 2, 0},          // king, diagonal
      {2, 3, 3, 3, 0},          // zol sideways onto a palace corner
      {5, 9, 4, 8, KING + HAN}, // HAN sa takes its own king: the slide does not judge
  };
  for (const char* adapter : {"VGA", "EGA", "CGA", "CGALO", "HERC", "ATT"}) {
    SCOPED_TRACE(adapter);
    std::vector<uint8_t> plain[2];
    for (int16_t s : {0, 1}) {
      slide = s;
      open_with_position(adapter, factory_board);
      for (const Move& m : moves) EXPECT_EQ(move_piece_on_screen(m.from_col, m.from_row, m.to_col, m.to_row), m.captured);
      plain[s] = snapshot();
      const Board after = live_board;
      redraw_board();
      EXPECT_EQ(snapshot(), plain[s]);
      EXPECT_EQ(cell(0, 6), CHAR);
      EXPECT_EQ(cell(0, 0), 0);
      EXPECT_EQ(cell(4, 8), SA + HAN);
      EXPECT_EQ(std::memcmp(&after, &live_board, sizeof after), 0);
      screen_test::release_screen();
    }
    EXPECT_EQ(plain[0], plain[1]);
  }
}

TEST_F(EffectsTest, NothingGlidesWithSlideOffOrFromAnEmptyPoint) {
  struct Case {
    int16_t slide, from_col, from_row;
    PieceCode on_origin, captured;
  };
  // An empty origin (or a code that is no piece) has no picture to glide:
  // the move is made at once.
  for (const Case& c : {Case{0, 1, 2, PO, PO + HAN}, Case{1, 4, 4, 0, PO + HAN}, Case{1, 4, 4, 8, PO + HAN}}) {
    SCOPED_TRACE(testing::Message() << "slide " << c.slide << ", origin " << c.on_origin);
    slide = c.slide;
    Board b = factory_board;
    b.cells[cell_index(c.from_col, c.from_row)] = c.on_origin;
    open_with_position("EGA", b);
    clear_record_of_frames();
    EXPECT_EQ(move_piece_on_screen(c.from_col, c.from_row, 1, 7), c.captured);
    EXPECT_TRUE(recorder.delays.empty());
    EXPECT_EQ(cell(1, 7), c.on_origin);
    EXPECT_EQ(cell(c.from_col, c.from_row), 0);
    const auto shown = snapshot();
    live_board.cells[cell_index(1, 7)] = c.on_origin == 8 ? 0 : c.on_origin;
    redraw_board();
    EXPECT_EQ(snapshot(), shown);
    screen_test::release_screen();
  }
}

TEST_F(EffectsTest, MidSlidePictures) {
  for (const char* adapter : {"VGA", "EGA", "CGA", "HERC"}) {
    SCOPED_TRACE(adapter);
    open_with_position(adapter, factory_board);
    clear_record_of_frames();
    recorder.png_at = 6;
    recorder.png_name = picture_path(std::string("slide-") + adapter + ".png");
    fs::remove(recorder.png_name);
    move_piece_on_screen(1, 0, 2, 2);  // the ma, diagonal over a line crossing
    EXPECT_TRUE(fs::exists(recorder.png_name));
    recorder.png_at = SIZE_MAX;
    screen_test::release_screen();
  }
}

// ---------------------------------------------------------------- capture view

namespace {
void record_captures(std::initializer_list<int16_t> codes) {
  for (int16_t c : codes) record_append(pack_square(0, 0), pack_square(0, 1), c);
}
}  // namespace

TEST_F(EffectsTest, EmptyRecordShowsEmptyDataAndNoWindow) {
  open_with_position("EGA", factory_board);
  const auto before = snapshot();
  recorder.keys = {KEY_ENTER};
  show_captures();
  ASSERT_EQ(recorder.shots.size(), 1u);
  const MessageBounds m = message_bounds(3, "Empty Data !");
  settextstyle(SMALL_FONT, HORIZ_DIR, 0);
  const Rect d = difference_box(recorder.shots[0], before);
  ASSERT_GE(d.left, 0);
  EXPECT_GE(d.left, m.left);
  EXPECT_LE(d.right, m.right);
  EXPECT_GE(d.top, m.top);
  EXPECT_LE(d.bottom, m.bottom);
  // The capture window's corner stays as it was.
  const Rect w = capture_window();
  EXPECT_EQ(recorder.shots[0][w.top * graph_frame().width + w.left], before[w.top * graph_frame().width + w.left]);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(EffectsTest, CapturesStandOnTheirSidesRows) {
  using Spot = std::array<int16_t, 3>;  // piece, col, row
  struct Case {
    const char* name;
    std::vector<int16_t> captures;  // in playing order (0: no capture)
    std::vector<Spot> at;           // pictures to be seen
    std::vector<Spot> black;        // squares left black (piece gives the size)
  };
  const Case cases[] = {
      {"one HAN po", {0, PO + HAN}, {{PO + HAN, 1, 5}}, {{MA, 1, 4}, {MA, 2, 5}, {MA, 1, 6}, {MA, 1, 3}}},
      {"one of each", {MA, 0, SA + HAN}, {{MA, 1, 4}, {SA + HAN, 1, 5}}, {{MA, 2, 4}, {MA, 2, 5}}},
      {"HAN second row",
       {ZOL + HAN, ZOL + HAN, ZOL + HAN, ZOL + HAN, ZOL + HAN, SA + HAN, SA + HAN, CHAR + HAN},
       {{ZOL + HAN, 1, 5}, {SA + HAN, 7, 5}, {CHAR + HAN, 1, 6}},
       {{MA, 2, 6}, {MA, 1, 4}}},
      // The fifteenth CHO piece (a sang) covers the eighth (a ma).
      {"fifteenth over eighth",
       {ZOL, ZOL, ZOL, ZOL, ZOL, SA, SA, MA, PO, PO, CHAR, CHAR, SANG + HAN, ZOL, ZOL, SANG},
       {{ZOL, 1, 4}, {SA, 7, 4}, {SANG, 1, 3}, {PO, 2, 3}, {ZOL, 7, 3}, {SANG + HAN, 1, 5}},
       {{MA, 2, 5}, {MA, 1, 6}}},
  };
  for (const char* adapter : {"EGA", "VGA", "CGA", "CGALO", "HERC"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << adapter << ": " << c.name);
      open_with_position(adapter, factory_board);
      record_clear();
      for (int16_t code : c.captures) record_captures({code});
      const auto before = snapshot();
      recorder.shots.clear();
      recorder.keys = {KEY_ESC};
      recorder.next = 0;
      if (std::string(c.name) == "fifteenth over eighth")
        recorder.key_png_name = picture_path(std::string("captures-") + adapter + ".png");
      show_captures();
      ASSERT_EQ(recorder.shots.size(), 1u);
      const auto& shot = recorder.shots[0];
      EXPECT_EQ(snapshot(), before) << "the screen under the window is restored";

      // Each piece as its picture copied onto black.
      for (const auto& [piece, col, row] : c.at) {
        int16_t x = col, y = row;
        ASSERT_NE(place_piece_picture(x, y, piece), 0);
        const PictureExtent& e = extent_of(piece);
        const auto seen = region(shot, x, y, x + e.dx, y + e.dy);
        setfillstyle(SOLID_FILL, 0);
        bar(x, y, static_cast<int16_t>(x + e.dx), static_cast<int16_t>(y + e.dy));
        putimage(x, y, picture_table[piece], COPY_PUT);
        EXPECT_EQ(seen, region(snapshot(), x, y, x + e.dx, y + e.dy)) << "piece " << piece << " at " << col << ","
                                                                    << row;
      }
      for (const auto& [piece, col, row] : c.black) {
        int16_t x = col, y = row;
        place_piece_picture(x, y, piece);
        const PictureExtent& e = extent_of(piece);
        const auto seen = region(shot, x, y, x + e.dx, y + e.dy);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), static_cast<long>(seen.size()))
            << "square " << col << "," << row << " is black";
      }
      // The frame, inset by 2, in white; black outside it up to the window's edge.
      const Rect w = capture_window();
      const int width = graph_frame().width;
      const uint8_t white = static_cast<uint8_t>(15 & (graph_frame().colours - 1));
      for (int x = w.left + 2; x <= w.right - 2; ++x) {
        EXPECT_EQ(shot[(w.top + 2) * width + x], white);
        EXPECT_EQ(shot[(w.bottom - 2) * width + x], white);
        EXPECT_EQ(shot[w.top * width + x], 0);
        EXPECT_EQ(shot[(w.bottom - 1) * width + x], 0);
      }
      for (int y = w.top + 2; y <= w.bottom - 2; ++y) {
        EXPECT_EQ(shot[y * width + w.left + 2], white);
        EXPECT_EQ(shot[y * width + w.right - 2], white);
        EXPECT_EQ(shot[y * width + w.right], 0);
      }
      // Nothing outside the window changes.
      const Rect d = difference_box(shot, before);
      EXPECT_GE(d.left, w.left);
      EXPECT_LE(d.right, w.right);
      EXPECT_GE(d.top, w.top);
      EXPECT_LE(d.bottom, w.bottom);
      screen_test::release_screen();
    }
  }
}

TEST_F(EffectsTest, OnlyMovesBeforeTheCurrentPositionCount) {
  open_with_position("EGA", factory_board);
  record_captures({PO + HAN, MA});
  record_current = record_first->next;  // stepped back, as in a replay
  recorder.keys = {KEY_ENTER};
  const auto before = snapshot();
  show_captures();
  ASSERT_EQ(recorder.shots.size(), 1u);
  const Rect w = capture_window();
  // The po stands at row 5; row 4 stays black inside the window.
  int16_t x = 1, y = 4;
  place_piece_picture(x, y, MA);
  const auto cho_row = region(recorder.shots[0], x, y, x + medium_extent.dx, y + medium_extent.dy);
  EXPECT_EQ(std::count(cho_row.begin(), cho_row.end(), 0), static_cast<long>(cho_row.size()));
  x = 1, y = 5;
  place_piece_picture(x, y, PO + HAN);
  const auto han_row = region(recorder.shots[0], x, y, x + medium_extent.dx, y + medium_extent.dy);
  EXPECT_LT(std::count(han_row.begin(), han_row.end(), 0), static_cast<long>(han_row.size()));
  EXPECT_GT(w.right, w.left);
  EXPECT_EQ(snapshot(), before);
}

// The console gives an arrow in two reads; the view takes both, so a second
// view waits for a key of its own.
TEST_F(EffectsTest, AnArrowClosesTheViewWhole) {
  open_with_position("EGA", factory_board);
  record_captures({PO + HAN});
  recorder.keys = {KEY_RIGHT, 'x'};
  show_captures();
  EXPECT_EQ(kbhit(), 0) << "half of the arrow is still waiting";
  show_captures();
  EXPECT_EQ(recorder.shots.size(), 2u) << "each view waited for its own key";
  EXPECT_EQ(recorder.next, 2u);
  dos_reset_keys();
}
