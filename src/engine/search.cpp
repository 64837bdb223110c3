/*
 * Picks the computer's move by weighing its own candidates against the opponent's captures in
 * reply. Each candidate is tried on live_board; its gain from a capture or a check is added to the
 * worst loss a reply can cause, and the best total so far stays in shared variables. Board and
 * move state are shared with the generators, so each step saves what it changes on the value stack
 * and pops it in reverse order. The searching side's pieces have to count as negative in
 * piece_value, which is why the table is negated around a HAN search.
 */
#include "engine/search.h"

#include <cstdlib>

#include "core/board.h"
#include "core/record.h"
#include "core/value_stack.h"
#include "engine/check.h"
#include "engine/evaluate.h"
#include "engine/movegen.h"

float best_score = 0;
int16_t best_from_col = 0, best_from_row = 0, best_to_col = 0, best_to_row = 0;
float move_gain = 0;
float reply_loss = 0;
float worst_reply = 0;
int16_t repeat_flag = 0;

namespace {
int library_random() { return std::rand() % 32768; }

// Where the totals of the turn being chosen go; null outside a choice.
ComputerChoice* choice_in_progress = nullptr;

PieceCode& board_cell(int16_t col, int16_t row) { return live_board.cells[cell_index(col, row)]; }

void note_total(float total, bool accepted) {
  ComputerChoice* choice = choice_in_progress;
  if (choice == nullptr) return;
  if (choice->total_count < MAX_CANDIDATE_TOTALS) {
    choice->totals[choice->total_count] = CandidateTotal{from_col, from_row, to_col, to_row, total,
                                                         static_cast<int16_t>(accepted ? 1 : 0)};
  }
  if (choice->total_count < INT16_MAX) ++choice->total_count;
}

// The node k steps back from the current node along prev.
const MoveNode* node_back(int16_t k) {
  const MoveNode* node = record_current;
  for (int16_t i = 0; i < k; ++i) node = node->prev;
  return node;
}
}  // namespace

int (*search_random)() = library_random;

void flip_piece_values() {
  for (int16_t i = 1; i <= 15; ++i) piece_value[i] = static_cast<int16_t>(-piece_value[i]);
}

int16_t make_trial_move() {
  const PieceCode captured = board_cell(to_col, to_row);
  board_cell(to_col, to_row) = board_cell(from_col, from_row);
  board_cell(from_col, from_row) = 0;
  return piece_value[captured];
}

void compute_repeat_flag() {
  repeat_flag = 0;
  // The comparison goes back 3 + 4 = 7 nodes, so a shorter record would run off its start.
  if (record_current == nullptr || record_current->number <= 7) return;
  for (int16_t k = 1; k <= 3; ++k) {
    const MoveNode* a = node_back(k);
    const MoveNode* b = node_back(static_cast<int16_t>(k + 4));
    if (a->from != b->from || a->to != b->to || a->flags != b->flags) return;
  }
  repeat_flag = 1;
}

void examine_candidate() {
  push_values(5, forward_dir, own_king_col, own_king_row, enemy_king_col, enemy_king_row);
  const PieceCode captured = cell(to_col, to_row);
  push_values(6, gen_mode, captured, from_col, from_row, to_col, to_row);

  move_gain = make_trial_move() * material_ratio;

  // square_attacked tests the from square, so the enemy king's square goes there for a moment.
  from_col = enemy_king_col;
  from_row = enemy_king_row;
  if (square_attacked(search_side)) move_gain += 0.5 * material_ratio;

  gen_mode = GEN_REPLY;
  worst_reply = 0;
  reply_loss = 0;
  const int16_t opponent = static_cast<int16_t>(8 - search_side);
  locate_kings(opponent);
  gen_side_moves(opponent);

  // The captured code and gen_mode stay on the stack until the board is put back.
  pop_values(4, to_row, to_col, from_row, from_col);

  if (repeat_flag == 1) {
    const MoveNode* n4 = node_back(4);
    if (n4->from == pack_square(from_col, from_row) && n4->to == pack_square(to_col, to_row) &&
        n4->flags % 16 == captured)
      move_gain -= 0.6 * material_ratio;
  }

  // The positional terms are worked out only when the total comes within 2.0 times the ratio of
  // the best so far; other candidates are just undone.
  if (move_gain + worst_reply + 2.0 * material_ratio > best_score) {
    forward_dir = static_cast<int16_t>(-forward_dir);
    const double e = piece_square_value(to_col, to_row);
    // e was scored with the piece on its target; the move is undone before o scores it at home, so
    // e - o is the positional change.
    board_cell(from_col, from_row) = board_cell(to_col, to_row);
    pop_values(1, board_cell(to_col, to_row));
    const double o = piece_square_value(from_col, from_row);
    const float total = move_gain + worst_reply + (e - o);
    const bool accepted = total >= best_score;
    if (accepted) {
      best_score = total;
      const int r1 = search_random() % 10;
      const int r2 = search_random() % 10 + 1;
      // Adds at most 9 * 10 / 200 = 0.45 times the ratio, so later candidates have to reach a
      // slightly raised bar.
      best_score = best_score + r1 * material_ratio * r2 / 200.0;
      best_from_col = from_col;
      best_from_row = from_row;
      best_to_col = to_col;
      best_to_row = to_row;
    }
    note_total(total, accepted);
  } else {
    board_cell(from_col, from_row) = board_cell(to_col, to_row);
    pop_values(1, board_cell(to_col, to_row));
  }

  pop_values(1, gen_mode);
  pop_values(5, enemy_king_row, enemy_king_col, own_king_row, own_king_col, forward_dir);
}

void examine_reply() {
  reply_loss = piece_value[cell(to_col, to_row)];
  const PieceCode lost = cell(to_col, to_row);
  if (lost == KING || lost == HAN + KING) {
    worst_reply = reply_loss;
    return;
  }
  const float weighted_capturer = piece_value[cell(from_col, from_row)] * material_ratio;
  const float magnitude = reply_loss < 0 ? -reply_loss : reply_loss;
  // A piece worth more than its weighted capturer counts as lost even if the capturer can be
  // retaken. With ratio 1, losing 7 to a 3 counts in full, while losing 3 to a 7 counts only if
  // search_side cannot retake.
  if (magnitude > weighted_capturer) {
    if (reply_loss < worst_reply) worst_reply = reply_loss;
    return;
  }
  push_values(6, gen_mode, cell(to_col, to_row), from_col, from_row, to_col, to_row);
  make_trial_move();
  from_col = to_col;
  from_row = to_row;
  // search_side's soldiers attack in the opposite direction to the replying side's.
  forward_dir = static_cast<int16_t>(-forward_dir);
  if (square_attacked(search_side)) reply_loss = 0;
  forward_dir = static_cast<int16_t>(-forward_dir);
  if (reply_loss < worst_reply) worst_reply = reply_loss;
  pop_values(4, to_row, to_col, from_row, from_col);
  board_cell(from_col, from_row) = board_cell(to_col, to_row);
  pop_values(2, board_cell(to_col, to_row), gen_mode);
}

void choose_computer_move(int16_t side, ComputerChoice& choice) {
  choice = ComputerChoice{};
  choice_in_progress = &choice;
  search_side = side;

  best_from_col = best_from_row = best_to_col = best_to_row = 0;
  clear_values();
  push_values(2, to_col, to_row);

  // Has to come before the flip, as it sums the table with its original signs.
  compute_material_ratio(side);
  if (side == HAN) flip_piece_values();
  locate_kings(side);
  gen_mode = GEN_SEARCH;
  // Half the own king's value is negative here, so a move that loses some material can still be
  // accepted.
  best_score = piece_value[side + 7] * material_ratio / 2.0;
  compute_repeat_flag();
  choice.material_ratio = material_ratio;
  choice.repeat_flag = repeat_flag;

  gen_side_moves(side);

  from_col = best_from_col;
  from_row = best_from_row;
  to_col = best_to_col;
  to_row = best_to_row;
  int16_t prev_row = 0, prev_col = 0;
  pop_values(2, prev_row, prev_col);

  // The second negation restores the table for the next turn.
  if (side == HAN) flip_piece_values();
  clear_values();
  choice_in_progress = nullptr;

  choice.from_col = from_col;
  choice.from_row = from_row;
  choice.to_col = to_col;
  choice.to_row = to_row;
  choice.prev_col = prev_col;
  choice.prev_row = prev_row;
  choice.best_score = best_score;
}
