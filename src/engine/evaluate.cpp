/*
 * Weighs a position in two parts: a whole-number ratio taken from the material on live_board, and
 * a positional score for one piece on one square, multiplied by that ratio. The ratio stays in the
 * shared material_ratio until the next call, so it has to be set before pieces are scored. The
 * score also depends on forward_dir and the own king squares, which the caller sets for the
 * piece's side first.
 */
#include "engine/evaluate.h"

#include "core/board.h"

float material_ratio = 1.0f;

void compute_material_ratio(int16_t side) {
  int16_t cho_total = 0, han_total = 0;
  for (int16_t i = 0; i < BOARD_CELLS; ++i) {
    const PieceCode code = live_board.cells[i];
    // CHO values are subtracted because the table holds them with the opposite sign to HAN's; both
    // totals then grow with material. This needs the table in its unflipped state.
    if (code > 0 && code < 8) cho_total = static_cast<int16_t>(cho_total - piece_value[code]);
    if (code > 8 && code < 16) han_total = static_cast<int16_t>(han_total + piece_value[code]);
  }
  const int16_t own = side == HAN ? han_total : cho_total;
  const int16_t opp = side == HAN ? cho_total : han_total;
  if (own > opp) {
    // With own 120 and opp 93 the divisor is 20 and the ratio 47 / 20 = 2, as integer division
    // drops the rest.
    const int16_t divisor = static_cast<int16_t>(opp - 73);
    // Without the opponent's king the divisor can reach 0 or below; the
    // ratio then takes the whole own margin over a divisor of 1. Without the
    // own king as well that margin can be 0 or less: the ratio never drops
    // below 1, or the search would weigh every term backwards.
    int16_t ratio = static_cast<int16_t>((own - 73) / (divisor >= 1 ? divisor : 1));
    if (ratio < 1) ratio = 1;
    material_ratio = static_cast<float>(ratio);
  } else {
    material_ratio = 1.0f;
  }
}

namespace {
int iabs(int v) { return v < 0 ? -v : v; }
}  // namespace

double piece_square_value(int16_t x, int16_t y) {
  const PieceCode p = cell(x, y);
  if (p == 0) return 0.0;
  const int16_t sp = p > 8 ? HAN : CHO;
  const int16_t t = static_cast<int16_t>(p - sp);
  const int16_t f = forward_dir;
  const int16_t kx = own_king_col, ky = own_king_row;
  float l = 0;
  switch (t) {
    case ZOL:
      l -= 0.12 * iabs(x - 4);
      if (x == 0 || x == 8) l -= 0.15;
      if (y == 0 || y == 9) {
        l -= 0.5;
      } else {
        // Each row advanced counts 0.1: row 3 going up and row 6 going down both give 0.3.
        l += 0.1 * (f == 1 ? y : (f == -1 ? 9 - y : 0));
      }
      if (x > 0 && cell(static_cast<int16_t>(x - 1), y) == sp + 1) l += 0.08;
      if (x < 8 && cell(static_cast<int16_t>(x + 1), y) == sp + 1) l += 0.08;
      break;
    case SA:
      if (y == 1 || y == 8) {
        l += 0.1;
        if (x == 4) l += 0.2;
      } else if ((y == 0 || y == 9) && (x == 3 || x == 5)) {
        l += 0.05;
      }
      break;
    case SANG:
      // The cast cuts towards zero, so rows 4 and 5 both count as distance 0.
      l -= 0.05 * (iabs(4 - x) + iabs(static_cast<int>(4.5 - y)));
      break;
    case MA:
      if (f == 1 && (y == 0 || (y == 2 && (x == 0 || x == 8)))) l -= 0.24;
      if (f == -1 && (y == 9 || (y == 7 && (x == 0 || x == 8)))) l -= 0.24;
      // Three steps from the king costs nothing; distance 7 loses 0.16.
      l -= 0.04 * iabs((iabs(kx - x) + iabs(ky - y)) - 3);
      break;
    case PO:
      if (f == 1) {
        if (y == 0 || y == 2) {
          l += 0.2;
          if (x == 3 || x == 5) l += 0.2;
        }
        if (x == 4) {
          if (y == 1) l -= 1.0;
          if (y == 2) l += 0.6;
        }
      } else {
        if (y == 9 || y == 7) {
          l += 0.2;
          if (x == 3 || x == 5) l += 0.2;
        }
        if (x == 4) {
          if (y == 8) l -= 1.0;
          if (y == 7) l += 0.6;
        }
      }
      break;
    case CHAR:
      // The row limit keeps y + 1 on the board. Soldiers of both sides anywhere on that row count.
      if (f == 1 && y < 6) {
        for (int16_t i = 0; i < 9; ++i) {
          const PieceCode ahead = cell(i, static_cast<int16_t>(y + 1));
          if (ahead == ZOL || ahead == HAN + ZOL) l -= 0.1;
        }
      }
      if (f == -1 && y > 3) {
        for (int16_t i = 0; i < 9; ++i) {
          const PieceCode ahead = cell(i, static_cast<int16_t>(y - 1));
          if (ahead == ZOL || ahead == HAN + ZOL) l -= 0.1;
        }
      }
      l -= 0.03 * (iabs(kx - x) + iabs(ky - y));
      break;
    case KING:
      if (y == 0 || y == 9) {
        l += 0.05;
        if (x == 4) l += 0.15;
      } else if (x == 4 && (y == 1 || y == 8)) {
        l += 0.1;
      }
      break;
    default:
      break;
  }
  return static_cast<double>(l) * material_ratio;
}
