// The SDL backend without a screen (SDL's dummy video driver): the speaker
// heard through SDL's disk audio driver, which writes every sample it is
// given to a file; silence when there is no audio device; and a request to
// close the window ending the program as Quit does. Each run is a child
// process of its own, since SDL and the backend are set up once a process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/sdl/sdl_backend.h"

namespace {

constexpr int RATE = 48000;  // the rate the backend asks for; the disk driver takes it

std::string temp_path(const char* name) {
  return ::testing::TempDir() + "maru_sdl_" + std::to_string(::getpid()) + "_" + name;
}

// In a child: a run that hangs is ended by the alarm, and fails.
void start_sdl(const char* audio_driver, const std::string& audio_file) {
  alarm(20);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", audio_driver, 1);
  setenv("SDL_DISKAUDIOFILE", audio_file.c_str(), 1);
  set_backend(make_sdl_backend());
  backend()->present();  // the window opens at the first frame
}

struct Tone { double start_ms; int frequency; double length_ms; };

std::vector<Tone> read_log(const std::string& path) {
  std::vector<Tone> tones;
  std::ifstream in(path);
  Tone t;
  while (in >> t.start_ms >> t.frequency >> t.length_ms) tones.push_back(t);
  return tones;
}

std::vector<float> read_samples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

// The samples at which the square wave changes sign.
std::vector<size_t> sign_changes(const std::vector<float>& s) {
  std::vector<size_t> at;
  int last = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const int sign = s[i] > 0.05f ? 1 : s[i] < -0.05f ? -1 : 0;
    if (sign != 0 && last != 0 && sign != last) at.push_back(i);
    if (sign != 0) last = sign;
  }
  return at;
}

// The falling sweep of a refused input: 250 tones of one millisecond.
void play_refusal_sweep() {
  delay(100);
  for (int f = 1000; f >= 502; f -= 2) {
    sound(static_cast<uint16_t>(f));
    delay(1);
  }
  nosound();
  delay(300);  // the audio plays out
  dos_exit(0);
}

// Every step of the sweep sounds at its own time in the audio: the pitch
// heard at any moment is the tone the program had asked for at that moment
// (the sound log says which and when), so the steps make a sweep.
TEST(SdlSpeaker, EachStepOfTheSweepSoundsWhenTheProgramAskedForIt) {
  const std::string audio = temp_path("sweep.raw"), log = temp_path("sweep.log");
  std::remove(audio.c_str());
  std::remove(log.c_str());
  EXPECT_EXIT(
      {
        setenv("MARU_SOUND_LOG", log.c_str(), 1);
        start_sdl("disk", audio);
        play_refusal_sweep();
      },
      ::testing::ExitedWithCode(0), "");
  const std::vector<Tone> tones = read_log(log);
  ASSERT_EQ(tones.size(), 250u);
  const std::vector<size_t> edges = sign_changes(read_samples(audio));
  ASSERT_GT(edges.size(), 200u) << "no tone in the audio";
  const double first = static_cast<double>(edges.front());  // sample of the first tone's start
  const double tone_ms = tones.back().start_ms + tones.back().length_ms - tones.front().start_ms;
  // The audio is as long as the sweep was in the program, then silent (the
  // log counts whole milliseconds, an edge comes up to half a period late).
  EXPECT_NEAR((static_cast<double>(edges.back()) - first) * 1000.0 / RATE, tone_ms, 4.0);
  // The pitch at 20 moments along the sweep, each from the half-periods of
  // a 4 ms stretch, against the tone the log has at that moment.
  for (int k = 1; k < 20; ++k) {
    const double at_ms = tone_ms * k / 20.0;
    const double lo = first + (at_ms - 2.0) * RATE / 1000.0, hi = first + (at_ms + 2.0) * RATE / 1000.0;
    double sum = 0;
    int n = 0;
    for (size_t i = 1; i < edges.size(); ++i)
      if (edges[i - 1] >= lo && edges[i] <= hi) {
        sum += RATE / (2.0 * static_cast<double>(edges[i] - edges[i - 1]));
        ++n;
      }
    ASSERT_GT(n, 0) << "silence at " << at_ms << " ms";
    int asked = tones.front().frequency;
    for (const Tone& t : tones)
      if (t.start_ms - tones.front().start_ms <= at_ms) asked = t.frequency;
    EXPECT_NEAR(sum / n, asked, 10.0) << "at " << at_ms << " ms";
  }
  std::remove(audio.c_str());
  std::remove(log.c_str());
}

TEST(SdlSpeaker, NoAudioDeviceMeansSilenceNotAnError) {
  EXPECT_EXIT(
      {
        start_sdl("no-such-audio-driver", temp_path("none.raw"));
        sound(800);
        delay(5);
        nosound();
        std::fprintf(stderr, "played on");
        dos_exit(0);
      },
      ::testing::ExitedWithCode(0), "played on");
}

// SDL turns a request to close the window (and a termination signal) into
// one quit event; the program ends through its close handler, as on Quit.
TEST(SdlWindow, ACloseRequestEndsTheProgramAsQuitDoes) {
  EXPECT_EXIT(
      {
        start_sdl("no-such-audio-driver", temp_path("none.raw"));
        dos_set_close_handler([] { std::fprintf(stderr, "closed as on Quit"); });
        std::raise(SIGTERM);
        bioskey(0);  // waits for a key: the close request comes first
        std::fprintf(stderr, "still running");
        std::exit(1);
      },
      ::testing::ExitedWithCode(0), "closed as on Quit");
}

}  // namespace
