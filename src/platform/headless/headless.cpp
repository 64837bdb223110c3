/*
 * Runs the program with no display: a text script supplies keys, pointer events, pauses, texts to
 * wait for and screenshots. parse_key_script turns the script's words into tokens, and the backend
 * walks through them with one index, next_, pushing input into the DOS key buffer. Nothing runs by
 * itself: each poll() or wait() from the program first asks held() whether an await blocks the
 * script, then hands over what is due. Program time is a counter moved on by those calls; real
 * time counts only while an await holds.
 */
#include "platform/headless/headless.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <sstream>
#include <thread>

#include "platform/dos.h"
#include "platform/dos_keys.h"
#include "platform/graph.h"
#include "platform/pointer.h"

namespace {

constexpr int TEXT_MODE_WIDTH = 640, TEXT_MODE_HEIGHT = 480;

// Takes plain decimal digits only, so a sign, a space or an empty string fails. The 19-character
// cap keeps the sum below 10^19, which fits in 64 bits, so v cannot wrap before it is compared
// with limit. On failure *value is left as it was.
bool parse_number(const std::string& s, uint64_t limit, uint64_t* value) {
  if (s.empty() || s.size() > 19) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > limit) return false;
  *value = v;
  return true;
}

// A pointer token: NAME:X,Y with X and Y from 0 to 32767.
bool parse_pointer(const std::string& w, ScriptToken* t) {
  static const struct {
    const char* prefix;
    uint16_t code;
  } NAMES[] = {{"click:", POINTER_LEFT},
               {"rclick:", POINTER_RIGHT},
               {"wheelup:", POINTER_WHEEL_UP},
               {"wheeldown:", POINTER_WHEEL_DOWN}};
  for (const auto& n : NAMES) {
    // The prefix must match at position 0, so "rclick:" is not taken for "click:". For
    // "click:10,20" len is 6 and the comma is at 8, giving "10" and "20"; a second comma would
    // land in the Y part and fail as a non-digit.
    const size_t len = std::strlen(n.prefix);
    if (w.compare(0, len, n.prefix) != 0) continue;
    const size_t comma = w.find(',', len);
    uint64_t x = 0, y = 0;
    if (comma == std::string::npos || !parse_number(w.substr(len, comma - len), INT16_MAX, &x) ||
        !parse_number(w.substr(comma + 1), INT16_MAX, &y))
      return false;
    // Written only once both numbers have parsed: after a false return the caller goes on to use
    // the same token for the other kinds.
    t->kind = ScriptToken::POINTER;
    t->code = n.code;
    t->x = static_cast<int16_t>(x);
    t->y = static_cast<int16_t>(y);
    // The word as written is kept for the error message in type(); in other tokens this field
    // holds a screenshot's path or the awaited text.
    t->file = w;
    return true;
  }
  return false;
}

// All progress lies in next_ (the first token not yet passed) and now_ (program milliseconds from
// 0). Both only move forward, and held() must be asked before upcoming(), whose await_index uses 0
// for "none": once held() is false an await cannot stand at index 0.
class HeadlessBackend : public Backend {
 public:
  HeadlessBackend(std::vector<ScriptToken> script, int64_t clock_start, std::string final_shot)
      : script_(std::move(script)), clock_start_(clock_start), final_shot_(std::move(final_shot)) {}

  uint64_t now_ms() override { return now_; }
  // Follows the program's counter, not the machine's date: at now_ = 2500 it gives clock_start_ +
  // 2.
  int64_t calendar_seconds() override { return clock_start_ + static_cast<int64_t>(now_ / 1000); }
  void present() override {}
  void speaker(uint16_t) override {}

  // A key test types the keys due by now, then costs its fixed time, so a
  // program that only polls (the computer playing itself) still moves on.
  void poll() override {
    if (!held()) type_due_keys(now_);
    now_ += HEADLESS_KEY_TEST_MS;
  }

  void wait(uint64_t deadline_ms, bool want_key) override {
    if (held()) {
      if (want_key) {
        // The shots before the await show the program waiting for it.
        size_t i = next_;
        while (i < script_.size() && script_[i].kind == ScriptToken::SHOT) ++i;
        take_shots(i);
        // Real time passes while the script waits for its text.
        std::this_thread::sleep_for(std::chrono::milliseconds(AWAIT_STEP_MS));
        // An endless wait leaves the program's clock alone, and a deadline bounds the step: from
        // 100 with a deadline of 101 the clock goes to 101, not 102. The outer max keeps it from
        // going back when the deadline has already passed.
        if (deadline_ms != UINT64_MAX) now_ = std::max(now_, std::min(deadline_ms, now_ + AWAIT_STEP_MS));
      } else if (deadline_ms > now_) {
        // A plain delay during an await passes at once and types nothing, so the program can go on
        // to draw the awaited text.
        now_ = deadline_ms;
      }
      return;
    }
    if (!want_key) {
      type_due_keys(deadline_ms);
      if (deadline_ms > now_) now_ = deadline_ms;
      return;
    }
    // Input still in the buffer answers the wait, so the script and the clock stay where they are.
    if (dos_keys_waiting() > 0) return;
    const Upcoming up = upcoming();
    // Moves next_ onto the await and returns without a key; from the next call on, held() finds it
    // at the head and decides.
    if (up.await_index != 0) {
      // The sleeps before an await are passed at once.
      take_shots(up.await_index);
      return;
    }
    // The program wants a key and the script has none left, so waiting on could not end: the run
    // stops here.
    if (!up.found) script_ended();
    if (up.timed) {
      // With the last key taken at 1000 and sleep:500, the key is due at 1500. A deadline of 1200
      // moves the clock to 1200 and returns with no key; next_ has not moved, so a later wait
      // works out the same 1500. A key without a sleep before it skips this and is typed with the
      // clock unchanged.
      const uint64_t due = dos_last_take_ms() + up.sleep_ms;
      if (due > deadline_ms) {
        if (deadline_ms > now_) now_ = deadline_ms;
        return;
      }
      if (due > now_) now_ = due;
    }
    type(up);
  }

 private:
  static constexpr uint64_t AWAIT_STEP_MS = 2;

  struct Upcoming {
    bool found;
    bool timed;
    uint64_t sleep_ms;
    size_t key_index;
    size_t await_index;  // an await before the next key (0: none)
  };

  // The next key of the script and the sleeps before it, or the await that
  // comes first.
  Upcoming upcoming() const {
    Upcoming up{false, false, 0, 0, 0};
    for (size_t i = next_; i < script_.size(); ++i) {
      if (script_[i].kind == ScriptToken::AWAIT) {
        up.await_index = i;
        return up;
      }
      if (script_[i].kind == ScriptToken::SLEEP) {
        up.timed = true;
        // Sleeps in a row add up: sleep:200 sleep:300 makes the key due 500 ms after the last one
        // was taken.
        up.sleep_ms += script_[i].ms;
      } else if (script_[i].kind == ScriptToken::KEY || script_[i].kind == ScriptToken::POINTER) {
        up.found = true;
        up.key_index = i;
        return up;
      }
    }
    return up;
  }

  // Types the timed keys that fall due by the given time. A key's time counts
  // from the moment the program took the previous one, so while a key waits
  // in the buffer the next is not due yet.
  void type_due_keys(uint64_t until) {
    while (dos_keys_waiting() == 0) {
      const Upcoming up = upcoming();
      // Keys with no sleep before them are left for wait() with want_key set; polling and plain
      // delays hand over timed ones only.
      if (up.await_index != 0 || !up.found || !up.timed) return;
      const uint64_t due = dos_last_take_ms() + up.sleep_ms;
      if (due > until) return;
      if (due > now_) now_ = due;
      type(up);
    }
  }

  // Moves next_ up to end, writing the screenshots on the way and dropping the other tokens. Since
  // next_ moves past them, each shot is taken once however often the callers come back. A failed
  // write is reported and the script goes on.
  void take_shots(size_t end) {
    for (; next_ < end; ++next_)
      if (script_[next_].kind == ScriptToken::SHOT && !write_screen_png(script_[next_].file.c_str()))
        std::fprintf(stderr, "key script: can't write %s\n", script_[next_].file.c_str());
  }

  void type(const Upcoming& up) {
    // Shots come before the push, so they show the screen as it was before the program could react
    // to this input.
    take_shots(up.key_index);
    const ScriptToken& t = script_[up.key_index];
    if (t.kind == ScriptToken::POINTER) {
      const GraphFrame& f = graph_frame();
      // Checked now because the screen size depends on the mode at this moment. At 640 wide the
      // last valid x is 639; outside graphics mode every position is refused.
      if (!f.open || t.x >= f.width || t.y >= f.height) {
        std::fprintf(stderr, "key script line %d: unknown token \"%s\" (outside the %dx%d screen)\n", t.line,
                     t.file.c_str(), f.open ? f.width : 0, f.open ? f.height : 0);
        dos_exit(2);
      }
      dos_push_pointer(t.code, t.x, t.y);
    } else {
      dos_push_key(t.code);
    }
    next_ = up.key_index + 1;
    // Only texts drawn after this input can satisfy a following await; the same words already on
    // the screen do not count.
    text_mark_ = graph_text_mark();
  }

  // Passes the awaits at the head of the script whose text has come; true
  // while one still holds it. One that waited too long ends the program.
  bool held() {
    for (;;) {
      size_t i = next_;
      while (i < script_.size() && script_[i].kind == ScriptToken::SHOT) ++i;
      if (i >= script_.size() || script_[i].kind != ScriptToken::AWAIT) return false;
      const ScriptToken& t = script_[i];
      const uint64_t real = real_ms();
      if (graph_text_since(text_mark_, t.file.c_str())) {
        // The shots right after the await are taken in the same call, while the awaited text has
        // just been drawn. Moving the mark afterwards means a second await for the same words
        // needs them drawn again, and clearing await_since_ gives it a full time limit of its own.
        take_shots(i + 1);
        size_t j = next_;
        while (j < script_.size() && script_[j].kind == ScriptToken::SHOT) ++j;
        take_shots(j);
        text_mark_ = graph_text_mark();
        await_since_ = 0;
        continue;
      }
      if (await_since_ == 0) await_since_ = real;
      // The limit runs in real time from the first check that found the await holding, not from
      // the last key. The text is looked for first, so one that came late but before this check
      // still passes.
      if (real - await_since_ > t.ms) {
        take_shots(i);
        if (!final_shot_.empty() && !write_screen_png(final_shot_.c_str()))
          std::fprintf(stderr, "key script: can't write %s\n", final_shot_.c_str());
        std::fprintf(stderr, "key script line %d: \"%s\" did not appear within %u ms\n", t.line, t.file.c_str(),
                     t.ms);
        dos_exit(4);
      }
      return true;
    }
  }

  static uint64_t real_ms() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count()) +
           1;  // never 0, which means "not waiting yet"
  }

  // Takes the shots left at the script's end, then the final one. Exit code 3 tells this end from
  // a bad pointer position (2) and an await that ran out (4).
  [[noreturn]] void script_ended() {
    take_shots(script_.size());
    if (!final_shot_.empty() && !write_screen_png(final_shot_.c_str()))
      std::fprintf(stderr, "key script: can't write %s\n", final_shot_.c_str());
    std::fprintf(stderr, "key script ended\n");
    dos_exit(3);
  }

  std::vector<ScriptToken> script_;
  size_t next_ = 0;
  uint64_t now_ = 0;
  int64_t clock_start_;
  std::string final_shot_;
  uint64_t text_mark_ = 0;    // texts drawn before this one do not pass an await
  uint64_t await_since_ = 0;  // real ms the await at the head began to hold (0: none)
};

}  // namespace

bool parse_key_script(const std::string& text, std::vector<ScriptToken>* tokens, std::string* error) {
  tokens->clear();
  std::istringstream lines(text);
  std::string line;
  int line_number = 0;
  while (std::getline(lines, line)) {
    ++line_number;
    // Comments are cut before the words are split, so an await text or a file name cannot contain
    // '#'.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string w;
    while (words >> w) {
      // Starts as a KEY with code 0; the branches below change the kind. A malformed pointer or
      // sleep word matches none of them and ends in the key lookup, where code 0 means unknown.
      ScriptToken t{ScriptToken::KEY, 0, 0, {}, 0, 0, line_number};
      uint64_t ms = 0;
      if (parse_pointer(w, &t)) {
        // checked against the mode when typed
      } else if (w.rfind("sleep:", 0) == 0 && parse_number(w.substr(6), UINT32_MAX, &ms)) {
        t.kind = ScriptToken::SLEEP;
        t.ms = static_cast<uint32_t>(ms);
      } else if (w.rfind("await:", 0) == 0 && w.size() > 6) {
        t.kind = ScriptToken::AWAIT;
        t.ms = HEADLESS_AWAIT_MS;
        std::string text = w.substr(6);
        // The last '@' splits off the time limit: "await:Score_10@500" waits up to 500 ms for
        // "Score 10". An '@' in first place belongs to the text, and anything but a number after a
        // later one is an error.
        if (const size_t at = text.rfind('@'); at != std::string::npos && at > 0) {
          if (!parse_number(text.substr(at + 1), UINT32_MAX, &ms)) {
            *error = "key script line " + std::to_string(line_number) + ": unknown token \"" + w + "\"";
            return false;
          }
          t.ms = static_cast<uint32_t>(ms);
          text.erase(at);
        }
        // Words are split at blanks, so '_' stands for a space in the text; a real underscore
        // cannot be awaited.
        for (char& c : text)
          if (c == '_') c = ' ';
        t.file = text;
      } else if (w.rfind("shot:", 0) == 0 && w.size() > 5) {
        t.kind = ScriptToken::SHOT;
        t.file = w.substr(5);
      } else {
        t.code = w.size() == 1 ? pc_code_for_char(w[0]) : pc_code_for_name(w.c_str());
        if (t.code == 0) {
          *error = "key script line " + std::to_string(line_number) + ": unknown token \"" + w + "\"";
          return false;
        }
      }
      tokens->push_back(std::move(t));
    }
  }
  return true;
}

int64_t headless_clock_start() {
  const char* env = std::getenv("MARU_CLOCK");
  uint64_t v = 0;
  // Unset, empty, non-numeric or above INT32_MAX: each falls back to the default start.
  if (env && parse_number(env, INT32_MAX, &v)) return static_cast<int64_t>(v);
  return HEADLESS_DEFAULT_CLOCK;
}

Backend* make_headless_backend(std::vector<ScriptToken> script, int64_t clock_start, std::string final_shot) {
  return new HeadlessBackend(std::move(script), clock_start, std::move(final_shot));
}

// Settings come from the environment. With MARU_KEYS unset or empty the script is empty, and the
// first wait for a key on an empty buffer ends the run.
Backend* make_headless_backend() {
  std::vector<ScriptToken> script;
  if (const char* path = std::getenv("MARU_KEYS"); path && *path) {
    // A folder opens but cannot be read: it fails here like a missing file.
    std::string text;
    FILE* in = std::fopen(path, "rb");
    bool read_ok = in != nullptr;
    if (in) {
      char buffer[4096];
      bool too_large = false;
      for (size_t n; !too_large && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
        text.append(buffer, n);
        // Checked after every chunk, so an endless or huge input stops within one buffer of the
        // limit.
        too_large = text.size() > HEADLESS_MAX_SCRIPT_BYTES;
      }
      // The error flag must be read before fclose, which ends the stream's life.
      read_ok = std::ferror(in) == 0;
      std::fclose(in);
      if (too_large) {
        std::fprintf(stderr, "key script: %s is larger than %zu bytes\n", path, HEADLESS_MAX_SCRIPT_BYTES);
        std::exit(2);
      }
    }
    if (!read_ok) {
      std::fprintf(stderr, "key script: can't read %s\n", path);
      std::exit(2);
    }
    std::string error;
    if (!parse_key_script(text, &script, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(2);
    }
  }
  const char* shot = std::getenv("MARU_FINAL_SHOT");
  return make_headless_backend(std::move(script), headless_clock_start(), shot ? shot : "");
}

// Writes the framebuffer at its own size, without correcting for pixel aspect: a 640x200 mode
// gives a 640x200 picture. Outside graphics mode the picture is a black 640x480, from the zeroes
// the vector starts with.
bool write_screen_png(const char* path) {
  const GraphFrame& f = graph_frame();
  const bool graphics = f.open && f.pixels && f.width > 0 && f.height > 0;
  const int width = graphics ? f.width : TEXT_MODE_WIDTH;
  const int height = graphics ? f.height : TEXT_MODE_HEIGHT;

  std::vector<png_byte> rgb_pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  if (graphics) {
    for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i) {
      // The mask keeps the index within the palette's 16 entries. The casts keep the low byte of
      // each shift: 0x00AA55 becomes 0, 170, 85.
      const uint32_t rgb = f.palette[f.pixels[i] & 15];
      rgb_pixels[i * 3] = static_cast<png_byte>(rgb >> 16);
      rgb_pixels[i * 3 + 1] = static_cast<png_byte>(rgb >> 8);
      rgb_pixels[i * 3 + 2] = static_cast<png_byte>(rgb);
    }
  }
  // libpng's simplified writer reports its errors by its return value.
  png_image image;
  // libpng requires the structure zeroed and its version set before the call. The row stride is
  // width * 3, as the rows lie packed without padding.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  const int ok = png_image_write_to_file(&image, path, 0, rgb_pixels.data(), width * 3, nullptr);
  png_image_free(&image);
  return ok != 0;
}
