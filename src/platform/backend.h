// What a backend must do for the DOS layer and the graphics library: present
// the frame, deliver key codes, play speaker steps and keep time. The SDL
// window, the headless test harness and the web page are the backends.
#pragma once
#include <cstdint>

class Backend {
 public:
  virtual ~Backend() = default;
  // Milliseconds since the backend started (virtual time when headless).
  virtual uint64_t now_ms() = 0;
  // Seconds since 1 January 1970 for the calendar clock.
  virtual int64_t calendar_seconds() = 0;
  // Show the frame if it changed since the last call.
  virtual void present() = 0;
  // Wait until a key is typed or the clock reaches deadline_ms (a deadline
  // of UINT64_MAX waits for a key only). Keys go into the DOS key buffer with
  // dos_push_key. Presents first. Returns when either happens.
  virtual void wait(uint64_t deadline_ms, bool want_key) = 0;
  // Deliver keys that are due without waiting (a key test).
  virtual void poll() = 0;
  // The speaker: frequency in Hz, 0 for silence, from the current time on.
  virtual void speaker(uint16_t frequency) = 0;
  // Called by the graphics library while it draws; presents at least every
  // 16 ms of drawing without a wait.
  virtual void drawing() {}
  // Called when the program has closed a file it wrote. A backend whose
  // folder lives in storage of its own (the web page's) writes it through
  // here; false when the storage would not keep it.
  virtual bool files_written() { return true; }
  // The program waits for typed text (a file name, the load mask) while
  // active is true; a backend without a keyboard of its own (a phone's
  // page) raises one. Called with false when the line is done.
  virtual void text_input(bool /*active*/) {}
  // The level the player chose for the next game where the backend offers
  // a choice of its own (the web page's Level): 0 the built-in computer, 1
  // to 8 the engine's levels; -1 where it offers none, and the command
  // line's level stands.
  virtual int16_t level_choice() { return -1; }
  // What the pointer chooses among now, in the mode's pixels (left, top,
  // right, bottom), and the height of the smallest thing in it to hit (0:
  // nothing there to hit). Called as it changes; a backend that shows that
  // part of the screen enlarged (the web page's on a phone) follows it.
  virtual void pointer_focus(int16_t /*left*/, int16_t /*top*/, int16_t /*right*/, int16_t /*bottom*/,
                             int16_t /*target_height*/) {}
  // Release the window and audio; called once as the program ends.
  virtual void shutdown() {}
};

// The backend in use; set once at start-up (tests may replace it). The
// first one set is shut down when the program ends.
void set_backend(Backend* backend);
Backend* backend();
// Shuts the backend down (once); dos_exit and the end of main call it.
void shutdown_backend();

// The window backend's maker, installed by the program's main before it
// starts; null where no window is built in (tests, tools).
extern Backend* (*make_window_backend)();

// Picks the backend from the environment (MARU_VIDEO=headless chooses the
// headless one, anything else the window) and installs it. Does nothing when
// one is installed already. The program calls it first of all, so nothing
// asks for time or keys before a backend exists; creating one opens no
// window yet.
void select_backend();

// Called by backends when a key is typed: 16-bit BIOS code.
void dos_push_key(uint16_t code);
// Called by the window when it is closed: the program ends as on Quit.
void dos_window_closed();
