/*
 * Draws one recorded move as text, its number first and its squares from column 6, with the raw
 * squares fetched from the record and turned into notation digits.
 */
#include "ui/move_line.h"

#include "core/notation.h"
#include "core/record.h"
#include "ui/layout.h"

void show_move_number(int16_t n, int16_t row) {
  if (n < 10000)
    show_text('w', row, 1, "%-4d", n);
  else
    show_text('w', row, 1, "%04d", n % 10000);
}

void show_move_line(int16_t n, int16_t row) {
  show_move_number(n, row);
  int16_t from_col = 0, from_row = 0, to_col = 0, to_row = 0, flags = 0;
  record_find(n, from_col, from_row, to_col, to_row, flags);
  if (from_col == to_col && from_row == to_row) {
    show_text('w', row, 6, "P A S S - ");
    return;
  }
  // flags 28, say, gives 28 % 16 = 12 and so '*', then 28 / 16 = 1 and so '+'.
  show_text('w', row, 6, "%d %d %c %d %d%c", notation_first(from_col, from_row), notation_second(from_col, from_row),
            flags % 16 != 0 ? '*' : '-', notation_first(to_col, to_row), notation_second(to_col, to_row),
            flags / 16 != 0 ? '+' : ' ');
}
