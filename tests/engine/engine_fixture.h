// Shared set-up for the engine tests: an empty or factory live_board, pieces
// placed by square, and the targets of one piece collected in try order.
#pragma once
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/board.h"
#include "core/record.h"
#include "core/value_stack.h"
#include "engine/movegen.h"

using Square = std::pair<int16_t, int16_t>;
using Squares = std::vector<Square>;

struct Placed {
  int16_t col, row;
  PieceCode code;
};

inline Squares collected_targets;
inline void collect_target(int16_t col, int16_t row) { collected_targets.emplace_back(col, row); }

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_board_state();
    clear_values();
    record_init();
    show_path_square = nullptr;
    erase_path_square = nullptr;
  }
  void TearDown() override {
    clear_values();
    record_clear();
    delete_first_node();
    show_path_square = nullptr;
    erase_path_square = nullptr;
  }
  static void delete_first_node();

  static void place(std::initializer_list<Placed> pieces) {
    for (const Placed& p : pieces) set_cell(p.col, p.row, p.code);
  }
  static void factory() { copy_board(live_board, factory_board); }

  // Targets of the piece on (col, row) in try order, duplicates included.
  static Squares targets(int16_t col, int16_t row, int16_t dir = 1) {
    collected_targets.clear();
    show_path_square = collect_target;
    gen_mode = GEN_SHOW_PATH;
    forward_dir = dir;
    from_col = col;
    from_row = row;
    gen_piece_moves();
    show_path_square = nullptr;
    return collected_targets;
  }
};

#include <cstdlib>
inline void EngineTest::delete_first_node() {
  std::free(record_first);
  record_first = record_current = record_last = nullptr;
}
