/*
 * Turns a square into two display numbers by kibo_style; an unlisted style acts as 1.
 */
#include "core/notation.h"

int16_t kibo_style = 1;

int16_t notation_first(int16_t col, int16_t row) {
  switch (kibo_style) {
    case 0:
      return col;
    case 2:
      return static_cast<int16_t>((row + 1) % 10);
    default:
      // Row 9 makes the second digit 0, so carry here: (4, 9) reads 50.
      return static_cast<int16_t>(row == 9 ? col + 1 : col);
  }
}

int16_t notation_second(int16_t col, int16_t row) {
  switch (kibo_style) {
    case 0:
      return row;
    case 2:
      return static_cast<int16_t>(col + 1);
    default:
      return static_cast<int16_t>((row + 1) % 10);
  }
}
