#include "answer.h"

#include <cctype>
#include <memory>

#include "core/board.h"
#include "engine/check.h"
#include "engine/fen.h"

namespace {
bool is_pass(const Move& m) { return m.from_col == m.to_col && m.from_row == m.to_row; }
bool same(const Move& a, const Move& b) {
  return a.from_col == b.from_col && a.from_row == b.from_row && a.to_col == b.to_col && a.to_row == b.to_row;
}

}  // namespace

bool read_rules(const std::string& name, Rules& rules) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "janggi") rules = Rules::JANGGI;
  else if (lower == "janggicasual") rules = Rules::JANGGICASUAL;
  else return false;
  return true;
}

bool kings_face() {
  int16_t cc = 0, cr = 0, hc = 0, hr = 0;
  if (!find_king(CHO, cc, cr) || !find_king(HAN, hc, hr)) return false;
  if (cc != hc && cr != hr) return false;
  const int16_t dc = static_cast<int16_t>(hc > cc ? 1 : hc < cc ? -1 : 0);
  const int16_t dr = static_cast<int16_t>(hr > cr ? 1 : hr < cr ? -1 : 0);
  for (int16_t c = static_cast<int16_t>(cc + dc), r = static_cast<int16_t>(cr + dr); c != hc || r != hr;
       c = static_cast<int16_t>(c + dc), r = static_cast<int16_t>(r + dr))
    if (cell(c, r) != 0) return false;
  return true;
}

int16_t legal_answers(int16_t side, Rules rules, const PassHistory& history, Move* moves) {
  const bool facing = rules == Rules::JANGGI && kings_face();
  if (history.last_was_pass && (history.before_was_pass || facing)) return 0;  // the game is over
  const int16_t count = list_moves(side, moves, true);
  if (!facing) return count;
  // Facing kings: only moves that break the line, and the pass.
  int16_t kept = 0;
  bool has_pass = false;
  for (int16_t i = 0; i < count; ++i) {
    const Move m = moves[i];
    if (is_pass(m)) {
      has_pass = true;
      moves[kept++] = m;
      continue;
    }
    const PieceCode captured = do_move(m);
    const bool still = kings_face();
    undo_move(m, captured);
    if (!still) moves[kept++] = m;
  }
  int16_t col = 0, row = 0;
  if (!has_pass && kept < MAX_LISTED_MOVES && find_king(side, col, row)) moves[kept++] = Move{col, row, col, row};
  return kept;
}

Answer computer_answer(int16_t side, Rules rules, const PassHistory& history, ComputerChoice& choice) {
  // The game's computer turn finds the kings where the other side's commit
  // left them: the same preparation as `moves` and the check test use.
  prepare_turn(side);
  choose_computer_move(side, choice);

  Answer answer;
  Move picked{choice.from_col, choice.from_row, choice.to_col, choice.to_row};
  answer.computer_pass = is_pass(picked);
  if (answer.computer_pass) {
    prepare_side(side);
    picked = Move{own_king_col, own_king_row, own_king_col, own_king_row};
    answer.computer = own_king_row >= 0 ? move_name(picked) : "-";
  } else {
    answer.computer = move_name(picked);
  }
  const int16_t shown = choice.total_count < MAX_CANDIDATE_TOTALS ? choice.total_count : MAX_CANDIDATE_TOTALS;

  std::unique_ptr<Move[]> legal(new Move[MAX_LISTED_MOVES]);
  const int16_t count = legal_answers(side, rules, history, legal.get());
  if (count == 0) {
    answer.none = true;
    answer.computer_legal = false;
    return answer;
  }
  for (int16_t i = 0; i < count; ++i) {
    const Move& m = legal[i];
    if (answer.computer_pass ? is_pass(m) : same(m, picked)) {
      answer.move = m;
      // The score of a move is its total when it became the best.
      for (int16_t k = static_cast<int16_t>(shown - 1); k >= 0 && !answer.computer_pass; --k)
        if (choice.totals[k].accepted) {
          answer.has_total = true;
          answer.total = choice.totals[k].total;
          break;
        }
      return answer;
    }
  }
  // The choice is not legal here (a pass in check, a move that leaves the
  // king attacked, one that keeps the kings facing): the legal candidate
  // with the highest total, else the first legal move.
  answer.computer_legal = false;
  answer.move = legal[0];
  for (int16_t k = 0; k < shown; ++k) {
    const CandidateTotal& t = choice.totals[k];
    if (answer.has_total && t.total <= answer.total) continue;
    const Move candidate{t.from_col, t.from_row, t.to_col, t.to_row};
    for (int16_t i = 0; i < count; ++i)
      if (same(legal[i], candidate)) {
        answer.move = candidate;
        answer.has_total = true;
        answer.total = t.total;
        break;
      }
  }
  return answer;
}

std::string answer_name(const Answer& answer) { return answer.none ? "(none)" : move_name(answer.move); }

