// The computer's choice of move: a two-ply search over every candidate of
// the side to move and every capture reply of the opponent, weighted by the
// material ratio, with positional scores and a small random margin, all
// through the value stack and the shared move state.
#pragma once
#include <cstdint>

// Search variables of one computer turn.
extern float best_score;
extern int16_t best_from_col, best_from_row, best_to_col, best_to_row;
extern float move_gain;
extern float reply_loss;
extern float worst_reply;
extern int16_t repeat_flag;

// The search's random generator: integers 0..32767. Defaults to the C
// library's rand() (the game seeds it with srand at start-up); tests install
// their own.
extern int (*search_random)();

// Applies the from -> to move on live_board without drawing and returns
// piece_value of the captured code under the current signs.
int16_t make_trial_move();

// The GEN_SEARCH and GEN_REPLY actions of on_move_generated.
void examine_candidate();
void examine_reply();

// Sets repeat_flag from the game record around record_current.
void compute_repeat_flag();

// One candidate that passed the optimistic bound, with its total.
struct CandidateTotal {
  int16_t from_col, from_row, to_col, to_row;
  float total;
  int16_t accepted;  // 1 when it became the best move so far
};

// Every candidate is a generated target, so this holds any position.
constexpr int16_t MAX_CANDIDATE_TOTALS = 90 * 32;

struct ComputerChoice {
  int16_t from_col, from_row, to_col, to_row;  // (0,0) -> (0,0): pass
  int16_t prev_col, prev_row;                  // the to square before the turn
  float material_ratio;
  float best_score;  // with the last random margin
  int16_t repeat_flag;
  int16_t total_count;  // candidates that passed the bound
  CandidateTotal totals[MAX_CANDIDATE_TOTALS];
};

// The move choice of a computer turn for side (0 CHO, 8 HAN) on live_board,
// without drawing or committing: clears the value stack, saves the previous
// to square, computes the material ratio, flips piece_value for HAN, locates
// the kings, weighs every candidate and leaves the chosen move in the from
// and to squares (both (0,0) for a pass). piece_value reads as tabled again
// when it returns; the value stack is empty. `choice` receives the details.
void choose_computer_move(int16_t side, ComputerChoice& choice);

// Negates piece_value[1..15] (the HAN turn's sign flip).
void flip_piece_values();
