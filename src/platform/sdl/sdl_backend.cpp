#include "platform/sdl/sdl_backend.h"

#include <SDL.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/sdl/keymap.h"
#include "platform/sdl/window_icon.h"

namespace {

constexpr int WINDOW_WIDTH = 1280, WINDOW_HEIGHT = 960;
constexpr uint64_t DRAWING_PRESENT_MS = 16;
constexpr int AUDIO_RATE = 48000;
constexpr float SPEAKER_LEVEL = 0.18f;           // of full scale: a modest volume
constexpr float SPEAKER_SLEW = SPEAKER_LEVEL / 4;  // per sample: an edge takes 8 samples
constexpr size_t MAX_QUEUED_TONES = 8192;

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
  SdlBackend() : start_counter_(SDL_GetPerformanceCounter()), counter_rate_(SDL_GetPerformanceFrequency()) {}

  // The window opens when the program first shows, waits or sounds, so a
  // run that ends at the command line never starts SDL's video.
  void ensure_open() {
    if (opened_) return;
    opened_ = true;
    if (!open()) {
      std::fprintf(stderr, "md: can't open a window: %s (MARU_VIDEO=headless runs without one)\n", SDL_GetError());
      shutdown();
      std::exit(1);
    }
  }

  bool open() {
    // SDL's own hints in the environment (SDL_RENDER_DRIVER,
    // SDL_FRAMEBUFFER_ACCELERATION) take precedence over these.
    if (!gpu_present()) {
      SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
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
    if (!window_) return false;
    set_icon();
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return false;
    SDL_StopTextInput();
    open_audio();
    present();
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
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (shown && upload(f)) {
      int ow = 0, oh = 0;
      SDL_GetRendererOutputSize(renderer_, &ow, &oh);
      // The whole picture at 4:3, as on the monitors of the time.
      SDL_Rect dest;
      if (static_cast<int64_t>(ow) * 3 > static_cast<int64_t>(oh) * 4) {
        dest.h = oh;
        dest.w = oh * 4 / 3;
      } else {
        dest.w = ow;
        dest.h = ow * 3 / 4;
      }
      dest.x = (ow - dest.w) / 2;
      dest.y = (oh - dest.h) / 2;
      SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
    }
    SDL_RenderPresent(renderer_);
    last_present_ms_ = SDL_GetTicks64();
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
      const int timeout = static_cast<int>(std::min<uint64_t>(deadline_ms - now, 1000));
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, timeout)) {
        handle(e);
        while (SDL_PollEvent(&e)) handle(e);
      }
      run_close_request();
      present();
    }
    last_present_ms_ = SDL_GetTicks64();
  }

  void poll() override {
    ensure_open();
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    run_close_request();
    present();
  }

  void drawing() override {
    ensure_open();
    if (SDL_GetTicks64() - last_present_ms_ < DRAWING_PRESENT_MS) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);  // a close waits for the next wait or key test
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
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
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

  void open_audio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;  // no audio: the speaker is silent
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
      SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
      texture_w_ = f.width;
      texture_h_ = f.height;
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

  void handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        close_requested_ = true;
        break;
      case SDL_KEYDOWN:
        if (uint16_t code = keymap_bios_code(e.key.keysym.scancode, pc_modifiers(e.key.keysym.mod))) dos_push_key(code);
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_RESIZED || e.window.event == SDL_WINDOWEVENT_RESTORED)
          dirty_ = true;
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
    dos_window_closed();
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0, texture_h_ = 0;
  bool dirty_ = true, shown_open_ = false, close_requested_ = false;
  uint32_t shown_generation_ = 0;
  const char* titled_adapter_ = nullptr;
  uint64_t last_present_ms_ = 0;
  uint64_t start_counter_, counter_rate_;
  bool opened_ = false, sdl_started_ = false;
  Speaker speaker_;
};

}  // namespace

Backend* make_sdl_backend() { return new SdlBackend; }
