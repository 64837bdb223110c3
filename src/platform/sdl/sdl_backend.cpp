#include "platform/sdl/sdl_backend.h"

#include <SDL.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/headless/headless.h"
#include "platform/pointer.h"
#include "platform/sdl/keymap.h"
#include "platform/sdl/touch_press.h"
#include "platform/sdl/window_icon.h"
#include "platform/sdl/window_scale.h"

namespace {

constexpr int WINDOW_WIDTH = 1280, WINDOW_HEIGHT = 960;
constexpr uint64_t DRAWING_PRESENT_MS = 16;
constexpr int AUDIO_RATE = 48000;
constexpr float SPEAKER_LEVEL = 0.18f;           // of full scale: a modest volume
constexpr float SPEAKER_SLEW = SPEAKER_LEVEL / 4;  // per sample: an edge takes 8 samples
constexpr size_t MAX_QUEUED_TONES = 8192;
constexpr int DISPLAY_WAIT_MS = 1500;  // a display that does not answer by then is none
constexpr int MAX_WHEEL_STEPS = 5;     // of one wheel event
constexpr char NO_DISPLAY[] =
    "Maru-do can't open a window: no display. To play, start it in a desktop session (X11 or Wayland), "
    "or play the web page (README, \"The page\"). MARU_VIDEO=headless only runs key scripts (tests, automation).\n";

// One speaker change, at the audio sample where it is to be heard.
struct ToneChange {
  uint64_t sample;
  uint16_t frequency;
};

// The speaker as the audio thread renders it. Changes are queued by the
// program with their time and played at the matching sample, a fixed latency
// behind the program's clock.
struct Speaker {
  SDL_AudioDeviceID device = 0;
  int rate = AUDIO_RATE;
  uint64_t latency_samples = 0;
  // Shared, under the audio device lock.
  std::vector<ToneChange> queue;  // in time order
  size_t queue_head = 0;
  uint64_t rendered = 0;          // samples rendered so far
  // Audio thread only.
  uint16_t frequency = 0;
  double phase = 0;  // 0..1 within the period
  float level = 0;
  // Program side.
  uint16_t requested = 0;
  uint64_t anchor_us = 0, anchor_sample = 0;
};

void render_speaker(void* user, Uint8* stream, int bytes) {
  Speaker& s = *static_cast<Speaker*>(user);
  float* out = reinterpret_cast<float*>(stream);
  const int n = bytes / static_cast<int>(sizeof(float));
  for (int i = 0; i < n; ++i) {
    const uint64_t at = s.rendered + static_cast<uint64_t>(i);
    while (s.queue_head < s.queue.size() && s.queue[s.queue_head].sample <= at)
      s.frequency = s.queue[s.queue_head++].frequency;
    const float target = s.frequency == 0 ? 0.0f : (s.phase < 0.5 ? SPEAKER_LEVEL : -SPEAKER_LEVEL);
    s.level += std::clamp(target - s.level, -SPEAKER_SLEW, SPEAKER_SLEW);
    out[i] = s.level;
    if (s.frequency) {
      s.phase += static_cast<double>(s.frequency) / s.rate;
      if (s.phase >= 1.0) s.phase -= 1.0;
    }
  }
  s.rendered += static_cast<uint64_t>(n);
  if (s.queue_head == s.queue.size()) {
    s.queue.clear();
    s.queue_head = 0;
  }
}

uint16_t pc_modifiers(Uint16 mod) {
  uint16_t m = 0;
  if (mod & KMOD_SHIFT) m |= PC_SHIFT;
  if (mod & KMOD_CTRL) m |= PC_CTRL;
  if (mod & KMOD_ALT) m |= PC_ALT;
  if (mod & KMOD_NUM) m |= PC_NUMLOCK;
  if (mod & KMOD_CAPS) m |= PC_CAPSLOCK;
  return m;
}

// A GPU shows itself as a DRM render node the program may open. Without
// one, OpenGL is a software rasteriser with a thread per processor and a
// hundred megabytes, which the software renderer does without.
bool gpu_present() {
#ifdef __linux__
  DIR* folder = opendir("/dev/dri");
  if (!folder) return false;
  bool found = false;
  while (const dirent* entry = readdir(folder)) {
    if (std::strncmp(entry->d_name, "renderD", 7) != 0) continue;
    const std::string path = std::string("/dev/dri/") + entry->d_name;
    if (access(path.c_str(), R_OK | W_OK) == 0) found = true;
  }
  closedir(folder);
  return found;
#else
  return true;
#endif
}

bool set_in_environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// While SDL and the libraries under it (ALSA, JACK, the sound server's
// client, Xlib, Mesa) start, their messages on stderr go nowhere; ours go to
// the terminal through terminal_fd().
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;
  int terminal_fd() const { return saved_ >= 0 ? saved_ : 2; }

 private:
  int saved_ = -1;
};

void say(int fd, const char* text) {
  for (size_t done = 0, n = std::strlen(text); done < n;) {
    const ssize_t w = write(fd, text + done, n - done);
    if (w <= 0) return;
    done += static_cast<size_t>(w);
  }
}

// A display that takes longer than DISPLAY_WAIT_MS to answer (a remote
// server that is gone) ends the run as no display does, rather than leaving
// it without a window. A timer of its own, on a signal of its own, so that
// nobody's alarm() is disturbed and no thread is started for it.
int watch_fd = 2;
void display_never_answered(int) {
  say(watch_fd, NO_DISPLAY);
  _exit(1);
}

class DisplayWatch {
 public:
  explicit DisplayWatch(int fd) {
    watch_fd = fd;
    struct sigaction on {};
    on.sa_handler = display_never_answered;
    sigemptyset(&on.sa_mask);
    if (sigaction(SIGRTMIN + 1, &on, &before_) != 0) return;
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGRTMIN + 1;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) {
      sigaction(SIGRTMIN + 1, &before_, nullptr);
      return;
    }
    armed_ = true;
    itimerspec when{};
    when.it_value.tv_sec = DISPLAY_WAIT_MS / 1000;
    when.it_value.tv_nsec = DISPLAY_WAIT_MS % 1000 * 1000000L;
    timer_settime(timer_, 0, &when, nullptr);
  }
  ~DisplayWatch() {
    if (!armed_) return;
    timer_delete(timer_);
    sigaction(SIGRTMIN + 1, &before_, nullptr);
  }
  DisplayWatch(const DisplayWatch&) = delete;
  DisplayWatch& operator=(const DisplayWatch&) = delete;

 private:
  struct sigaction before_ {};
  timer_t timer_{};
  bool armed_ = false;
};

void discard_sdl_log(void*, int, SDL_LogPriority, const char*) {}

// ALSA prints its complaints (no card, an underrun) on stderr through a
// handler of its own, also long after it started; SDL loads the same
// library, so a silent handler set here holds for SDL's use of it. The
// library stays loaded.
void discard_alsa_message(const char*, int, const char*, int, const char*, ...) {}
void quiet_alsa() {
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"))) set(discard_alsa_message);
}

// The adapter a graphics mode stands for, by the names the command line takes.
const char* adapter_name(int16_t driver, int16_t mode) {
  switch (driver) {
    case CGA: return mode == CGAHI ? "CGA" : "CGALO";
    case MCGA: return mode == MCGAHI ? "MCGA" : "MCGALO";
    case EGA: return "EGA";
    case HERCMONO: return "HERC";
    case PC3270: return "PC3270";
    case ATT400: return "ATT";
    case VGA: return "VGA";
    default: return nullptr;
  }
}

class SdlBackend : public Backend {
 public:
  SdlBackend() : start_counter_(SDL_GetPerformanceCounter()), counter_rate_(SDL_GetPerformanceFrequency()) {
    // For tests: each pointer press the window reports, in the mode's
    // pixels; and the screen, as PNG, when the window is closed.
    if (const char* path = std::getenv("MARU_POINTER_LOG"); path && *path) pointer_log_ = std::fopen(path, "w");
    if (const char* path = std::getenv("MARU_FINAL_SHOT")) final_shot_ = path;
  }

  // The window opens when the program first shows, waits or sounds, so a
  // run that ends at the command line never starts SDL's video.
  void ensure_open() {
    if (opened_) return;
    opened_ = true;
    std::string error;
    if (!open(&error)) {
      if (!error.empty())
        std::fprintf(stderr, "md: can't open a window: %s (MARU_VIDEO=headless runs without one)\n", error.c_str());
      shutdown();
      std::exit(1);
    }
    present();
  }

  // False with error empty when there is no display (the message is out).
  bool open(std::string* error) {
    // SDL's own hints in the environment (SDL_VIDEODRIVER, SDL_RENDER_DRIVER,
    // SDL_FRAMEBUFFER_ACCELERATION) take precedence over these.
    const bool driver_chosen = set_in_environment("SDL_VIDEODRIVER");
    if (!driver_chosen) {
      // Only a desktop's display: never the console's framebuffer.
      const bool x11 = set_in_environment("DISPLAY"), wayland = set_in_environment("WAYLAND_DISPLAY");
      if (!x11 && !wayland) {
        std::fputs(NO_DISPLAY, stderr);
        return false;
      }
      SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && wayland ? "x11,wayland" : x11 ? "x11" : "wayland");
    }
    if (!gpu_present()) {
      SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    // A finger is the pointer by its own events; the mouse events SDL would
    // make of it would count it twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_LogSetOutputFunction(discard_sdl_log, nullptr);
    QuietStderr quiet;
    {
      DisplayWatch watch(quiet.terminal_fd());
      if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (driver_chosen) {
          *error = SDL_GetError();
        } else {
          say(quiet.terminal_fd(), NO_DISPLAY);
        }
        return false;
      }
    }
    sdl_started_ = true;
    int w = WINDOW_WIDTH, h = WINDOW_HEIGHT;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0 && usable.w > 0 &&
        (usable.w < w || usable.h < h)) {
      h = std::min(h, usable.h * 9 / 10);
      h = std::min(h, usable.w * 9 / 10 * 3 / 4);
      w = h * 4 / 3;
    }
    window_ = SDL_CreateWindow("Maru-do", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
      *error = SDL_GetError();
      return false;
    }
    set_icon();
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) {
      *error = SDL_GetError();
      return false;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
      max_texture_ = std::min(info.max_texture_width, info.max_texture_height);
      targets_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    }
    SDL_StopTextInput();
    open_audio();
    return true;
  }

  uint64_t now_ms() override { return now_us() / 1000; }

  int64_t calendar_seconds() override { return static_cast<int64_t>(std::time(nullptr)); }

  // Four bytes a pixel in memory order, whatever the machine's byte order.
  void set_icon() {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(WINDOW_ICON_RGBA), WINDOW_ICON_SIZE, WINDOW_ICON_SIZE, 32, WINDOW_ICON_SIZE * 4,
        SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;  // the window keeps the desktop's own icon
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
  }

  // "Maru-do - VGA" while a mode is on, "Maru-do" else.
  void update_title(const GraphFrame& f) {
    const char* adapter = f.open ? adapter_name(f.driver, f.mode) : nullptr;
    if (adapter == titled_adapter_) return;
    titled_adapter_ = adapter;
    const std::string title = adapter ? std::string("Maru-do - ") + adapter : std::string("Maru-do");
    SDL_SetWindowTitle(window_, title.c_str());
  }

  void present() override {
    ensure_open();
    const GraphFrame& f = graph_frame();
    update_title(f);
    const bool shown = f.open && f.pixels && f.width > 0 && f.height > 0;
    if (!dirty_ && shown == shown_open_ && (!shown || f.generation == shown_generation_)) return;
    dirty_ = false;
    shown_open_ = shown;
    shown_generation_ = f.generation;
    const bool uploaded = shown && upload(f);
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    const WindowScale scale = window_scale(f.width, f.height, ow, oh, max_texture_);
    // First the frame enlarged by whole factors, each pixel a block (the
    // frame's texture drawn nearest-neighbour), then that smoothly to the
    // picture's size. Where the picture is the frame enlarged by whole
    // factors, one nearest-neighbour step does it; with factors of 1 the
    // frame's own texture is drawn smoothly.
    SDL_Texture* shown_texture = texture_;
    if (uploaded) {
      const bool whole = scale_is_whole(scale, f.width, f.height);
      SDL_Texture* big = nullptr;
      if (!whole && (scale.factor_x > 1 || scale.factor_y > 1))
        big = enlarged(f.width * scale.factor_x, f.height * scale.factor_y);
      SDL_SetTextureScaleMode(texture_, whole || big ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
      if (big && SDL_SetRenderTarget(renderer_, big) == 0) {
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        shown_texture = big;
      }
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (uploaded) {
      const SDL_Rect dest{scale.picture.x, scale.picture.y, scale.picture.w, scale.picture.h};
      SDL_RenderCopy(renderer_, shown_texture, nullptr, &dest);
    }
    if (capture_) {
      capture_->assign(static_cast<size_t>(std::max(ow, 0)) * static_cast<size_t>(std::max(oh, 0)), 0);
      if (capture_->empty() ||
          SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, capture_->data(), ow * 4) != 0)
        capture_->clear();
      for (uint32_t& p : *capture_) p &= 0xFFFFFFu;
      captured_w_ = ow;
    }
    SDL_RenderPresent(renderer_);
    last_present_ms_ = SDL_GetTicks64();
  }

  SDL_Window* window() const { return window_; }

  bool snapshot(int w, int h, std::vector<uint32_t>* pixels) {
    ensure_open();
    SDL_SetWindowSize(window_, w, h);
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    dirty_ = true;
    capture_ = pixels;
    present();
    capture_ = nullptr;
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    return !pixels->empty() && ow == w && oh == h && captured_w_ == w;
  }

  void wait(uint64_t deadline_ms, bool want_key) override {
    present();  // opens the window the first time
    run_close_request();
    // Drawing after a wait counts its 16 ms from the wait's end, so the
    // exclusive-or that takes a sliding piece off again is not presented
    // on its own (the frame would show the board without the piece).
    for (;;) {
      if (want_key && dos_keys_waiting() > 0) break;
      const uint64_t now = now_ms();
      if (now >= deadline_ms) break;
      uint64_t until = std::min<uint64_t>(deadline_ms, now + 1000);
      if (touch_.deadline() < until) until = std::max(touch_.deadline(), now + 1);
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, static_cast<int>(until - now))) {
        handle(e);
        while (SDL_PollEvent(&e)) handle(e);
      }
      check_long_press();
      run_close_request();
      present();
    }
    last_present_ms_ = SDL_GetTicks64();
  }

  void poll() override {
    ensure_open();
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    check_long_press();
    run_close_request();
    present();
  }

  void drawing() override {
    ensure_open();
    if (SDL_GetTicks64() - last_present_ms_ < DRAWING_PRESENT_MS) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);  // a close waits for the next wait or key test
    check_long_press();
    present();
  }

  void speaker(uint16_t frequency) override {
    ensure_open();
    if (!speaker_.device) return;
    SDL_LockAudioDevice(speaker_.device);
    Speaker& s = speaker_;
    const uint64_t now = now_us();
    // After silence the time line starts afresh, so the audio clock and the
    // program clock never drift apart by more than one sound.
    if (s.queue_head == s.queue.size() && s.requested == 0) {
      s.anchor_us = now;
      s.anchor_sample = s.rendered + s.latency_samples;
    }
    const uint64_t sample = s.anchor_sample + (now - s.anchor_us) * static_cast<uint64_t>(s.rate) / 1000000;
    if (s.queue.size() - s.queue_head < MAX_QUEUED_TONES) s.queue.push_back({sample, frequency});
    s.requested = frequency;
    SDL_UnlockAudioDevice(speaker_.device);
  }

  void shutdown() override {
    if (speaker_.device) SDL_CloseAudioDevice(speaker_.device);
    speaker_.device = 0;
    if (pointer_log_) std::fclose(pointer_log_);
    pointer_log_ = nullptr;
    if (big_) SDL_DestroyTexture(big_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    big_ = nullptr;
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (sdl_started_) SDL_Quit();
    sdl_started_ = false;
  }

 private:
  uint64_t now_us() const {
    const uint64_t ticks = SDL_GetPerformanceCounter() - start_counter_;
    return ticks / counter_rate_ * 1000000 + ticks % counter_rate_ * 1000000 / counter_rate_;
  }

  // Without a sound device the speaker is silent, and nothing is said.
  void open_audio() {
    quiet_alsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{}, have{};
    want.freq = AUDIO_RATE;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = render_speaker;
    want.userdata = &speaker_;
    speaker_.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!speaker_.device) return;
    speaker_.rate = have.freq;
    speaker_.latency_samples = std::max<uint64_t>(2u * have.samples, static_cast<uint64_t>(have.freq) / 25);
    speaker_.queue.reserve(MAX_QUEUED_TONES);
    SDL_PauseAudioDevice(speaker_.device, 0);
  }

  bool upload(const GraphFrame& f) {
    if (!texture_ || texture_w_ != f.width || texture_h_ != f.height) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, f.width, f.height);
      if (!texture_) return false;
      texture_w_ = f.width;
      texture_h_ = f.height;
      set_minimum_size();
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return false;
    for (int y = 0; y < f.height; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch);
      const uint8_t* src = f.pixels + static_cast<size_t>(y) * f.width;
      for (int x = 0; x < f.width; ++x) row[x] = 0xFF000000u | f.palette[src[x] & 15];
    }
    SDL_UnlockTexture(texture_);
    return true;
  }

  // The texture the frame is enlarged into by whole factors, drawn
  // smoothly to the window; null where the renderer cannot draw into one.
  SDL_Texture* enlarged(int w, int h) {
    if (!targets_) return nullptr;
    if (big_ && big_w_ == w && big_h_ == h) return big_;
    if (big_) SDL_DestroyTexture(big_);
    big_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!big_) return nullptr;
    SDL_SetTextureScaleMode(big_, SDL_ScaleModeLinear);
    big_w_ = w;
    big_h_ = h;
    return big_;
  }

  // The window's size in the units SDL gives it, and the output's pixels
  // per such unit (more than 1 on a high-density screen).
  void window_units(int* w, int* h, double* per_unit_x, double* per_unit_y) {
    int ow = 0, oh = 0;
    SDL_GetWindowSize(window_, w, h);
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    *per_unit_x = *w > 0 && ow > 0 ? static_cast<double>(ow) / *w : 1.0;
    *per_unit_y = *h > 0 && oh > 0 ? static_cast<double>(oh) / *h : 1.0;
  }

  // No smaller than a picture that shows each pixel of the mode.
  void set_minimum_size() {
    const ScaleRect least = window_minimum(texture_w_, texture_h_);
    int w = 0, h = 0;
    double ux = 1, uy = 1;
    window_units(&w, &h, &ux, &uy);
    SDL_SetWindowMinimumSize(window_, static_cast<int>(least.w / ux + 0.999), static_cast<int>(least.h / uy + 0.999));
  }

  // The mode pixel under a point of the window (its x and y as fractions of
  // its width and height); false outside the picture or with no mode on.
  bool mode_pixel(double fx, double fy, int* x, int* y) {
    const GraphFrame& f = graph_frame();
    if (!f.open || f.width <= 0 || f.height <= 0) return false;
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    const WindowScale scale = window_scale(f.width, f.height, ow, oh, max_texture_);
    return window_to_mode(scale, f.width, f.height, fx * ow, fy * oh, x, y);
  }

  bool mouse_pixel(int wx, int wy, int* x, int* y) {
    int w = 0, h = 0;
    double ux = 1, uy = 1;
    window_units(&w, &h, &ux, &uy);
    if (w <= 0 || h <= 0) return false;
    return mode_pixel((wx + 0.5) / w, (wy + 0.5) / h, x, y);
  }

  void press(uint16_t code, int x, int y) {
    if (pointer_log_) {
      const char* name = code == POINTER_LEFT    ? "left"
                         : code == POINTER_RIGHT ? "right"
                         : code == POINTER_WHEEL_UP ? "wheel-up"
                                                    : "wheel-down";
      std::fprintf(pointer_log_, "%s %d %d\n", name, x, y);
      std::fflush(pointer_log_);
    }
    dos_push_pointer(code, static_cast<int16_t>(x), static_cast<int16_t>(y));
  }

  void moved(bool inside, int x, int y) {
    if (inside) {
      dos_pointer_moved(static_cast<int16_t>(x), static_cast<int16_t>(y), true);
    } else {
      const PointerState last = pointer_state();
      dos_pointer_moved(last.x, last.y, false);
    }
  }

  // The buttons held: the mouse's, and a finger on the screen as the left one.
  void report_buttons() { dos_pointer_buttons(mouse_buttons_ | (touch_.held() ? 1 : 0)); }

  void mouse_button(const SDL_MouseButtonEvent& b, bool down) {
    if (b.which == SDL_TOUCH_MOUSEID) return;  // made of a finger, which counts by itself
    const uint16_t bit = b.button == SDL_BUTTON_LEFT ? 1 : b.button == SDL_BUTTON_RIGHT ? 2 : 0;
    if (!bit) return;
    int x = 0, y = 0;
    const bool inside = mouse_pixel(b.x, b.y, &x, &y);
    moved(inside, x, y);
    if (down) {
      mouse_buttons_ |= bit;
      // A press outside the picture is no press, wherever it is released.
      if (inside) pressed_inside_ |= bit; else pressed_inside_ &= static_cast<uint16_t>(~bit);
    } else {
      const bool counts = (mouse_buttons_ & bit) && (pressed_inside_ & bit) && inside;
      mouse_buttons_ &= static_cast<uint16_t>(~bit);
      pressed_inside_ &= static_cast<uint16_t>(~bit);
      if (counts) press(bit == 1 ? POINTER_LEFT : POINTER_RIGHT, x, y);
    }
    report_buttons();
  }

  void mouse_wheel(const SDL_MouseWheelEvent& w) {
    if (w.which == SDL_TOUCH_MOUSEID) return;
    int steps = w.direction == SDL_MOUSEWHEEL_FLIPPED ? -w.y : w.y;
    if (steps == 0) return;
    int wx = 0, wy = 0, x = 0, y = 0;
    SDL_GetMouseState(&wx, &wy);
    if (!mouse_pixel(wx, wy, &x, &y)) return;
    const uint16_t code = steps > 0 ? POINTER_WHEEL_UP : POINTER_WHEEL_DOWN;
    for (int i = std::min(std::abs(steps), MAX_WHEEL_STEPS); i > 0; --i) press(code, x, y);
  }

  // A finger's point in output pixels, for the touch press's slop.
  void finger_point(const SDL_TouchFingerEvent& t, double* px, double* py) {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    *px = t.x * ow;
    *py = t.y * oh;
    // Moving farther than a fortieth of the picture's height is no long press.
    touch_.set_slop(std::max(8.0, std::min(ow * 3.0 / 4, static_cast<double>(oh)) / 40));
  }

  void finger(const SDL_TouchFingerEvent& t) {
    if (t.touchId == SDL_MOUSE_TOUCHID) return;  // made of the mouse, which counts by itself
    double px = 0, py = 0;
    finger_point(t, &px, &py);
    int x = 0, y = 0;
    const bool inside = mode_pixel(t.x, t.y, &x, &y);
    if (t.type == SDL_FINGERDOWN) {
      if (touch_.held()) return;
      // As with the mouse, a touch that starts outside the picture is none.
      if (!inside) return;
      touch_.down(t.fingerId, px, py, now_ms());
      moved(inside, x, y);
    } else if (t.type == SDL_FINGERMOTION) {
      if (!touch_.held()) return;
      touch_.move(t.fingerId, px, py);
      moved(inside, x, y);
    } else {
      if (!touch_.held()) return;
      const TouchPress::Press p = touch_.up(t.fingerId, px, py);
      if (p.kind == TouchPress::LEFT && inside) press(POINTER_LEFT, x, y);
    }
    report_buttons();
  }

  // A finger held still long enough is the right button, where it went down.
  void check_long_press() {
    const TouchPress::Press p = touch_.tick(now_ms());
    if (p.kind != TouchPress::RIGHT) return;
    int ow = 0, oh = 0, x = 0, y = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    if (ow > 0 && oh > 0 && mode_pixel(p.x / ow, p.y / oh, &x, &y)) press(POINTER_RIGHT, x, y);
  }

  void handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        close_requested_ = true;
        break;
      case SDL_KEYDOWN:
        if (uint16_t code = keymap_bios_code(e.key.keysym.scancode, pc_modifiers(e.key.keysym.mod))) dos_push_key(code);
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID) {
          int x = 0, y = 0;
          const bool inside = mouse_pixel(e.motion.x, e.motion.y, &x, &y);
          moved(inside, x, y);
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        mouse_button(e.button, e.type == SDL_MOUSEBUTTONDOWN);
        break;
      case SDL_MOUSEWHEEL:
        mouse_wheel(e.wheel);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP:
        finger(e.tfinger);
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        dirty_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_RESIZED || e.window.event == SDL_WINDOWEVENT_RESTORED)
          dirty_ = true;
        if (e.window.event == SDL_WINDOWEVENT_LEAVE) moved(false, 0, 0);
        break;
      default:
        break;
    }
  }

  // Closing the window ends the program as Quit does; this runs only where
  // the program waits, never in the middle of a drawing operation.
  void run_close_request() {
    if (!close_requested_) return;
    close_requested_ = false;
    // For tests: the screen as the window was closed.
    if (!final_shot_.empty() && !write_screen_png(final_shot_.c_str()))
      std::fprintf(stderr, "md: can't write %s\n", final_shot_.c_str());
    final_shot_.clear();
    dos_window_closed();
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0, texture_h_ = 0;
  SDL_Texture* big_ = nullptr;  // the frame enlarged by whole factors
  int big_w_ = 0, big_h_ = 0;
  int max_texture_ = 0;
  bool targets_ = false;
  uint16_t mouse_buttons_ = 0, pressed_inside_ = 0;
  TouchPress touch_;
  FILE* pointer_log_ = nullptr;
  std::vector<uint32_t>* capture_ = nullptr;  // a test's snapshot, taken at the next present
  int captured_w_ = 0;
  std::string final_shot_;
  bool dirty_ = true, shown_open_ = false, close_requested_ = false;
  uint32_t shown_generation_ = 0;
  const char* titled_adapter_ = nullptr;
  uint64_t last_present_ms_ = 0;
  uint64_t start_counter_, counter_rate_;
  bool opened_ = false, sdl_started_ = false;
  Speaker speaker_;
};

}  // namespace

namespace {
SdlBackend* last_made = nullptr;
}

Backend* make_sdl_backend() { return last_made = new SdlBackend; }

bool sdl_window_snapshot(int w, int h, std::vector<uint32_t>* pixels) {
  return last_made && last_made->snapshot(w, h, pixels);
}

void sdl_test_event(SdlTestEvent what, double x, double y) {
  if (!last_made) return;
  last_made->ensure_open();
  SDL_Event e{};
  switch (what) {
    case SdlTestEvent::FINGER_DOWN:
    case SdlTestEvent::FINGER_MOVE:
    case SdlTestEvent::FINGER_UP:
      e.type = what == SdlTestEvent::FINGER_DOWN   ? SDL_FINGERDOWN
               : what == SdlTestEvent::FINGER_MOVE ? SDL_FINGERMOTION
                                                   : SDL_FINGERUP;
      e.tfinger.touchId = 1;
      e.tfinger.fingerId = 1;
      e.tfinger.x = static_cast<float>(x);
      e.tfinger.y = static_cast<float>(y);
      e.tfinger.pressure = 1;
      break;
    default: {
      const bool down = what == SdlTestEvent::LEFT_DOWN || what == SdlTestEvent::RIGHT_DOWN ||
                        what == SdlTestEvent::TOUCH_MOUSE_DOWN;
      e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.which =
          what == SdlTestEvent::TOUCH_MOUSE_DOWN || what == SdlTestEvent::TOUCH_MOUSE_UP ? SDL_TOUCH_MOUSEID : 0;
      e.button.button =
          what == SdlTestEvent::RIGHT_DOWN || what == SdlTestEvent::RIGHT_UP ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
      e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
      int w = 0, h = 0;
      SDL_GetWindowSize(last_made->window(), &w, &h);
      e.button.x = static_cast<Sint32>(x * w);
      e.button.y = static_cast<Sint32>(y * h);
      break;
    }
  }
  SDL_PushEvent(&e);
}
