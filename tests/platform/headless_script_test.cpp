// The headless machine: the key script, virtual time, screens and the sound log.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/headless/headless.h"
#include "platform/pointer.h"
#include "work_folder.h"

namespace fs = std::filesystem;

namespace {

// A failed parse is only a non-fatal EXPECT here, and the tokens read so far still come back, so
// callers assert the size before they index.
std::vector<ScriptToken> parse(const std::string& text) {
  std::vector<ScriptToken> tokens;
  std::string error;
  EXPECT_TRUE(parse_key_script(text, &tokens, &error)) << error;
  return tokens;
}

// Holds a decoded picture as three bytes per pixel, rows packed from the top. Check ok first:
// after a failed read rgb may be empty, and at() does no range check.
struct Png {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // Packs a pixel as 0xRRGGBB, so colours compare as one number. In a picture 640 wide, (10, 20)
  // starts at byte (20 * 640 + 10) * 3 = 38430.
  uint32_t at(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
  }
};

Png read_png(const fs::path& path) {
  Png out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // A missing or unreadable file returns with ok false and both sizes 0, which lets a test assert
  // on ok instead of crashing.
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  // The format must be set between the two libpng calls: it makes libpng convert whatever the file
  // stores to 8-bit RGB, and PNG_IMAGE_SIZE below is computed from it.
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  out.ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  return out;
}

TEST(KeyScript, ParsesNamesCharactersSleepsShotsAndComments) {
  // Esc stands inside a comment and gives no token, and "#" ends F12 without a space before it,
  // which leaves eight tokens. A key's code has the scan code in the high byte and the character
  // in the low byte: N is 0x31 and 'N' (0x4E), while F12 has no character and ends in 00.
  const auto t = parse("Enter a N # a comment Esc\n  sleep:250 ? shot:menu.png\n\tF12#x\n7");
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(t[0].kind, ScriptToken::KEY);
  EXPECT_EQ(t[0].code, 0x1C0D);
  EXPECT_EQ(t[1].code, 0x1E61);
  EXPECT_EQ(t[2].code, 0x314E);
  EXPECT_EQ(t[3].kind, ScriptToken::SLEEP);
  EXPECT_EQ(t[3].ms, 250u);
  EXPECT_EQ(t[4].code, 0x353F);
  EXPECT_EQ(t[5].kind, ScriptToken::SHOT);
  EXPECT_EQ(t[5].file, "menu.png");
  EXPECT_EQ(t[6].code, 0x8600);
  EXPECT_EQ(t[7].code, 0x0837);
}

TEST(KeyScript, ParsesPointerPresses) {
  const auto t = parse("Enter\nclick:0,0 rclick:319,199\n\nwheelup:12,34 wheeldown:32767,5");
  ASSERT_EQ(t.size(), 5u);
  const struct {
    uint16_t code;
    int16_t x, y;
    int line;
  } expected[] = {{POINTER_LEFT, 0, 0, 2}, {POINTER_RIGHT, 319, 199, 2}, {POINTER_WHEEL_UP, 12, 34, 4},
                  {POINTER_WHEEL_DOWN, 32767, 5, 4}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(t[i + 1].kind, ScriptToken::POINTER);
    EXPECT_EQ(t[i + 1].code, expected[i].code);
    EXPECT_EQ(t[i + 1].x, expected[i].x);
    EXPECT_EQ(t[i + 1].y, expected[i].y);
    EXPECT_EQ(t[i + 1].line, expected[i].line);
  }
}

TEST(KeyScript, RejectsUnknownTokens) {
  // The list covers missing, negative, fractional and surplus numbers, a wrong separator and wrong
  // case. 32768 is one past int16_t, and "click: 1,2" splits at the space, which leaves "click:"
  // without coordinates.
  for (const char* bad : {"Enterr", "sleep:", "sleep:-5", "sleep:12x", "shot:", "ab", "\x01", "click:", "click:1",
                          "click:1,", "click:,1", "click:a,b", "click:-1,2", "click:1,2,3", "click:32768,0",
                          "click:1.0,2", "Click:1,2", "rclick:1;2", "wheel:1,2", "click: 1,2"}) {
    std::vector<ScriptToken> tokens;
    std::string error;
    EXPECT_FALSE(parse_key_script(std::string("a\n") + bad, &tokens, &error)) << bad;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
}

// Each test gets a work folder, in which the relative names that scripts and tests use are
// resolved, and starts its own machine with run(). The key buffer lives outside the machine, so it
// is cleared separately.
class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::make_unique<WorkFolder>("maru_headless_");
    dir = folder->path();
  }
  void TearDown() override {
    // The platform holds a plain pointer to the machine, so it is detached before the fixture's
    // members are destroyed.
    set_backend(nullptr);
    dos_reset_keys();
    folder.reset();
  }
  void run(const std::string& script, const std::string& final_shot = "") {
    dos_reset_keys();
    // The fixed start second makes dos_time() predictable; only virtual time moves it on.
    machine.reset(make_headless_backend(parse(script), 1700000000, final_shot));
    set_backend(machine.get());
  }
  std::unique_ptr<Backend> machine;
  std::unique_ptr<WorkFolder> folder;
  fs::path dir;
};

TEST_F(HeadlessTest, APlainKeyIsTypedOnlyWhenTheProgramWaitsForAKey) {
  run("a b");
  EXPECT_EQ(kbhit(), 0);
  delay(1000);
  EXPECT_EQ(bioskey(1), 0);
  EXPECT_EQ(bioskey(0), 0x1E61);
  // A plain key costs no time; each of the two key tests costs its fixed time.
  EXPECT_EQ(machine->now_ms(), 1000u + 2 * HEADLESS_KEY_TEST_MS);
  // This wait types b into the buffer but does not take it, so the key test after it sees b at
  // last.
  dos_wait_for_key();
  EXPECT_EQ(bioskey(1), 0x3062);
  EXPECT_EQ(bioskey(0), 0x3062);
}

TEST_F(HeadlessTest, ASleepKeyFallsDueCountedFromTheTakeOfThePreviousKey) {
  run("a sleep:500 b");
  delay(100);
  EXPECT_EQ(bioskey(0), 0x1E61);  // taken at 100: b is due at 600
  // This brings the clock to 599, one millisecond short of b's due time.
  delay(499);
  EXPECT_EQ(kbhit(), 0);
  delay(1);
  EXPECT_NE(kbhit(), 0);  // the clock reached 600
  EXPECT_EQ(bioskey(0), 0x3062);
}

TEST_F(HeadlessTest, APollFindsADueKeyAndABlockingWaitJumpsTheClock) {
  run("sleep:300 x sleep:40 y sleep:0 z");
  // This test costs time too, yet the wait below ends at exactly 300: a due time is a fixed point
  // on the clock, not a span added when the wait begins.
  EXPECT_EQ(kbhit(), 0);
  EXPECT_EQ(bioskey(0), 0x2D78);  // the wait moved the clock to 300
  EXPECT_EQ(machine->now_ms(), 300u);
  delay(1000);  // y fell due at 340, during the wait
  EXPECT_EQ(machine->now_ms(), 1300u);
  EXPECT_NE(kbhit(), 0);
  EXPECT_EQ(bioskey(0), 0x1579);  // taken at 1300: z is due at once
  EXPECT_NE(kbhit(), 0);
  EXPECT_EQ(getch(), 'z');
}

// A program that only tests for keys still reaches a timed key, after a
// fixed number of tests.
TEST_F(HeadlessTest, KeyTestsAloneMoveTheClockToATimedKey) {
  // The fifth test must still miss and the sixth must hit. That holds because a test looks first
  // and then adds its cost: the tests look at 0, 1, 2, 3 and 4 ms, and the next one at 5.
  run("sleep:5 a");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(kbhit(), 0) << i;
  EXPECT_EQ(machine->now_ms(), 5 * HEADLESS_KEY_TEST_MS);
  EXPECT_NE(kbhit(), 0);
  EXPECT_EQ(bioskey(0), 0x1E61);
}

TEST_F(HeadlessTest, TheNextTimedKeyWaitsWhileTheLastOneIsInTheBuffer) {
  // The first delay types a, but b's 10 ms start only when a is taken at 200, so the last wait
  // jumps to 210. Counted from the typing of a, both keys would be waiting after the first delay.
  run("sleep:10 a sleep:10 b");
  delay(100);
  EXPECT_EQ(dos_keys_waiting(), 1);  // b counts from the take of a
  delay(100);
  EXPECT_EQ(bioskey(0), 0x1E61);
  EXPECT_EQ(bioskey(0), 0x3062);
  EXPECT_EQ(machine->now_ms(), 210u);
}

TEST_F(HeadlessTest, TheCalendarStartsAtTheGivenSecond) {
  run("");
  EXPECT_EQ(dos_time(), 1700000000);
  delay(1500);
  EXPECT_EQ(dos_time(), 1700000001);
}

TEST_F(HeadlessTest, AShotHoldsTheScreenAtTheWaitForTheNextKey) {
  run("shot:first.png a shot:second.png b");
  int16_t driver = VGA, mode = VGAHI;
  registerfarbgidriver(&EGAVGA_driver_far);
  initgraph(&driver, &mode, "");
  ASSERT_EQ(graphresult(), grOk);
  putpixel(10, 20, 15);
  // A shot is not taken when the script is loaded but when the program next waits for a key. The
  // white pixel is therefore in the first picture, and the red one drawn between the two waits is
  // in the second.
  EXPECT_FALSE(fs::exists("first.png"));
  EXPECT_EQ(bioskey(0), 0x1E61);
  putpixel(10, 20, 4);
  EXPECT_EQ(bioskey(0), 0x3062);
  const Png first = read_png("first.png"), second = read_png("second.png");
  ASSERT_TRUE(first.ok && second.ok);
  EXPECT_EQ(first.width, 640);
  EXPECT_EQ(first.height, 480);
  EXPECT_EQ(first.at(10, 20), 0xFFFFFFu);
  EXPECT_EQ(first.at(11, 20), 0x000000u);
  EXPECT_EQ(second.at(10, 20), 0xAA0000u);  // colour 4, red
  closegraph();
  // Back in text mode the picture is still 640 by 480, and the pixel drawn in graphics mode must
  // be gone from it.
  ASSERT_TRUE(write_screen_png("text.png"));
  const Png text = read_png("text.png");
  ASSERT_TRUE(text.ok);
  EXPECT_EQ(text.width, 640);
  EXPECT_EQ(text.height, 480);
  EXPECT_EQ(text.at(10, 20), 0u);
}

TEST_F(HeadlessTest, ModesKeepTheirOwnResolution) {
  int16_t driver = CGA, mode = CGAHI;
  registerfarbgidriver(&CGA_driver_far);
  initgraph(&driver, &mode, "");
  ASSERT_EQ(graphresult(), grOk);
  putpixel(0, 0, 1);
  ASSERT_TRUE(write_screen_png("cga.png"));
  const Png png = read_png("cga.png");
  closegraph();
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 640);
  EXPECT_EQ(png.height, 200);
  // The check is only that the lit pixel differs from its neighbour, so it does not depend on the
  // mode's foreground colour.
  EXPECT_NE(png.at(0, 0), png.at(1, 0));
}

using HeadlessDeathTest = HeadlessTest;

TEST_F(HeadlessDeathTest, TheEndOfTheScriptAtAKeyWaitEndsTheRunWithCode3) {
  // EXPECT_EXIT runs the block in a child process, so the exit does not end the tests, and the
  // files the child wrote can be checked afterwards. The first read takes a; the second makes the
  // shot, finds no more keys and writes the final screen before it exits.
  EXPECT_EXIT(
      {
        run("a shot:last.png", (dir / "final.png").string());
        bioskey(0);
        bioskey(0);
      },
      ::testing::ExitedWithCode(3), "key script ended");
  EXPECT_TRUE(fs::exists(dir / "final.png"));
  EXPECT_TRUE(fs::exists(dir / "last.png"));
}

TEST_F(HeadlessDeathTest, ATestOrADelayAfterTheEndDoesNotEndTheRun) {
  // With an empty script, only a blocking wait ends the run; a test or a delay returns as usual.
  run("");
  EXPECT_EQ(kbhit(), 0);
  delay(10);
  EXPECT_EXIT(dos_wait_for_key(), ::testing::ExitedWithCode(3), "key script ended");
}

TEST_F(HeadlessDeathTest, ABadScriptFileEndsTheRunWithItsMessage) {
  std::ofstream("keys.txt") << "Enter\nBogus\n";
  EXPECT_EXIT(
      {
        setenv("MARU_KEYS", "keys.txt", 1);
        make_headless_backend();
      },
      ::testing::ExitedWithCode(2), "line 2: unknown token \"Bogus\"");
  EXPECT_EXIT(
      {
        setenv("MARU_KEYS", "missing.txt", 1);
        make_headless_backend();
      },
      ::testing::ExitedWithCode(2), "can't read missing.txt");
  // A folder opens like a file but cannot be read: no empty script.
  fs::create_directory("keys.d");
  EXPECT_EXIT(
      {
        setenv("MARU_KEYS", "keys.d", 1);
        make_headless_backend();
      },
      ::testing::ExitedWithCode(2), "can't read keys.d");
  // An endless file, and one just over the limit, are refused by their size.
  {
    // The inner block closes the stream, so all the bytes are on disk before the child reads the
    // file: the limit in spaces plus one more.
    std::ofstream big("big.txt", std::ios::binary);
    big << std::string(HEADLESS_MAX_SCRIPT_BYTES, ' ') << "a";
  }
  // /dev/zero never ends, so the reader has to stop by counting bytes instead of reading to the
  // end first.
  for (const char* name : {"/dev/zero", "big.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EXIT(
        {
          setenv("MARU_KEYS", name, 1);
          make_headless_backend();
        },
        ::testing::ExitedWithCode(2), std::string("key script: ") + name + " is larger than 4194304 bytes");
  }
  // A script of exactly the limit is read.
  std::ofstream("big.txt", std::ios::binary) << std::string(HEADLESS_MAX_SCRIPT_BYTES - 1, ' ') << "a";
  // Set in the test process itself, not in a child, so it must be unset again or later tests would
  // inherit it. A refused script would end the whole test program here.
  setenv("MARU_KEYS", "big.txt", 1);
  delete make_headless_backend();
  unsetenv("MARU_KEYS");
}

TEST_F(HeadlessDeathTest, TheSoundLogHasOneLinePerTone) {
  // The log opens at the first tone, so the run is in a child of its own.
  EXPECT_EXIT(
      {
        setenv("MARU_SOUND_LOG", "sound.log", 1);
        run("");
        delay(7);
        sound(800);
        delay(5);
        nosound();
        sound(18);  // too low: ignored
        delay(3);
        sound(400);
        delay(50);
        sound(600);
        delay(100);
        sound(600);  // the same tone goes on
        delay(20);
        nosound();
        nosound();
        sound(1000);
        delay(1);
        dos_exit(0);  // a tone still sounding ends with the program
      },
      ::testing::ExitedWithCode(0), "");
  // Each line is start, frequency and length in milliseconds. The first tone ends at 7 + 5 = 12,
  // and the ignored one still lets 3 ms pass, so the next starts at 15. The change to 600 ends it
  // at 65; the repeated 600 joins into 100 + 20 = 120, and 1000 starts at 185. The second
  // nosound() adds no line.
  EXPECT_EQ(read_file(dir / "sound.log"), "7 800 5\n15 400 50\n65 600 120\n185 1000 1\n");
}

}  // namespace

// await:TEXT holds the script until the program draws the text: the keys
// after it, timed or not, wait; the shot right after it shows the text; the
// key wait keeps running the program's idle hooks meanwhile.
namespace {
// A global because the idle hook is a plain function without a context argument; the test sets it
// to 0 before adding the hook.
int looks = 0;
bool draw_the_text_on_the_third_look() {
  if (++looks == 3) outtextxy(10, 10, "Game code: ABCDE-FGH23");
  return true;
}
}  // namespace

TEST(KeyScript, ParsesAwaits) {
  const std::vector<ScriptToken> t = parse("await:HAN_away await:Game_code@1500");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].kind, ScriptToken::AWAIT);
  // Underscores stand for spaces, since a space would end the token. The number after "@" is the
  // time limit in milliseconds, with HEADLESS_AWAIT_MS when none is given.
  EXPECT_EQ(t[0].file, "HAN away");
  EXPECT_EQ(t[0].ms, HEADLESS_AWAIT_MS);
  EXPECT_EQ(t[1].file, "Game code");
  EXPECT_EQ(t[1].ms, 1500u);
  std::vector<ScriptToken> tokens;
  std::string error;
  EXPECT_FALSE(parse_key_script("await:x@soon", &tokens, &error));
  EXPECT_EQ(error, "key script line 1: unknown token \"await:x@soon\"");
}

TEST_F(HeadlessTest, AnAwaitHoldsTheKeysUntilItsTextIsDrawn) {
  run("await:Game_code shot:code.png sleep:0 b");
  int16_t driver = VGA, mode = VGAHI;
  registerfarbgidriver(&EGAVGA_driver_far);
  initgraph(&driver, &mode, "");
  ASSERT_EQ(graphresult(), grOk);
  outtextxy(10, 10, "Game");  // not the whole text
  // Although sleep:0 would make b due at once, the await before it holds it back while only part
  // of the text is drawn.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(kbhit(), 0);
  looks = 0;
  dos_add_idle_hook(draw_the_text_on_the_third_look);
  EXPECT_EQ(bioskey(0), 0x3062);
  dos_remove_idle_hook(draw_the_text_on_the_third_look);
  // Exactly three looks: the wait ran the hook until the text was drawn, and then typed b without
  // running it again.
  EXPECT_EQ(looks, 3);
  EXPECT_TRUE(fs::exists("code.png"));
  closegraph();
}

TEST_F(HeadlessDeathTest, AnAwaitedTextThatNeverComesEndsTheRunWithCode4) {
  // Code 4 tells a text that never came from a script that ran out, which is code 3. The final
  // screen is written in this case too, and shows what was there instead.
  EXPECT_EXIT(
      {
        run("await:never@50 b", (dir / "final.png").string());
        bioskey(0);
      },
      ::testing::ExitedWithCode(4), "key script line 1: \"never\" did not appear within 50 ms");
  EXPECT_TRUE(fs::exists(dir / "final.png"));
}
