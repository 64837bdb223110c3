// The one answer md-engine gives for a position, shared by `choose` and the
// UCI `go`: the game's computer's choice, with the side's turn prepared as
// the game's turn prepares it, when that choice is a legal move under the
// rules asked for; the legal candidate the search rated highest when it is
// not; none when the side has no legal move.
#pragma once
#include <cstdint>
#include <string>

#include "engine/fen.h"
#include "engine/perft.h"
#include "engine/search.h"

// janggicasual is the game's own rule set. janggi adds the facing-kings
// rule (bikjang) as Fairy-Stockfish plays it: while the kings face each
// other on an open line, a move must break the line or be the pass (a pass
// then is legal even in check), and a pass there ends the game.
enum class Rules { JANGGICASUAL, JANGGI };

// Reads a variant name in any case; false for anything else.
bool read_rules(const std::string& name, Rules& rules);

// What the moves before the position tell: two passes in a row end the game
// under both rule sets.
struct PassHistory {
  bool last_was_pass = false;    // the move that reached the position
  bool before_was_pass = false;  // the move before it
};

// 1 when the two kings stand on one file or rank of live_board with nothing
// between them.
bool kings_face();

// The legal moves of side on live_board under rules, in list_moves' order
// (the pass last); none when the game is over. Returns the count.
int16_t legal_answers(int16_t side, Rules rules, const PassHistory& history, Move* moves);

struct Answer {
  bool none = false;       // no legal move: "(none)"
  Move move{};             // the answer; a pass is the king square twice
  bool computer_legal = true;  // false: the computer's own choice was not legal here
  std::string computer;    // that choice, as move_name writes it ("-" for a pass without a king)
  bool computer_pass = false;
  bool has_total = false;  // the answer is a candidate the search weighed
  float total = 0;
};

// The computer's answer for side on live_board: seeds nothing (the caller
// does), fills choice with the search's details and leaves live_board as it
// found it.
Answer computer_answer(int16_t side, Rules rules, const PassHistory& history, ComputerChoice& choice);

// "b1c3", "e2e2" for a pass, "(none)".
std::string answer_name(const Answer& answer);
