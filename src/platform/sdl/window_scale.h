// Where the frame stands in the window and how it gets there, as plain
// arithmetic (no SDL): the picture is the largest 4:3 rectangle the window
// holds, centred; the frame is first enlarged by a whole factor on each axis
// (every pixel a block of equal pixels), then smoothly by what is left to
// the picture's size, so every glyph keeps its shape at any window size.
// The same arithmetic maps a point of the window back to a pixel of the
// mode, for the mouse and the touch screen.
#pragma once

struct ScaleRect {
  int x, y, w, h;
};

struct WindowScale {
  ScaleRect picture;   // in the window's output pixels
  int factor_x = 1;    // whole factors of the first step: the enlarged
  int factor_y = 1;    // frame is width*factor_x by height*factor_y
};

// The picture for a frame of mode_w×mode_h pixels in an output of
// out_w×out_h pixels. Each whole factor is the largest that does not
// exceed the picture (at least 1), and no larger than max_texture allows
// for the enlarged frame (0: no limit). A 200-line mode, whose pixels stand
// tall, gets a larger factor down than across.
WindowScale window_scale(int mode_w, int mode_h, int out_w, int out_h, int max_texture = 0);

// True when the picture is exactly the enlarged frame (no smooth step).
bool scale_is_whole(const WindowScale& s, int mode_w, int mode_h);

// The smallest 4:3 output that shows each pixel of the mode at least once
// on each axis: 640×480 for 640×350, 320×240 for 320×200.
ScaleRect window_minimum(int mode_w, int mode_h);

// The mode pixel under the point (px, py) of the output (fractions allowed);
// false when the point is outside the picture.
bool window_to_mode(const WindowScale& s, int mode_w, int mode_h, double px, double py, int* x, int* y);
