// The pointer service, as a mouse driver beside the BIOS keyboard: the
// pointer's position in the current mode's pixels, its buttons, and its
// presses as events in the key buffer, in order with the keys.
//
// A backend reports a press with dos_push_pointer (a code below and the
// position); it takes one place in the key buffer like a key, and a full
// buffer drops it as it drops a key. The program never reads a pointer code:
// when one reaches the front of the buffer, the translator the program has
// installed turns it into the keys the screen under the pointer takes (none,
// one or a few), which stand in its place; with no translator installed the
// event is dropped. So every reader of keys (bioskey, kbhit, getch) sees keys
// only, and a key script without pointer events runs exactly as before.
#pragma once
#include <cstdint>

// Pointer codes: the scan byte 0xFF is no key of the PC keyboard.
constexpr uint16_t POINTER_LEFT = 0xFF01;        // left button (a tap) pressed and released
constexpr uint16_t POINTER_RIGHT = 0xFF02;       // right button (a long press) pressed and released
constexpr uint16_t POINTER_WHEEL_UP = 0xFF03;    // the wheel turned away from the user
constexpr uint16_t POINTER_WHEEL_DOWN = 0xFF04;  // the wheel turned towards the user
constexpr bool is_pointer_code(uint16_t code) { return (code & 0xFF00) == 0xFF00; }

// The most keys one pointer event may stand for (a menu item reached with
// the arrows and Enter, a board point with the diagonals and Enter).
constexpr int POINTER_MAX_KEYS = 8;

// A backend's report of a press at (x, y), in the mode's pixels (0, 0 at the
// top left). A position outside the mode is ignored, as is any other code.
void dos_push_pointer(uint16_t code, int16_t x, int16_t y);
// How far from what it aims at a press may land and still count for it, in
// the mode's pixels across and down: a finger's reach on a touch screen, 0
// for a mouse, which hits exactly (the default). It holds for the presses
// reported after it, each keeping the reach it was reported with.
void dos_set_pointer_reach(int16_t across, int16_t down);
struct PointerReach {
  int16_t across, down;
};
// The reach of the press being translated (for the translator).
PointerReach pointer_reach();
// A backend's report that the pointer moved (or left the screen: inside false).
void dos_pointer_moved(int16_t x, int16_t y, bool inside);
// The buttons held down now (bit 0 left, bit 1 right), as the backend reported.
void dos_pointer_buttons(uint16_t buttons);

struct PointerState {
  int16_t x, y;      // last position reported, in the mode's pixels
  bool inside;       // the pointer is over the screen
  uint16_t buttons;  // bit 0 left, bit 1 right
};
PointerState pointer_state();

// The program's translator: given a pointer event, writes at most
// POINTER_MAX_KEYS BIOS key codes to keys and returns how many (0: the event
// means nothing on this screen and is dropped).
using PointerTranslator = int (*)(uint16_t code, int16_t x, int16_t y, uint16_t* keys);
void dos_set_pointer_translator(PointerTranslator translator);

// The program's scene: a number it changes whenever what lies under the
// pointer changes (another screen, a box opened or closed). A press keeps the
// number current when it was queued; one that reaches the front under
// another number was aimed at a screen that has gone and is dropped unread.
void dos_set_pointer_scene(uint16_t scene);
