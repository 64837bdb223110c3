// A finger on a touch screen as the pointer's buttons: a tap (down and up)
// is the left button pressed and released, at the point where the finger
// left; a finger held for LONG_PRESS_MS without moving farther than the
// slop is the right button, at the point it went down, and its release is
// then nothing more. One finger at a time: others are ignored while it is
// down. Positions and the slop are in any one unit (the backend uses the
// window's output pixels); times in milliseconds. No SDL.
#pragma once
#include <cstdint>

class TouchPress {
 public:
  static constexpr uint64_t LONG_PRESS_MS = 500;

  enum Kind { NONE, LEFT, RIGHT };
  struct Press {
    Kind kind;
    double x, y;
  };

  explicit TouchPress(double slop = 10) : slop_(slop) {}
  void set_slop(double slop) { slop_ = slop; }

  void down(int64_t finger, double x, double y, uint64_t now_ms);
  void move(int64_t finger, double x, double y);
  Press up(int64_t finger, double x, double y);
  // The long press, once it is due.
  Press tick(uint64_t now_ms);
  // When tick has something to say (UINT64_MAX: nothing pending).
  uint64_t deadline() const;
  bool held() const { return active_; }

 private:
  double slop_;
  bool active_ = false, moved_ = false, fired_ = false;
  int64_t finger_ = 0;
  double x0_ = 0, y0_ = 0;
  uint64_t since_ = 0;
};
