#include "platform/sdl/window_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

WindowScale window_scale(int mode_w, int mode_h, int out_w, int out_h, int max_texture) {
  WindowScale s;
  out_w = std::max(out_w, 0);
  out_h = std::max(out_h, 0);
  // The whole picture at 4:3, as on the monitors of the time.
  ScaleRect& p = s.picture;
  if (static_cast<int64_t>(out_w) * 3 > static_cast<int64_t>(out_h) * 4) {
    p.h = out_h;
    p.w = out_h * 4 / 3;
  } else {
    p.w = out_w;
    p.h = out_w * 3 / 4;
  }
  p.x = (out_w - p.w) / 2;
  p.y = (out_h - p.h) / 2;
  if (mode_w <= 0 || mode_h <= 0) return s;
  s.factor_x = std::max(1, p.w / mode_w);
  s.factor_y = std::max(1, p.h / mode_h);
  if (max_texture > 0) {
    s.factor_x = std::max(1, std::min(s.factor_x, max_texture / mode_w));
    s.factor_y = std::max(1, std::min(s.factor_y, max_texture / mode_h));
  }
  return s;
}

bool scale_is_whole(const WindowScale& s, int mode_w, int mode_h) {
  return s.picture.w == mode_w * s.factor_x && s.picture.h == mode_h * s.factor_y;
}

ScaleRect window_minimum(int mode_w, int mode_h) {
  // The narrowest 4:3 width that is at least mode_w and whose height,
  // three quarters of it, is at least mode_h.
  int w = std::max({mode_w, (mode_h * 4 + 2) / 3, 1});
  w = (w + 3) / 4 * 4;  // a height of exactly three quarters
  return ScaleRect{0, 0, w, w * 3 / 4};
}

bool window_to_mode(const WindowScale& s, int mode_w, int mode_h, double px, double py, int* x, int* y) {
  const ScaleRect& p = s.picture;
  if (p.w <= 0 || p.h <= 0 || mode_w <= 0 || mode_h <= 0) return false;
  const double fx = (px - p.x) / p.w, fy = (py - p.y) / p.h;
  if (!(fx >= 0 && fx < 1 && fy >= 0 && fy < 1)) return false;  // NaN lands here too
  *x = std::min(mode_w - 1, static_cast<int>(std::floor(fx * mode_w)));
  *y = std::min(mode_h - 1, static_cast<int>(std::floor(fy * mode_h)));
  return true;
}
