#include "platform/dos.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/backend.h"
#include "platform/graph.h"
#include "platform/pointer.h"

namespace {

// The BIOS keyboard buffer: a ring of KEY_BUFFER_SIZE keys and pointer
// events. A pointer event at the front is replaced by the keys it stands
// for, which may take a few places more than the typed keys may.
constexpr int16_t RING_SIZE = KEY_BUFFER_SIZE + POINTER_MAX_KEYS;
struct KeyBuffer {
  uint16_t keys[RING_SIZE];
  int16_t x[RING_SIZE], y[RING_SIZE];  // the position of a pointer event
  uint16_t scene[RING_SIZE];           // and the program's scene when it was queued
  PointerReach reach[RING_SIZE];       // and the reach it was reported with
  int16_t head, count;
};
KeyBuffer key_buffer;
PointerState pointer{0, 0, false, 0};
PointerTranslator pointer_translator = nullptr;
uint16_t pointer_scene = 0;
PointerReach reach_to_report{0, 0}, reach_translated{0, 0};
uint64_t last_take_ms = 0;
// getch hands out an extended key in two parts: 0, then its scan code.
int16_t pending_scan = -1;

void (*close_handler)() = nullptr;

// Work that goes on while the program waits.
constexpr int MAX_IDLE_HOOKS = 4;
bool (*idle_hooks[MAX_IDLE_HOOKS])() = {};

// Runs every hook once; true when one wants to be called again soon.
bool run_idle_hooks() {
  bool again = false;
  for (bool (*hook)() : idle_hooks)
    if (hook != nullptr) again = hook() || again;
  return again;
}

// The speaker as the sound log sees it.
struct SpeakerLog {
  bool opened;
  FILE* file;
  uint16_t frequency;  // 0: silent
  uint64_t start_ms;
};
SpeakerLog speaker_log;

// The machine behind the services. Using them before start-up installed a
// backend is a fault of the program.
Backend* machine() {
  Backend* b = backend();
  if (!b) {
    std::fprintf(stderr, "md: keyboard, speaker or clock used before a backend was installed\n");
    std::exit(1);
  }
  return b;
}

uint64_t clock_ms() {
  Backend* b = backend();
  return b ? b->now_ms() : 0;
}

// Replaces each pointer event at the front of the buffer by the keys the
// program's translator makes of it, until a key is at the front or the
// buffer is empty.
void translate_front() {
  while (key_buffer.count > 0 && is_pointer_code(key_buffer.keys[key_buffer.head])) {
    const int16_t h = key_buffer.head;
    const uint16_t code = key_buffer.keys[h];
    const int16_t x = key_buffer.x[h], y = key_buffer.y[h];
    const bool same_scene = key_buffer.scene[h] == pointer_scene;
    reach_translated = key_buffer.reach[h];
    key_buffer.head = static_cast<int16_t>((h + 1) % RING_SIZE);
    --key_buffer.count;
    uint16_t keys[POINTER_MAX_KEYS] = {};
    int n = pointer_translator && same_scene ? pointer_translator(code, x, y, keys) : 0;
    reach_translated = PointerReach{0, 0};
    if (n < 0) n = 0;
    if (n > POINTER_MAX_KEYS) n = POINTER_MAX_KEYS;
    for (int i = n - 1; i >= 0; --i) {
      if (keys[i] == 0 || is_pointer_code(keys[i])) continue;
      key_buffer.head = static_cast<int16_t>((key_buffer.head + RING_SIZE - 1) % RING_SIZE);
      key_buffer.keys[key_buffer.head] = keys[i];
      ++key_buffer.count;
    }
  }
}

uint16_t take_key() {
  const uint16_t key = key_buffer.keys[key_buffer.head];
  key_buffer.head = static_cast<int16_t>((key_buffer.head + 1) % RING_SIZE);
  --key_buffer.count;
  last_take_ms = clock_ms();
  return key;
}

void log_tone_change(uint16_t frequency) {
  if (!speaker_log.opened) {
    speaker_log.opened = true;
    if (const char* path = std::getenv("MARU_SOUND_LOG"); path && *path) {
      speaker_log.file = std::fopen(path, "w");
      // A tone still sounding when the program returns from main is written too.
      if (speaker_log.file) std::atexit([] { log_tone_change(0); });
    }
  }
  if (!speaker_log.file || frequency == speaker_log.frequency) return;
  const uint64_t now = clock_ms();
  if (speaker_log.frequency != 0) {
    std::fprintf(speaker_log.file, "%llu %u %llu\n", static_cast<unsigned long long>(speaker_log.start_ms),
                 speaker_log.frequency, static_cast<unsigned long long>(now - speaker_log.start_ms));
    std::fflush(speaker_log.file);
  }
  speaker_log.frequency = frequency;
  speaker_log.start_ms = now;
}

}  // namespace

namespace {
void push_entry(uint16_t code, int16_t x, int16_t y) {
  if (code == 0 || key_buffer.count >= KEY_BUFFER_SIZE) return;  // a full buffer drops the key
  const int16_t at = static_cast<int16_t>((key_buffer.head + key_buffer.count) % RING_SIZE);
  key_buffer.keys[at] = code;
  key_buffer.x[at] = x;
  key_buffer.y[at] = y;
  key_buffer.scene[at] = pointer_scene;
  key_buffer.reach[at] = reach_to_report;
  ++key_buffer.count;
}
}  // namespace

void dos_push_key(uint16_t code) {
  if (is_pointer_code(code)) return;  // only dos_push_pointer queues pointer events
  push_entry(code, 0, 0);
}

void dos_push_pointer(uint16_t code, int16_t x, int16_t y) {
  if (code < POINTER_LEFT || code > POINTER_WHEEL_DOWN) return;
  const GraphFrame& f = graph_frame();
  if (!f.open || x < 0 || y < 0 || x >= f.width || y >= f.height) return;
  push_entry(code, x, y);
}

void dos_set_pointer_reach(int16_t across, int16_t down) {
  reach_to_report = PointerReach{std::max<int16_t>(across, 0), std::max<int16_t>(down, 0)};
}

PointerReach pointer_reach() { return reach_translated; }

void dos_pointer_moved(int16_t x, int16_t y, bool inside) {
  pointer.x = x;
  pointer.y = y;
  pointer.inside = inside;
}

void dos_pointer_buttons(uint16_t buttons) { pointer.buttons = buttons & 3; }

PointerState pointer_state() { return pointer; }

void dos_set_pointer_translator(PointerTranslator translator) { pointer_translator = translator; }

void dos_set_pointer_scene(uint16_t scene) { pointer_scene = scene; }

int16_t dos_keys_waiting() { return key_buffer.count; }
uint64_t dos_last_take_ms() { return last_take_ms; }

void dos_reset_keys() {
  key_buffer = KeyBuffer{};
  pointer = PointerState{0, 0, false, 0};
  pointer_scene = 0;
  reach_to_report = reach_translated = PointerReach{0, 0};
  last_take_ms = 0;
  pending_scan = -1;
}

namespace {
// Waits for a key, the hooks run at least every DOS_IDLE_MS while they ask.
void wait_for_a_key(Backend* b) {
  for (translate_front(); key_buffer.count == 0; translate_front())
    b->wait(run_idle_hooks() ? b->now_ms() + DOS_IDLE_MS : UINT64_MAX, true);
}
}  // namespace

uint16_t bioskey(int16_t command) {
  Backend* b = machine();
  if (command == 1) {
    run_idle_hooks();
    b->poll();
    translate_front();
    return key_buffer.count ? key_buffer.keys[key_buffer.head] : 0;
  }
  wait_for_a_key(b);
  return take_key();
}

int16_t kbhit() {
  if (pending_scan >= 0) return 1;
  run_idle_hooks();
  machine()->poll();
  translate_front();
  return key_buffer.count != 0;
}

void dos_wait_for_key() {
  if (pending_scan >= 0) return;
  wait_for_a_key(machine());
}

void dos_add_idle_hook(bool (*hook)()) {
  for (bool (*&h)() : idle_hooks)
    if (h == hook) return;
  for (bool (*&h)() : idle_hooks)
    if (h == nullptr) {
      h = hook;
      return;
    }
}

void dos_remove_idle_hook(bool (*hook)()) {
  for (bool (*&h)() : idle_hooks)
    if (h == hook) h = nullptr;
}

int16_t getch() {
  if (pending_scan >= 0) {
    const int16_t scan = pending_scan;
    pending_scan = -1;
    return scan;
  }
  const uint16_t key = bioskey(0);
  if ((key & 0xFF) == 0) pending_scan = static_cast<int16_t>(key >> 8);
  return static_cast<int16_t>(key & 0xFF);
}

void sound(uint16_t frequency) {
  if (frequency <= 18) return;
  log_tone_change(frequency);
  machine()->speaker(frequency);
}

void nosound() {
  log_tone_change(0);
  machine()->speaker(0);
}

void delay(uint16_t milliseconds) {
  Backend* b = machine();
  run_idle_hooks();
  b->wait(b->now_ms() + milliseconds, false);
}

int32_t dos_time() {
  int64_t seconds;
  if (Backend* b = backend())
    seconds = b->calendar_seconds();
  else
    seconds = static_cast<int64_t>(std::time(nullptr));
  return static_cast<int32_t>(seconds);
}

void dos_set_close_handler(void (*handler)()) { close_handler = handler; }

void dos_window_closed() {
  if (close_handler) close_handler();
  dos_exit(0);
}

void dos_exit(int16_t code) {
  log_tone_change(0);  // a tone still sounding ends now
  std::fflush(nullptr);
  shutdown_backend();
  std::exit(code);
}
