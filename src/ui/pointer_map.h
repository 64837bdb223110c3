// The pointer on the screens. While a screen waits for keys it declares what
// lies under the pointer (the board's points, the rows of a menu, a message
// box, a line being typed), and one translator turns a press into the keys
// that screen already takes: a board point into the cursor moved there by the
// direction keys and Enter, a menu row into the keys that reach and choose
// its item, the right button into Esc (and into n on a question, which a
// pointer must never answer Yes by accident). A press that hits nothing
// counts for the nearest thing within the reach the backend gave with it (a
// finger's on a touch screen; a mouse's is 0 and hits exactly). The screens
// never see a pointer.
#pragma once
#include <cstdint>

// Installs the translator with the pointer service (graphics start-up).
void install_pointer_map();
// The translator: at most POINTER_MAX_KEYS BIOS codes into keys, their number.
int translate_pointer(uint16_t code, int16_t x, int16_t y, uint16_t* keys);

// The board point within half a square of (x, y), if there is one.
bool board_point_at(int16_t x, int16_t y, int16_t& col, int16_t& row);
// The text row of the side panel whose band (its letters and half the gap
// to each neighbour's) holds (x, y); -1 when (x, y) is not in the panel.
int16_t panel_row_at(int16_t x, int16_t y);

// A place on the screen that stands for a key (a key name written there).
struct PointerSpot {
  int16_t left, top, right, bottom;
  int16_t key;  // as read_key gives it
};
// The spot of a text drawn with show_text at a text cell (row, col), or at
// the pixel position (y, x) when cell is false; in the default text style.
PointerSpot text_spot(bool cell, int16_t row_or_y, int16_t col_or_x, const char* text, int16_t key);

// One thing a screen declares. Made by the functions below.
struct PointerLayer {
  enum Kind : uint8_t { BOARD, ROWS, MENU, PAGES, BOX, ANY_KEY, TEXT, SPOTS };
  Kind kind;
  int16_t first_row, count;  // ROWS, MENU: the rows of the items
  const int16_t* keys;       // ROWS: the key each row stands for (0: none)
  int16_t open_key;          // ROWS: a closed menu, opened by this key
  const int16_t* current;    // ROWS: the item the menu opens on; MENU: the frame's row
  bool paged;                // MENU: a list of pages (set when pushed over PAGES)
  int16_t left, top, right, bottom;  // BOX
  bool question;                     // BOX: answered by a click on the box only
  int16_t yes_left, yes_right, no_left, no_right;  // BOX: the Y and the N of "(Y/N)"; -1: none
  const PointerSpot* spots;                        // SPOTS (count of them)
};

// The board's points: a click on one is the cursor moved there and Enter.
PointerLayer board_points();
// Rows of the lower panel from first_row, each standing for keys[i] (read_key
// values: a letter, KEY_F10; 0 for a row that means nothing).
PointerLayer panel_keys(int16_t first_row, int16_t count, const int16_t* keys);
// A menu drawn but not open: a click on item i is open_key, then the keys
// that take the frame from item *current to i, then Enter.
PointerLayer closed_menu(int16_t first_row, int16_t count, int16_t open_key, const int16_t* current);
// The menu widget choosing, its frame on screen row *row.
PointerLayer menu_at_work(int16_t first_row, int16_t count, const int16_t* row);
// The next menu is a list of pages: a click above or below its items, and
// the wheel, turn the page as PgUp or PgDn and Enter do.
PointerLayer list_of_pages();
// A message box. A question (its text holds '?'; its caller takes n as No)
// takes a click on the box as Enter, or with "(Y/N)" a click on its Y or
// its N, and a click outside it, the right button or a long press as n; any
// other box closes on a click anywhere.
PointerLayer message_box(int16_t left, int16_t top, int16_t right, int16_t bottom, bool question, int16_t yes_left,
                         int16_t yes_right, int16_t no_left, int16_t no_right);
// Places that stand for keys (count of them; the array must outlive the layer).
PointerLayer key_spots(const PointerSpot* spots, int16_t count);
// A wait for any key: a click is Enter.
PointerLayer any_key();
// A line being typed: a click is Enter (what is typed, or the default, is
// taken); the backend is told that typed text is awaited.
PointerLayer typed_text();

// Holds a layer over the ones before it for as long as it lives.
class PointerScope {
 public:
  explicit PointerScope(const PointerLayer& layer);
  ~PointerScope();
  PointerScope(const PointerScope&) = delete;
  PointerScope& operator=(const PointerScope&) = delete;
};

// The lower panel's rows while the playing screen shows its menu; they hold
// until the lower panel is cleared (the keys array must outlive that).
void declare_panel_keys(int16_t first_row, int16_t count, const int16_t* keys);
void forget_panel_keys();
