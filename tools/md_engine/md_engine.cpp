// md-engine: the rules engine and the computer player on the command line,
// for engineers and tests. See the section "Engine tool" of README.md.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/record.h"
#include "engine/check.h"
#include "engine/evaluate.h"
#include "engine/fen.h"
#include "engine/perft.h"
#include "engine/search.h"
#include "uci.h"

namespace {
int usage() {
  std::fprintf(
      stderr,
      "usage: md-engine moves FEN\n"
      "       md-engine perft [--pseudo] DEPTH FEN\n"
      "       md-engine divide DEPTH FEN\n"
      "       md-engine attacked SQUARE SIDE FEN\n"
      "       md-engine eval FEN\n"
      "       md-engine choose SEED FEN\n"
      "       md-engine uci\n"
      "FEN is the rest of the arguments, or startpos; SIDE is w (CHO) or b (HAN);\n"
      "DEPTH is 0 to %d (1 to %d for divide).\n",
      MAX_PERFT_DEPTH, MAX_PERFT_DEPTH);
  return 1;
}

std::string join(const std::vector<std::string>& args, std::size_t first) {
  std::string text;
  for (std::size_t i = first; i < args.size(); ++i) {
    if (!text.empty()) text += ' ';
    text += args[i];
  }
  return text;
}

bool load_position(const std::vector<std::string>& args, std::size_t first, int16_t& side) {
  Board board{};
  if (first >= args.size() || !read_fen(join(args, first), board, side)) {
    std::fprintf(stderr, "md-engine: not a position: %s\n", join(args, first).c_str());
    return false;
  }
  copy_board(live_board, board);
  return true;
}

bool read_number(const std::string& text, long low, long high, long& value) {
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && value >= low && value <= high;
}

int command_moves(int16_t side) {
  Move moves[MAX_LISTED_MOVES];
  const int16_t count = list_targets(side, moves);
  for (int16_t i = 0; i < count; ++i) std::printf("%s\n", move_name(moves[i]).c_str());
  return 0;
}

int command_perft(int16_t side, int16_t depth, bool pseudo, bool divide) {
  if (divide) {
    Move moves[MAX_LISTED_MOVES];
    const int16_t count = list_moves(side, moves, true);
    int64_t total = 0;
    for (int16_t i = 0; i < count; ++i) {
      const PieceCode captured = do_move(moves[i]);
      const int64_t nodes = perft_legal(static_cast<int16_t>(8 - side), static_cast<int16_t>(depth - 1));
      undo_move(moves[i], captured);
      total += nodes;
      std::printf("%s: %" PRId64 "\n", move_name(moves[i]).c_str(), nodes);
    }
    std::printf("Nodes searched: %" PRId64 "\n", total);
    return 0;
  }
  const int64_t nodes = pseudo ? perft_pseudo(side, depth) : perft_legal(side, depth);
  std::printf("Nodes searched: %" PRId64 "\n", nodes);
  return 0;
}

int command_attacked(int16_t col, int16_t row, int16_t attacker) {
  prepare_side(attacker);
  from_col = col;
  from_row = row;
  std::printf("%d\n", square_attacked(attacker));
  return 0;
}

int command_eval() {
  for (int16_t col = 0; col < 9; ++col) {
    for (int16_t row = 0; row < 10; ++row) {
      const PieceCode code = cell(col, row);
      if (code == 0) continue;
      const int16_t side = side_of(code);
      compute_material_ratio(side);
      prepare_side(side);
      own_king_col = enemy_king_col;  // the king this piece plays against
      own_king_row = enemy_king_row;
      const double score = piece_square_value(col, row);
      const char letter = " PABNCRK"[code % 8];
      std::printf("%s %c %.4f\n", square_name(col, row).c_str(),
                  side == HAN ? static_cast<char>(letter - 'A' + 'a') : letter, score);
    }
  }
  return 0;
}

int command_choose(unsigned seed, int16_t side) {
  std::srand(seed);
  ComputerChoice* choice = new ComputerChoice;
  // The search locates the kings as the game's turn does, from where the
  // last commit left them: the same soldier direction as moves lists.
  prepare_turn(side);
  choose_computer_move(side, *choice);
  std::printf("material_ratio %.0f\n", static_cast<double>(choice->material_ratio));
  const int16_t shown = choice->total_count < MAX_CANDIDATE_TOTALS ? choice->total_count : MAX_CANDIDATE_TOTALS;
  for (int16_t i = 0; i < shown; ++i) {
    const CandidateTotal& t = choice->totals[i];
    std::printf("%s %.4f%s\n", move_name(Move{t.from_col, t.from_row, t.to_col, t.to_row}).c_str(),
                static_cast<double>(t.total), t.accepted ? " accepted" : "");
  }
  Move best{choice->from_col, choice->from_row, choice->to_col, choice->to_row};
  if (best.from_col == best.to_col && best.from_row == best.to_row) {
    // The computer's pass, written as its king square twice.
    prepare_side(side);
    best = Move{own_king_col, own_king_row, own_king_col, own_king_row};
    std::printf("bestmove %s pass\n", own_king_row >= 0 ? move_name(best).c_str() : "-");
  } else {
    std::printf("bestmove %s\n", move_name(best).c_str());
  }
  delete choice;
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  reset_board_state();
  record_init();
  const std::string& command = args[0];
  int16_t side = CHO;

  if (command == "moves" || command == "eval") {
    if (!load_position(args, 1, side)) return 1;
    return command == "moves" ? command_moves(side) : command_eval();
  }
  if (command == "perft" || command == "divide") {
    std::size_t at = 1;
    bool pseudo = false;
    if (command == "perft" && at < args.size() && args[at] == "--pseudo") {
      pseudo = true;
      ++at;
    }
    long depth = 0;
    if (at >= args.size() || !read_number(args[at], command == "divide" ? 1 : 0, MAX_PERFT_DEPTH, depth)) return usage();
    if (!load_position(args, at + 1, side)) return 1;
    return command_perft(side, static_cast<int16_t>(depth), pseudo, command == "divide");
  }
  if (command == "attacked") {
    int16_t col = 0, row = 0;
    if (args.size() < 3 || !read_square(args[1], col, row) || (args[2] != "w" && args[2] != "b")) return usage();
    if (!load_position(args, 3, side)) return 1;
    return command_attacked(col, row, args[2] == "w" ? CHO : HAN);
  }
  if (command == "uci") {
    if (args.size() != 1) return usage();
    return run_uci(std::cin, std::cout);
  }
  if (command == "choose") {
    long seed = 0;
    if (args.size() < 2 || !read_number(args[1], 0, 4294967295L, seed)) return usage();
    if (!load_position(args, 2, side)) return 1;
    return command_choose(static_cast<unsigned>(seed), side);
  }
  return usage();
}
