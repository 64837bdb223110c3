/*
 * Defines the global boards, material values and move state, and can put all but the factory
 * position back to a known start. That position is a compile-time constant, ready before any other
 * code runs. Running out of memory also ends here.
 */
#include "core/board.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int16_t VALUE_TABLE[16] = {0, -2, -4, -3, -5, -7, -13, -74, 0, 2, 4, 3, 5, 7, 13, 74};

constexpr Board make_factory_board() {
  // Rows top to bottom, columns left to right.
  constexpr int16_t rows[10][9] = {
      {6, 4, 3, 2, 0, 2, 4, 3, 6},          {0, 0, 0, 0, 7, 0, 0, 0, 0},
      {0, 5, 0, 0, 0, 0, 0, 5, 0},          {1, 0, 1, 0, 1, 0, 1, 0, 1},
      {0, 0, 0, 0, 0, 0, 0, 0, 0},          {0, 0, 0, 0, 0, 0, 0, 0, 0},
      {9, 0, 9, 0, 9, 0, 9, 0, 9},          {0, 13, 0, 0, 0, 0, 0, 13, 0},
      {0, 0, 0, 0, 15, 0, 0, 0, 0},         {14, 12, 11, 10, 0, 10, 12, 11, 14},
  };
  Board b{};
  // The picture is row by row but storage is column by column: HAN's king, rows[8][4] = 15, lands
  // in cell 4 * 10 + 8 = 48.
  for (int c = 0; c < 9; ++c)
    for (int r = 0; r < 10; ++r) b.cells[c * 10 + r] = rows[r][c];
  return b;
}
}  // namespace

const Board factory_board = make_factory_board();
Board setup_board;
Board live_board;
Board final_board;
int16_t piece_value[16] = {0, -2, -4, -3, -5, -7, -13, -74, 0, 2, 4, 3, 5, 7, 13, 74};
MoveState move_state;

void copy_board(Board& destination, const Board& source) { std::memcpy(&destination, &source, sizeof(Board)); }
bool in_palace(int16_t col, int16_t row) { return col >= 3 && col <= 5 && ((row >= 0 && row <= 2) || (row >= 7 && row <= 9)); }

void (*out_of_memory_handler)() = nullptr;

void fail_out_of_memory() {
  // The handler may return; the message and exit still follow, which keeps the [[noreturn]]
  // promise.
  if (out_of_memory_handler) out_of_memory_handler();
  std::fputs("Not enough memory !\n", stderr);
  std::exit(1);
}

void reset_board_state() {
  std::memset(&setup_board, 0, sizeof setup_board);
  std::memset(&live_board, 0, sizeof live_board);
  std::memset(&final_board, 0, sizeof final_board);
  std::memset(&move_state, 0, sizeof move_state);
  // Copied from the constant table, since the live values can be left negated.
  std::memcpy(piece_value, VALUE_TABLE, sizeof piece_value);
}
