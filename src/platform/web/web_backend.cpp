// The web page as the machine: the frame goes to the page's canvas, keys
// come from its keyboard events (and its key strip and text field), the
// pointer from its pointer events, the speaker is a Web Audio square wave,
// time is the page's clock, and the working folder is kept in the browser's
// IndexedDB. Every wait hands control back to the browser (Asyncify keeps
// the program's straight-line waits as they are), so an idle page uses no
// CPU. The JavaScript half is machine.js, beside this file.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/pointer.h"
#include "platform/sdl/keymap.h"

namespace {

constexpr uint64_t DRAWING_PRESENT_MS = 16;
constexpr int TEXT_MODE_WIDTH = 640, TEXT_MODE_HEIGHT = 480;
constexpr uint16_t KEY_MODIFIERS = PC_SHIFT | PC_CTRL | PC_ALT | PC_NUMLOCK | PC_CAPSLOCK;

// Puts width * height RGBA pixels into the canvas.
EM_JS(void, page_show, (const uint8_t* rgba, int width, int height), { Module.maruShow(rgba, width, height); });

// The page's input, in the order it came. page_take_event writes an
// event's three numbers to out and returns its kind (PAGE_NONE: nothing
// waiting):
//   PAGE_KEY      out[0]: the HID usage number, the modifiers above bit 16
//   PAGE_PRESS    out[0]: a pointer code, out[1], out[2]: where, in the mode's pixels
//   PAGE_MOVE     out[0], out[1]: where; out[2]: 1 inside the canvas, 0 off it
//   PAGE_BUTTONS  out[0]: the buttons held (bit 0 left, bit 1 right)
//   PAGE_REACH    out[0], out[1]: the reach of the presses that follow, across and down
enum PageEvent { PAGE_NONE = 0, PAGE_KEY = 1, PAGE_PRESS = 2, PAGE_MOVE = 3, PAGE_BUTTONS = 4, PAGE_REACH = 5 };
EM_JS(int, page_take_event, (int32_t* out), { return Module.maruTakeEvent(out); });

// The program waits for typed text (1) or no longer (0).
EM_JS(void, page_text_input, (int active), { Module.maruTextInput(!!active); });

// Hands control to the browser until a key is typed or ms milliseconds pass
// (ms < 0: until a key; 0: just a turn of the browser's event loop).
// want_key: the program waits for a key (else only for the time).
EM_ASYNC_JS(void, page_sleep, (int ms, int want_key), { await Module.maruSleep(ms, want_key); });

EM_JS(void, page_speaker, (int frequency, double now_ms), { Module.maruSpeaker(frequency, now_ms); });

// Writes the working folder through to IndexedDB; 0 when the browser refused.
EM_ASYNC_JS(int, page_keep_files, (), { return await Module.maruKeepFiles(); });

// The page's Level choice for the next game (0..8); -1 when it has none.
EM_JS(int, page_level_choice, (), { return Module.maruLevelChoice ? Module.maruLevelChoice() : -1; });

// What the pointer chooses among now (the page's loupe shows it on a phone).
EM_JS(void, page_pointer_focus, (int left, int top, int right, int bottom, int target_height),
      { if (Module.onPointerFocus) Module.onPointerFocus(left, top, right, bottom, target_height); });

EM_JS(void, page_shutdown, (), { Module.maruShutdown(); });

class WebBackend : public Backend {
 public:
  WebBackend() : start_ms_(emscripten_get_now()) {}

  uint64_t now_ms() override { return static_cast<uint64_t>(emscripten_get_now() - start_ms_); }

  int64_t calendar_seconds() override { return static_cast<int64_t>(std::time(nullptr)); }

  void present() override {
    const GraphFrame& f = graph_frame();
    const bool shown = f.open && f.pixels && f.width > 0 && f.height > 0;
    if (!first_ && shown == shown_open_ && (!shown || f.generation == shown_generation_)) return;
    first_ = false;
    shown_open_ = shown;
    shown_generation_ = f.generation;
    // In text mode (graphics closed) the screen is black, as the headless
    // screens show it.
    const int width = shown ? f.width : TEXT_MODE_WIDTH, height = shown ? f.height : TEXT_MODE_HEIGHT;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The canvas takes bytes R, G, B, A: one little-endian word a pixel,
    // looked up in the palette's sixteen.
    uint32_t colours[16];
    for (int i = 0; i < 16; ++i) {
      const uint32_t rgb = shown ? f.palette[i] : 0;
      colours[i] = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16) | 0xFF000000u;
    }
    rgba_.resize(count);
    for (size_t i = 0; i < count; ++i) rgba_[i] = shown ? colours[f.pixels[i] & 15] : colours[0];
    page_show(reinterpret_cast<const uint8_t*>(rgba_.data()), width, height);
    last_present_ms_ = now_ms();
  }

  void wait(uint64_t deadline_ms, bool want_key) override {
    present();
    for (;;) {
      take_keys();
      if (want_key && dos_keys_waiting() > 0) break;
      const uint64_t now = now_ms();
      if (now >= deadline_ms) break;
      page_sleep(deadline_ms == UINT64_MAX ? -1 : static_cast<int>(std::min<uint64_t>(deadline_ms - now, 1000)),
                 want_key);
      present();
    }
    // As with the window: drawing after a wait counts its 16 ms from here.
    last_present_ms_ = last_yield_ms_ = now_ms();
  }

  // A key test: the program may be thinking for a long time between key
  // tests, so the browser gets a turn at least every 16 ms.
  void poll() override {
    take_keys();
    present();
    if (now_ms() - last_yield_ms_ >= DRAWING_PRESENT_MS) {
      page_sleep(0, 0);
      last_yield_ms_ = now_ms();
      take_keys();
    }
  }

  void drawing() override {
    // The 16 ms of drawing count from the first drawing, not from the
    // page's start: the start-up's first picture is shown whole.
    if (!drawn_) {
      drawn_ = true;
      last_present_ms_ = now_ms();
    }
    if (now_ms() - last_present_ms_ < DRAWING_PRESENT_MS) return;
    present();
    page_sleep(0, 0);
    last_yield_ms_ = now_ms();
  }

  void speaker(uint16_t frequency) override { page_speaker(frequency, static_cast<double>(now_ms())); }

  bool files_written() override { return page_keep_files() != 0; }

  void text_input(bool active) override { page_text_input(active ? 1 : 0); }

  int16_t level_choice() override {
    const int level = page_level_choice();
    return static_cast<int16_t>(level >= 0 && level <= 8 ? level : -1);
  }

  void pointer_focus(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t target_height) override {
    page_pointer_focus(left, top, right, bottom, target_height);
  }

  void shutdown() override {
    present();
    page_shutdown();
  }

 private:
  static void take_keys() {
    int32_t e[3];
    for (int kind; (kind = page_take_event(e)) != PAGE_NONE;) {
      switch (kind) {
        case PAGE_KEY: {
          const uint16_t modifiers = static_cast<uint16_t>((e[0] >> 16) & KEY_MODIFIERS);
          if (const uint16_t code = keymap_bios_code(e[0] & 0xFFFF, modifiers)) dos_push_key(code);
          break;
        }
        case PAGE_PRESS:
          dos_push_pointer(static_cast<uint16_t>(e[0]), static_cast<int16_t>(e[1]), static_cast<int16_t>(e[2]));
          break;
        case PAGE_MOVE:
          dos_pointer_moved(static_cast<int16_t>(e[0]), static_cast<int16_t>(e[1]), e[2] != 0);
          break;
        case PAGE_BUTTONS:
          dos_pointer_buttons(static_cast<uint16_t>(e[0]));
          break;
        case PAGE_REACH:
          dos_set_pointer_reach(static_cast<int16_t>(e[0]), static_cast<int16_t>(e[1]));
          break;
        default:
          break;
      }
    }
  }

  double start_ms_;
  std::vector<uint32_t> rgba_;
  bool first_ = true, shown_open_ = false, drawn_ = false;
  uint32_t shown_generation_ = 0;
  uint64_t last_present_ms_ = 0, last_yield_ms_ = 0;
};

}  // namespace

// In the page there is one machine: the page.
void select_backend() {
  if (!backend()) set_backend(new WebBackend);
}
