// The SDL2 backend: a resizable window showing the screen as a 4:3 picture,
// enlarged by whole factors and then smoothly to the window's size
// (window_scale.h); the keyboard as PC key codes; the mouse and the touch
// screen as the pointer (pointer.h); the speaker as a square wave through
// SDL audio (silence when there is no audio device).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/backend.h"

// The window backend. The window opens at the first frame, wait or sound
// (without a GPU through SDL's software renderer). Without a display
// (neither DISPLAY nor WAYLAND_DISPLAY, none that answers, and no
// SDL_VIDEODRIVER chosen) the program says so on stderr and ends with exit
// code 1; when the window cannot be opened otherwise, it prints why, and
// ends the same way. SDL's and the sound libraries' own messages never
// reach stderr.
Backend* make_sdl_backend();

// For tests: the window of the backend made last, set to w×h output pixels
// and presented again; its pixels (0xRRGGBB, row by row) as presented.
// False without a window.
bool sdl_window_snapshot(int w, int h, std::vector<uint32_t>* pixels);

// For tests: an event as the window system would deliver it, at (x, y) in
// fractions of the window's width and height: a finger going down, moving
// or going up, a mouse button (left or right) pressed or released, and the
// mouse button events SDL makes of a finger. Handled at the next wait.
enum class SdlTestEvent { FINGER_DOWN, FINGER_MOVE, FINGER_UP, LEFT_DOWN, LEFT_UP, RIGHT_DOWN, RIGHT_UP,
                          TOUCH_MOUSE_DOWN, TOUCH_MOUSE_UP };
void sdl_test_event(SdlTestEvent what, double x, double y);
