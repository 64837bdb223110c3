/*
 * One finger's events become button presses: move can only cancel the long press, tick reports it
 * when due, and up gives LEFT unless tick got there first.
 */
#include "platform/sdl/touch_press.h"

#include <cmath>

void TouchPress::down(int64_t finger, double x, double y, uint64_t now_ms) {
  if (active_) return;  // a second finger
  active_ = true;
  moved_ = fired_ = false;
  finger_ = finger;
  x0_ = x;
  y0_ = y;
  since_ = now_ms;
}

void TouchPress::move(int64_t finger, double x, double y) {
  if (!active_ || finger != finger_) return;
  if (std::hypot(x - x0_, y - y0_) > slop_) moved_ = true;
}

TouchPress::Press TouchPress::up(int64_t finger, double x, double y) {
  if (!active_ || finger != finger_) return {NONE, x, y};
  active_ = false;
  // A finger that moved beyond the slop still gives LEFT; just a reported long press silences the
  // release.
  if (fired_) return {NONE, x, y};
  return {LEFT, x, y};
}

TouchPress::Press TouchPress::tick(uint64_t now_ms) {
  if (deadline() > now_ms) return {NONE, x0_, y0_};
  fired_ = true;
  return {RIGHT, x0_, y0_};
}

uint64_t TouchPress::deadline() const {
  return active_ && !moved_ && !fired_ ? since_ + LONG_PRESS_MS : UINT64_MAX;
}
