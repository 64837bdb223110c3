#include "ui/pointer_map.h"

#include <algorithm>
#include <cmath>

#include "core/board.h"
#include "platform/backend.h"
#include "platform/dos_keys.h"
#include "platform/graph.h"
#include "platform/pointer.h"
#include "ui/input.h"
#include "ui/layout.h"

namespace {

// The declared layers, the last on top. Deeper nesting than any screen has
// is counted but not kept.
constexpr int MAX_LAYERS = 16;
PointerLayer layers[MAX_LAYERS];
// Counts the layers pushed, even those past MAX_LAYERS that are not stored, so that pushes and
// pops stay balanced; check it against MAX_LAYERS before using it as an index.
int depth = 0;
// Counts the stored TEXT layers only, so that nested ones switch the backend's text input on once
// and off once.
int typed_text_depth = 0;

struct PanelKeys {
  bool set;
  int16_t first_row, count;
  const int16_t* keys;
};
// The keys array is not copied; the fields mean something only while set is true.
PanelKeys panel{false, 0, 0, nullptr};

uint16_t scene = 0;
void tell_focus();
void scene_changed() {
  dos_set_pointer_scene(++scene);
  tell_focus();
}

// Collects the keys of one answer; more than POINTER_MAX_KEYS spoil it.
struct Keys {
  uint16_t codes[POINTER_MAX_KEYS];
  int n = 0;
  bool overflow = false;
  void add(int16_t read_key_value) {
    const int v = read_key_value;
    uint16_t code;
    // Printable characters without the space become PC key codes; other values, such as KEY_ENTER,
    // pass through unchanged.
    if (v >= 0x21 && v <= 0x7E)
      code = pc_code_for_char(static_cast<char>(v));
    else
      code = static_cast<uint16_t>(read_key_value);
    if (n == POINTER_MAX_KEYS) {
      overflow = true;
      return;
    }
    codes[n++] = code;
  }
  int give(uint16_t* out) const {
    // An answer that is too long gives no keys at all, since the first part of a sequence could
    // leave the cursor or frame on the wrong item.
    if (overflow) return 0;
    for (int i = 0; i < n; ++i) out[i] = codes[i];
    return n;
  }
};

// The keys that take a menu frame from item `from` to item `to` of count
// items (Up and Down wrap, PgUp and PgDn go to the ends), the fewest.
void reach_item(int from, int to, int count, Keys& k) {
  // Needs count above 0 and both items in 0..count - 1. From item 2 to 8 of 10, down is 6, up is
  // 4, via_top is 9 and via_bottom is 2, so the keys are PgDn and Up. On a tie, plain Down or Up
  // steps win over the jumps.
  const int down = (to - from + count) % count, up = (from - to + count) % count;
  const int via_top = 1 + to, via_bottom = 1 + (count - 1 - to);
  const int best = std::min(std::min(down, up), std::min(via_top, via_bottom));
  if (best == down) {
    for (int i = 0; i < down; ++i) k.add(KEY_DOWN);
  } else if (best == up) {
    for (int i = 0; i < up; ++i) k.add(KEY_UP);
  } else if (best == via_top) {
    k.add(KEY_PGUP);
    for (int i = 0; i < to; ++i) k.add(KEY_DOWN);
  } else {
    k.add(KEY_PGDN);
    for (int i = 0; i < count - 1 - to; ++i) k.add(KEY_UP);
  }
}

// The direction keys that take the board cursor to (col, row): the
// diagonals first, every step wrapping as the cursor does.
void reach_point(int16_t col, int16_t row, Keys& k) {
  // Takes the shorter way round a board of 9 columns and 10 rows: from column 0 to 8, dc is 8 and
  // becomes -1, one step left over the edge. dc ends in -4..4 and dr in -4..5, so five steps at
  // most are needed.
  int dc = (col - cursor_col + 9) % 9, dr = (row - cursor_row + 10) % 10;
  if (dc > 4) dc -= 9;
  if (dr > 5) dr -= 10;
  while (dc != 0 || dr != 0) {
    const int sc = dc > 0 ? 1 : dc < 0 ? -1 : 0, sr = dr > 0 ? 1 : dr < 0 ? -1 : 0;
    static const int16_t KEYS[3][3] = {
        {KEY_HOME, KEY_UP, KEY_PGUP},    // row up: column left, same, right
        {KEY_LEFT, 0, KEY_RIGHT},        // same row
        {KEY_END, KEY_DOWN, KEY_PGDN},   // row down
    };
    k.add(KEYS[sr + 1][sc + 1]);
    dc -= sc;
    dr -= sr;
  }
}

bool inside(const PointerLayer& l, int16_t x, int16_t y) {
  return x >= l.left && x <= l.right && y >= l.top && y <= l.bottom;
}

// A question box: its caller takes n as No, so every press that is not
// plainly aimed at something else answers n.
bool is_question(const PointerLayer& l) { return l.kind == PointerLayer::BOX && l.question; }

struct Rect {
  int left, top, right, bottom;
};

// Board point (col, row)'s cell: the half square around it.
Rect point_cell(int col, int row) {
  const int left = column_x(0) - layout.square_width / 2 + col * layout.square_width;
  const int top = row_y(0) - layout.square_height / 2 + row * layout.square_height;
  return Rect{left, top, left + layout.square_width - 1, top + layout.square_height - 1};
}

// Text row r's band across the side panel: its letters and half the gap to
// each neighbour's, so that a press between two rows counts for the nearer.
Rect row_band(int r) {
  const int gap = layout.line_height - layout.text_char_height;
  const int top = text_y(0) - gap / 2 + r * layout.line_height;
  return Rect{layout.panel_left, std::max<int>(top, layout.panel_top), layout.panel_right,
              std::min<int>(top + layout.line_height - 1, layout.board_bottom)};
}

// How far (x, y) lies from a rectangle, in reaches (0 inside it; above 1
// out of reach).
double reach_distance(const Rect& r, int x, int y, const PointerReach& reach) {
  const int dx = std::max({r.left - x, 0, x - r.right}), dy = std::max({r.top - y, 0, y - r.bottom});
  auto part = [](int d, int16_t limit) { return d == 0 ? 0.0 : limit <= 0 ? 2.0 : static_cast<double>(d) / limit; };
  const double px = part(dx, reach.across), py = part(dy, reach.down);
  return std::sqrt(px * px + py * py);
}

// The keys of target i of a layer: board point (col = i / 10, row = i % 10),
// row i of a panel or a menu, spot i.
void press_target(const PointerLayer& l, int i, Keys& k) {
  switch (l.kind) {
    case PointerLayer::BOARD:
      reach_point(static_cast<int16_t>(i / 10), static_cast<int16_t>(i % 10), k);
      k.add(KEY_ENTER);
      break;
    case PointerLayer::ROWS:
      if (l.open_key) {
        k.add(l.open_key);
        reach_item(*l.current, i, l.count, k);
        k.add(KEY_ENTER);
      } else {
        k.add(l.keys[i]);
      }
      break;
    case PointerLayer::MENU:
      reach_item(*l.current - l.first_row, i, l.count, k);
      k.add(KEY_ENTER);
      break;
    case PointerLayer::SPOTS:
      k.add(l.spots[i].key);
      break;
    default:
      break;
  }
}

// The nearest target of a layer within reach of (x, y), if nearer than best.
struct Nearest {
  const PointerLayer* layer = nullptr;
  int target = 0;
  double distance = 1.0;  // what is farther than one reach is out of it
  void consider(const PointerLayer& l, int i, const Rect& r, int x, int y, const PointerReach& reach) {
    const double d = reach_distance(r, x, y, reach);
    if (d < distance || (d <= distance && !layer)) {
      layer = &l;
      target = i;
      distance = d;
    }
  }
};

void nearest_target(const PointerLayer& l, int x, int y, const PointerReach& reach, Nearest& best) {
  switch (l.kind) {
    case PointerLayer::BOARD:
      if (layout.square_width <= 0 || layout.square_height <= 0) return;
      for (int c = 0; c < 9; ++c)
        for (int r = 0; r < 10; ++r) best.consider(l, 10 * c + r, point_cell(c, r), x, y, reach);
      return;
    case PointerLayer::ROWS:
    case PointerLayer::MENU:
      if (layout.line_height <= 0) return;
      for (int i = 0; i < l.count; ++i)
        if (l.kind == PointerLayer::MENU || l.open_key || l.keys[i])
          best.consider(l, i, row_band(l.first_row + i), x, y, reach);
      return;
    case PointerLayer::SPOTS:
      for (int i = 0; i < l.count; ++i) {
        const PointerSpot& s = l.spots[i];
        best.consider(l, i, Rect{s.left, s.top, s.right, s.bottom}, x, y, reach);
      }
      return;
    default:
      return;
  }
}

// Keys for a press on a layer that hit what it aims at; returns false when
// the press means nothing there and may go to the layer below.
bool answer(const PointerLayer& l, uint16_t code, int16_t x, int16_t y, Keys& k) {
  const bool left = code == POINTER_LEFT;
  switch (l.kind) {
    case PointerLayer::BOARD: {
      int16_t col, row;
      if (!left || !board_point_at(x, y, col, row)) return false;
      press_target(l, 10 * col + row, k);
      return true;
    }
    case PointerLayer::ROWS: {
      const int16_t r = panel_row_at(x, y);
      if (!left || r < l.first_row || r >= l.first_row + l.count) return false;
      const int16_t i = static_cast<int16_t>(r - l.first_row);
      if (l.open_key || l.keys[i]) press_target(l, i, k);
      return true;
    }
    case PointerLayer::MENU: {
      const int last = l.first_row + l.count - 1;
      if (code == POINTER_WHEEL_UP || code == POINTER_WHEEL_DOWN) {
        const bool up = code == POINTER_WHEEL_UP;
        if (l.paged) {
          k.add(up ? KEY_PGUP : KEY_PGDN);
          k.add(KEY_ENTER);
        } else {
          k.add(up ? KEY_UP : KEY_DOWN);
        }
        return true;
      }
      if (!left) return true;
      const int16_t r = panel_row_at(x, y);
      if (r >= l.first_row && r <= last) {
        press_target(l, r - l.first_row, k);
      } else if (l.paged && x >= layout.panel_left && x <= layout.panel_right) {
        k.add(y < text_y(l.first_row) ? KEY_PGUP : KEY_PGDN);
        k.add(KEY_ENTER);
      }
      return true;
    }
    case PointerLayer::BOX:
      if (!left) return true;
      if (l.question && !inside(l, x, y)) {
        k.add('n');
      } else if (l.yes_left >= 0) {
        if (x >= l.yes_left && x <= l.yes_right) k.add('y');
        if (x >= l.no_left && x <= l.no_right) k.add('n');
      } else {
        k.add(KEY_ENTER);
      }
      return true;
    case PointerLayer::ANY_KEY:
    case PointerLayer::TEXT:
      if (left) k.add(KEY_ENTER);
      return true;
    case PointerLayer::SPOTS:
      if (!left) return false;
      for (int16_t i = 0; i < l.count; ++i) {
        const PointerSpot& s = l.spots[i];
        if (x >= s.left && x <= s.right && y >= s.top && y <= s.bottom) {
          press_target(l, i, k);
          return true;
        }
      }
      return false;
    case PointerLayer::PAGES:
      return false;
  }
  return false;
}

void push(const PointerLayer& layer) {
  const bool kept = depth < MAX_LAYERS;
  if (kept) {
    // The layer is copied, but the arrays and positions it points to are not, so they must outlive
    // it.
    layers[depth] = layer;
    if (layer.kind == PointerLayer::MENU && depth > 0 && layers[depth - 1].kind == PointerLayer::PAGES)
      layers[depth].paged = true;
    if (layer.kind == PointerLayer::TEXT && typed_text_depth++ == 0)
      if (Backend* b = backend()) b->text_input(true);
  }
  ++depth;
  scene_changed();
}

void pop() {
  if (depth == 0) return;
  --depth;
  // The popped entry is still in the array and tells whether a TEXT layer ends; the depth test
  // skips layers that push did not store.
  if (depth < MAX_LAYERS && layers[depth].kind == PointerLayer::TEXT && --typed_text_depth == 0)
    if (Backend* b = backend()) b->text_input(false);
  scene_changed();
}

PointerLayer blank(PointerLayer::Kind kind) {
  PointerLayer l{};
  l.kind = kind;
  // Zero is a valid pixel column, so -1 has to stand for "no Y and N"; zeros would make a plain
  // BOX look like a (Y/N) one.
  l.yes_left = l.yes_right = l.no_left = l.no_right = -1;
  return l;
}

// The box around what a layer offers to choose in the side panel or in a
// message box (board points and spots on the board are left out: they are
// large where the whole screen shows), grown to hold r.
struct FocusBox {
  Rect box{1, 1, 0, 0};  // empty while right < left
  int smallest = 0;      // the height of the smallest target in it
  // A target r; one on a text row (a spot) counts as tall as the row: the
  // room it has up and down.
  void add(const Rect& r, int at_least = 0) {
    if (r.right < r.left || r.bottom < r.top) return;
    if (box.right < box.left) box = r;
    box = Rect{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
               std::max(box.bottom, r.bottom)};
    const int height = std::max(r.bottom - r.top + 1, at_least);
    smallest = smallest == 0 ? height : std::min(smallest, height);
  }
  // The rows of a menu, or those of a panel that stand for something.
  void add_rows(const PointerLayer& l) {
    for (int i = 0; i < l.count; ++i)
      if (l.kind == PointerLayer::MENU || l.open_key || l.keys[i]) add(row_band(l.first_row + i));
  }
};

// Tells the backend what the pointer chooses among now: the top layer that
// holds a choice (a message box, a menu at work), together with the rows
// and the panel's spots under it down to the board, and the playing
// screen's panel rows; a wait for any key or for a typed line shows the
// lower panel, with nothing in it to hit.
void tell_focus() {
  Backend* b = backend();
  if (!b) return;
  FocusBox f;
  bool open = true;  // the layers below still count
  for (int i = std::min(depth, MAX_LAYERS) - 1; i >= 0 && open; --i) {
    const PointerLayer& l = layers[i];
    switch (l.kind) {
      case PointerLayer::BOX:
        f.add(Rect{l.left, l.top, l.right, l.bottom});
        open = false;
        break;
      case PointerLayer::MENU:
        if (layout.line_height > 0) f.add_rows(l);
        open = false;
        break;
      case PointerLayer::ROWS:
        if (layout.line_height > 0) f.add_rows(l);
        break;
      case PointerLayer::SPOTS:
        for (int16_t s = 0; s < l.count; ++s)
          if (l.spots[s].left >= layout.panel_left - layout.text_char_width)
            f.add(Rect{l.spots[s].left, l.spots[s].top, l.spots[s].right, l.spots[s].bottom}, layout.line_height);
        break;
      case PointerLayer::ANY_KEY:
      case PointerLayer::TEXT:
        open = false;
        break;
      case PointerLayer::BOARD:
      case PointerLayer::PAGES:
        break;
    }
  }
  if (open && panel.set && layout.line_height > 0)
    f.add_rows(panel_keys(panel.first_row, panel.count, panel.keys));
  if (f.box.right < f.box.left) {
    f.box = Rect{layout.panel_left, layout.panel_split, layout.panel_right, layout.board_bottom};
    f.smallest = 0;
  }
  b->pointer_focus(static_cast<int16_t>(f.box.left), static_cast<int16_t>(f.box.top),
                   static_cast<int16_t>(f.box.right), static_cast<int16_t>(f.box.bottom),
                   static_cast<int16_t>(f.smallest));
}

}  // namespace

bool board_point_at(int16_t x, int16_t y, int16_t& col, int16_t& row) {
  const int half_w = layout.square_width / 2, half_h = layout.square_height / 2;
  if (layout.square_width <= 0 || layout.square_height <= 0) return false;
  // Adding half a square centres each cell on its point: with squares 57 wide, 28 pixels right of
  // column 0 gives 56 / 57 = 0, and 29 gives column 1.
  const int dx = x - column_x(0) + half_w, dy = y - row_y(0) + half_h;
  // Must come before the division, which rounds towards zero and would turn slightly negative
  // offsets into column or row 0. On false, col and row are left unset.
  if (dx < 0 || dy < 0) return false;
  const int c = dx / layout.square_width, r = dy / layout.square_height;
  if (c > 8 || r > 9) return false;
  col = static_cast<int16_t>(c);
  row = static_cast<int16_t>(r);
  return true;
}

int16_t panel_row_at(int16_t x, int16_t y) {
  if (x < layout.panel_left || x > layout.panel_right || y < layout.panel_top || y > layout.board_bottom) return -1;
  if (layout.line_height <= 0) return -1;
  // A row's band starts half the gap above its letters (row_band).
  const int gap = layout.line_height - layout.text_char_height;
  const int band_top0 = text_y(0) - gap / 2;
  const int d = y - band_top0;
  return static_cast<int16_t>(d < 0 ? -1 : d / layout.line_height);
}

int translate_pointer(uint16_t code, int16_t x, int16_t y, uint16_t* keys) {
  const int top = std::min(depth, MAX_LAYERS) - 1;
  Keys k;
  if (code == POINTER_RIGHT) {
    // The right button (a long press) gives up what is under way: Esc, and
    // No to a question, which must never be answered Yes by accident.
    k.add(top >= 0 && is_question(layers[top]) ? 'n' : KEY_ESC);
    return k.give(keys);
  }
  const PointerLayer rows = panel.set ? panel_keys(panel.first_row, panel.count, panel.keys) : PointerLayer{};
  // What the press hits exactly, from the top layer down: a layer that
  // answers it (even with no key) hides the ones below.
  int reached = 0;  // the lowest layer the press may reach
  bool answered = false;
  for (int i = top; i >= 0 && !answered; --i) {
    reached = i;
    answered = answer(layers[i], code, x, y, k);
  }
  const bool to_panel = !answered && panel.set;
  if (to_panel) answer(rows, code, x, y, k);
  if (k.n > 0 || k.overflow) return k.give(keys);
  // Else, within a finger's reach, the nearest thing the press may reach.
  const PointerReach reach = pointer_reach();
  if (code != POINTER_LEFT || (reach.across <= 0 && reach.down <= 0)) return 0;
  Nearest best;
  for (int i = top; i >= 0 && i >= reached; --i) nearest_target(layers[i], x, y, reach, best);
  if (to_panel) nearest_target(rows, x, y, reach, best);
  if (!best.layer) return 0;
  press_target(*best.layer, best.target, k);
  return k.give(keys);
}

void install_pointer_map() { dos_set_pointer_translator(translate_pointer); }

PointerLayer board_points() { return blank(PointerLayer::BOARD); }

PointerLayer panel_keys(int16_t first_row, int16_t count, const int16_t* keys) {
  PointerLayer l = blank(PointerLayer::ROWS);
  l.first_row = first_row;
  l.count = count;
  l.keys = keys;
  return l;
}

// open_key must not be 0, or answer would take the rows for plain key rows and read keys, which is
// null here.
PointerLayer closed_menu(int16_t first_row, int16_t count, int16_t open_key, const int16_t* current) {
  PointerLayer l = blank(PointerLayer::ROWS);
  l.first_row = first_row;
  l.count = count;
  l.open_key = open_key;
  l.current = current;
  return l;
}

PointerLayer menu_at_work(int16_t first_row, int16_t count, const int16_t* row) {
  PointerLayer l = blank(PointerLayer::MENU);
  l.first_row = first_row;
  l.count = count;
  l.current = row;
  return l;
}

PointerLayer list_of_pages() { return blank(PointerLayer::PAGES); }

PointerLayer message_box(int16_t left, int16_t top, int16_t right, int16_t bottom, bool question, int16_t yes_left,
                         int16_t yes_right, int16_t no_left, int16_t no_right) {
  PointerLayer l = blank(PointerLayer::BOX);
  l.left = left;
  l.top = top;
  l.right = right;
  l.bottom = bottom;
  l.question = question;
  l.yes_left = yes_left;
  l.yes_right = yes_right;
  l.no_left = no_left;
  l.no_right = no_right;
  return l;
}

PointerLayer key_spots(const PointerSpot* spots, int16_t count) {
  PointerLayer l = blank(PointerLayer::SPOTS);
  l.spots = spots;
  l.count = count;
  return l;
}

PointerSpot text_spot(bool cell, int16_t row_or_y, int16_t col_or_x, const char* text, int16_t key) {
  // The position is row first, then column, as for show_text; textwidth measures in the text style
  // current at this call.
  const int16_t x = cell ? text_x(col_or_x) : col_or_x, y = cell ? text_y(row_or_y) : row_or_y;
  return PointerSpot{static_cast<int16_t>(x - 1), y, static_cast<int16_t>(x + textwidth(text)),
                     static_cast<int16_t>(y + layout.text_char_height + 2), key};
}

PointerLayer any_key() { return blank(PointerLayer::ANY_KEY); }
PointerLayer typed_text() { return blank(PointerLayer::TEXT); }

PointerScope::PointerScope(const PointerLayer& layer) { push(layer); }
// Removes the top layer whichever it is, so scopes must end in the reverse order of their
// creation, as local variables do.
PointerScope::~PointerScope() { pop(); }

void declare_panel_keys(int16_t first_row, int16_t count, const int16_t* keys) {
  panel = PanelKeys{true, first_row, count, keys};
  scene_changed();
}

void forget_panel_keys() {
  // With nothing declared, the scene number stays as it is.
  if (!panel.set) return;
  panel.set = false;
  scene_changed();
}
