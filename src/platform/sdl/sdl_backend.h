// The SDL2 backend: a resizable window showing the screen as a 4:3 picture
// with nearest-neighbour scaling, the keyboard as PC key codes, the speaker
// as a square wave through SDL audio (silence when there is no audio device).
#pragma once
#include "platform/backend.h"

// The window backend. The window opens at the first frame, wait or sound
// (without a GPU through SDL's software renderer); when it cannot be opened,
// the program prints why on stderr and ends with exit code 1.
Backend* make_sdl_backend();
