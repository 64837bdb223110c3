// The SDL2 backend: a resizable window showing the screen as a 4:3 picture
// with nearest-neighbour scaling, the keyboard as PC key codes, the speaker
// as a square wave through SDL audio (silence when there is no audio device).
#pragma once
#include "platform/backend.h"

// Opens the window; when no window can be opened, prints why on stderr and
// ends the program with exit code 1.
Backend* make_sdl_backend();
