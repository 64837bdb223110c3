/*
 * A key loop edits live_board in place, drawing each change as it is made, and the result reaches
 * setup_board only after the loop. A pending pick is from_col, from_row and the flag picked
 * together, so a branch that ends a pick must also see to the highlight on its square. Drawing on
 * the board stands between update_cursor(1), which takes the cursor off, and update_cursor(0),
 * which puts it back.
 */
#include "setup/board_editor.h"

#include "core/settings.h"
#include "platform/graph.h"
#include "ui/board_view.h"
#include "ui/effects.h"
#include "ui/input.h"
#include "ui/layout.h"
#include "ui/menu.h"
#include "ui/pointer_map.h"

namespace {
constexpr int16_t PALETTE_FIRST_ROW = 12, MARK_COLUMN = 8;

bool is_king(PieceCode code) { return code == KING || code == HAN + KING; }

void show_mark(int16_t entry, const char* mark) {
  show_text('w', static_cast<int16_t>(PALETTE_FIRST_ROW + entry), MARK_COLUMN, "%s", mark);
}

// Puts code under the cursor (Ins, Del): a pending pick is dropped first.
void replace_under_cursor(PieceCode code) {
  update_cursor(1);
  // With no pick pending this just draws that square again as it stands.
  draw_square(from_col, from_row, cell(from_col, from_row));
  set_cell(cursor_col, cursor_row, code);
  draw_square(cursor_col, cursor_row, code);
  update_cursor(0);
}
}  // namespace

PieceCode palette_code(int16_t entry) {
  // Entry 5 gives 6 and entry 6 gives 9, stepping over the king at 7 and the unused 8; the last
  // entry gives 14, just below the other king.
  return static_cast<PieceCode>(entry < 6 ? entry + 1 : entry + 3);
}

void board_editor() {
  // Put back after the loop, which therefore has to be left by break and not by return.
  const int16_t saved_slide = slide;
  slide = 0;
  show_text('W', 11, 1, " Del Ins F0 ");
  draw_menu(PALETTE_ENTRIES, PALETTE_FIRST_ROW, " zol ", " sa  ", " sang", " ma  ", " po  ", " char", " ZOL ",
            " SA  ", " SANG", " MA  ", " PO  ", " CHAR");
  int16_t selected = 0;
  show_mark(selected, "*");
  update_cursor(0);
  bool picked = false;
  // The pointer: the board's points, the palette (opened with F10), and the
  // key names of the title.
  const int16_t title_x = text_x(1), title_y = text_y(11);
  // The three texts joined are the title shown above; a change to one needs the same change to the
  // other.
  const PointerSpot title_keys[] = {
      text_spot(false, title_y, title_x, " Del", KEY_DEL),
      text_spot(false, title_y, static_cast<int16_t>(title_x + textwidth(" Del")), " Ins", KEY_INS),
      text_spot(false, title_y, static_cast<int16_t>(title_x + textwidth(" Del Ins")), " F0 ", KEY_F10)};
  const PointerScope board(board_points()), palette(closed_menu(PALETTE_FIRST_ROW, PALETTE_ENTRIES, KEY_F10, &selected)),
      title(key_spots(title_keys, 3));

  for (;;) {
    const int16_t key = move_cursor_by_key();
    const PieceCode under = cell(cursor_col, cursor_row);
    if (key == KEY_F10) {
      show_mark(selected, " ");
      const int16_t chosen = choose_menu_item(PALETTE_ENTRIES, PALETTE_FIRST_ROW, selected);
      // Leaving the palette without a choice gives a value outside 0 to 11, and the old entry
      // stays selected.
      if (chosen >= 0 && chosen < PALETTE_ENTRIES) selected = chosen;
      show_mark(selected, "*");
    } else if (key == KEY_INS) {
      // The refused key also leaves a pending pick as it was.
      if (is_king(under)) continue;
      replace_under_cursor(palette_code(selected));
      picked = false;
    } else if (key == KEY_DEL) {
      if (is_king(under)) continue;
      replace_under_cursor(0);
      picked = false;
    } else if ((key == KEY_ENTER || key == KEY_SPACE) && !picked) {
      if (under == 0) continue;
      from_col = cursor_col;
      from_row = cursor_row;
      update_cursor(1);
      highlight_square(from_col, from_row);
      update_cursor(0);
      picked = true;
    } else if (key == KEY_ENTER || key == KEY_SPACE) {
      // Any other piece on the target is replaced. The piece being moved may itself be a king.
      if (is_king(under)) continue;
      to_col = cursor_col;
      to_row = cursor_row;
      update_cursor(1);
      move_piece_on_screen(from_col, from_row, to_col, to_row);
      update_cursor(0);
      picked = false;
    } else if (key == KEY_ESC && picked) {
      // With a pick pending, Esc only drops it and takes the cursor back to its square; the next
      // Esc asks about leaving.
      update_cursor(1);
      draw_square(from_col, from_row, cell(from_col, from_row));
      cursor_col = from_col;
      cursor_row = from_row;
      update_cursor(0);
      picked = false;
    } else if (key == KEY_ESC) {
      if (show_message(3, "Go to Settings ?") == 'n') continue;
      update_cursor(1);
      draw_square(from_col, from_row, cell(from_col, from_row));
      break;
    }
  }

  update_cursor(1);
  copy_board(setup_board, live_board);
  redraw_board();
  slide = saved_slide;
}
