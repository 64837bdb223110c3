// The moves md-engine answers from under each variant, against the lists
// Fairy-Stockfish 11.1 gives (`go perft 1`) for the same positions: the
// facing kings of janggi (only a move that breaks the line, or the pass,
// which is legal then even in check and ends the game), and the end after
// two passes in a row under both rule sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "answer.h"
#include "core/board.h"
#include "engine/fen.h"

namespace {
struct Case {
  const char* fen;
  std::vector<std::string> moves;  // played before
  const char* variant;
  std::string legal;  // Fairy-Stockfish's list, sorted
};

std::string legal_after(const Case& c) {
  Board board{};
  int16_t side = CHO;
  EXPECT_TRUE(read_fen(c.fen, board, side));
  reset_board_state();
  copy_board(live_board, board);
  PassHistory history;
  for (const std::string& text : c.moves) {
    Move m{};
    EXPECT_TRUE(read_move(text, m));
    do_move(m);
    history.before_was_pass = history.last_was_pass;
    history.last_was_pass = m.from_col == m.to_col && m.from_row == m.to_row;
    side = static_cast<int16_t>(HAN - side);
  }
  Rules rules{};
  EXPECT_TRUE(read_rules(c.variant, rules));
  Move listed[MAX_LISTED_MOVES];
  const int16_t n = legal_answers(side, rules, history, listed);
  std::vector<std::string> names;
  for (int16_t i = 0; i < n; ++i) names.push_back(move_name(listed[i]));
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

TEST(UciRulesTest, LegalMovesAsFairyStockfishListsThem) {
  const char* facing = "4k4/9/9/9/9/9/9/9/9/4K4 w";
  const char* facing_in_check = "4k4/9/9/9/9/9/9/9/2n6/4K4 w";  // the horse on c2 gives check
  const char* chariot_between = "4k4/9/9/9/4R4/9/9/9/9/4K4 w";
  const char* apart = "3k5/9/9/9/9/9/9/9/9/4K4 w";
  const Case cases[] = {
      {facing, {}, "janggi", "e1d1 e1e1 e1f1"},
      {facing, {}, "janggicasual", "e1d1 e1e1 e1e2 e1f1"},
      {facing_in_check, {}, "janggi", "e1d1 e1e1 e1f1"},
      {facing_in_check, {}, "janggicasual", "e1d1 e1e2 e1f1"},
      // The chariot leaves the file: legal, and HAN then faces the line.
      {chariot_between, {"e6f6"}, "janggi", "e10d10 e10e10"},
      {chariot_between, {"e6f6"}, "janggicasual", "e10d10 e10e10 e10e9"},
      // Moving onto the line is legal.
      {apart, {}, "janggi", "e1d1 e1e1 e1e2 e1f1"},
      // A pass while the kings face each other ends the game under janggi.
      {facing, {"e1e1"}, "janggi", ""},
      {facing, {"e1e1"}, "janggicasual", "e10d10 e10e10 e10e9 e10f10"},
      // Two passes in a row end it under both; one pass does not.
      {"rnba1abnr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ABNR w", {"e2e2", "e9e9"}, "janggicasual", ""},
      {"rnba1abnr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ABNR w", {"b1c3", "e9e9", "e2e2"}, "janggi", ""},
      {apart, {"e1e1", "d10e10", "e1e1"}, "janggicasual", "e10d10 e10e10 e10e9 e10f10"},
  };
  for (const Case& c : cases) {
    std::string moves;
    for (const std::string& m : c.moves) moves += " " + m;
    EXPECT_EQ(legal_after(c), c.legal) << c.fen << " moves" << moves << " (" << c.variant << ")";
  }
}
}  // namespace
