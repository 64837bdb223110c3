// One answer for one position: on thousands of random positions, kings
// anywhere on the board, `md-engine uci`'s go, `md-engine choose` and
// `md-engine moves` agree. go answers what choose answers, under either
// variant; the answer is a target that moves lists (or the pass, or
// (none) only where the side has no legal move); and the same session takes
// the answer as the next move of the game.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "answer.h"
#include "commands.h"
#include "core/board.h"
#include "core/record.h"
#include "engine/fen.h"
#include "engine/perft.h"

namespace {
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string command(std::vector<std::string> args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  EXPECT_EQ(run_command(args, in, out, err), 0) << args[0] << ": " << err.str();
  return out.str();
}

// The last bestmove of the output, without choose's " pass".
std::string best_of(const std::string& output) {
  std::string best;
  for (const std::string& line : lines_of(output))
    if (line.rfind("bestmove ", 0) == 0) best = split_words(line)[1];
  return best;
}

// A position with at most the pieces a side starts with, each king in its
// palace, in the other palace, anywhere, or (rarely) missing.
Board random_position(std::mt19937& rng) {
  Board b{};
  auto empty_square = [&](int16_t& col, int16_t& row) {
    do {
      col = static_cast<int16_t>(rng() % 9);
      row = static_cast<int16_t>(rng() % 10);
    } while (b.cells[cell_index(col, row)] != 0);
  };
  static constexpr int START_COUNT[8] = {0, 5, 2, 2, 2, 2, 2, 0};
  for (int16_t side : {CHO, HAN}) {
    const unsigned where = rng() % 20;
    if (where != 0) {
      int16_t col = static_cast<int16_t>(3 + rng() % 3), row = static_cast<int16_t>(rng() % 3);
      const bool own = where < 10;
      if ((side == HAN) == own) row = static_cast<int16_t>(9 - row);
      if (where >= 15) empty_square(col, row);
      b.cells[cell_index(col, row)] = static_cast<PieceCode>(side + KING);
    }
    const unsigned density = 1 + rng() % 4;  // a quarter to all of the pieces
    for (int type = 1; type < 7; ++type)
      for (int k = 0; k < START_COUNT[type]; ++k) {
        if (rng() % 4 >= density) continue;
        int16_t col = 0, row = 0;
        empty_square(col, row);
        b.cells[cell_index(col, row)] = static_cast<PieceCode>(side + type);
      }
  }
  return b;
}

bool on_palace_point(const Board& b, PieceCode king) {
  for (int16_t col = 3; col <= 5; ++col)
    for (int16_t row : {0, 1, 2, 7, 8, 9})
      if (b.cells[cell_index(col, row)] == king) return true;
  return false;
}

TEST(UciAgreementTest, GoChooseAndMovesGiveOneAnswer) {
  std::mt19937 rng(22);
  int compared = 0, king_off_palace = 0, none = 0, replaced = 0;
  for (int i = 0; i < 3000; ++i) {
    const Board board = random_position(rng);
    const int16_t side = rng() % 2 ? CHO : HAN;
    const std::string fen = write_fen(board, side);
    Board read{};
    int16_t read_side = CHO;
    if (!read_fen(fen, read, read_side)) continue;  // a position the reader refuses
    ++compared;
    king_off_palace += !on_palace_point(board, PieceCode(KING)) || !on_palace_point(board, PieceCode(HAN + KING));
    SCOPED_TRACE(fen);
    const std::string seed = std::to_string(i);

    std::set<std::string> targets;
    for (const std::string& line : lines_of(command({"moves", fen}))) targets.insert(line);
    reset_board_state();
    copy_board(live_board, board);
    Move legal[MAX_LISTED_MOVES];
    const int16_t legal_count = list_moves(side, legal, true);

    for (const char* variant : {"janggicasual", "janggi"}) {
      SCOPED_TRACE(variant);
      std::vector<std::string> choose_args{"choose", "--variant", variant, seed};
      for (const std::string& w : split_words(fen)) choose_args.push_back(w);
      const std::string chosen_output = command(choose_args);
      const std::string chosen = best_of(chosen_output);
      replaced += chosen_output.find("\ncomputer ") != std::string::npos;

      const std::string session = command(
          {"uci"}, std::string("setoption name UCI_Variant value ") + variant + "\nsetoption name Seed value " +
                       seed + "\nposition fen " + fen + "\ngo\n" +
                       (chosen == "(none)" ? "" : "position fen " + fen + " moves " + chosen + "\n") + "isready\n");
      ASSERT_EQ(best_of(session), chosen) << session << chosen_output;
      for (const std::string& line : lines_of(session))
        ASSERT_EQ(line.rfind("info string illegal", 0), std::string::npos) << line;

      if (chosen == "(none)") {
        // No move at all under the game's rules (under janggi's, the pass
        // would be there while the kings face each other).
        ASSERT_EQ(legal_count, 0);
        ++none;
        continue;
      }
      Move m{};
      ASSERT_TRUE(read_move(chosen, m));
      const bool pass = m.from_col == m.to_col && m.from_row == m.to_row;
      if (!pass) {
        ASSERT_TRUE(targets.count(chosen)) << chosen << " is not among the targets moves lists";
      }
      // Legal under the variant's rules.
      reset_board_state();
      copy_board(live_board, board);
      Rules rules{};
      ASSERT_TRUE(read_rules(variant, rules));
      Move answers[MAX_LISTED_MOVES];
      const int16_t answer_count = legal_answers(side, rules, PassHistory{}, answers);
      bool listed = false;
      for (int16_t k = 0; k < answer_count; ++k) listed = listed || move_name(answers[k]) == chosen;
      ASSERT_TRUE(listed) << chosen << " is not a legal move";
    }
  }
  EXPECT_GT(compared, 2000);
  EXPECT_GT(king_off_palace, 300);
  EXPECT_GT(none, 0);
  EXPECT_GT(replaced, 0);
}
}  // namespace
