/*
 * Turns an argument list into one engine command, run in-process against the streams the caller
 * passes in. The first argument picks the command; its options are checked, and the remaining
 * words are read as a position. That position goes into live_board, which the engine functions
 * then work on, so loading must come before any of them is called. Bad arguments and unreadable
 * positions write to the error stream and give 1.
 */
#include "commands.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <memory>
#include <ostream>

#include "answer.h"
#include "core/board.h"
#include "core/record.h"
#include "engine/check.h"
#include "engine/evaluate.h"
#include "engine/fen.h"
#include "engine/perft.h"
#include "engine/search.h"
#include "uci.h"

#ifndef MARU_VERSION
// Must be a string literal, since the version line joins it to its neighbours by literal
// concatenation.
#define MARU_VERSION "unknown"
#endif

namespace {
// Text beyond 255 characters is cut off, so this suits only short pieces; longer text is streamed
// directly.
std::string format(const char* pattern, ...) {
  char buffer[256];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  return buffer;
}

std::string usage_text() {
  return std::string(
             "usage: md-engine moves FEN\n"
             "       md-engine perft [--pseudo] DEPTH FEN\n"
             "       md-engine divide DEPTH FEN\n"
             "       md-engine attacked SQUARE SIDE FEN\n"
             "       md-engine eval FEN\n"
             "       md-engine choose [--variant janggicasual|janggi] SEED FEN\n"
             "       md-engine uci\n"
             "       md-engine --help | --version\n") +
         format(
             "FEN is the rest of the arguments, or startpos; SIDE is w (CHO) or b (HAN);\n"
             "DEPTH is 0 to %d (1 to %d for divide).\n",
             MAX_PERFT_DEPTH, MAX_PERFT_DEPTH);
}

// A FEN contains spaces, so an unquoted one arrives as several arguments; putting them back
// together lets quoted and unquoted FENs read alike. With first past the end the result is empty.
std::string join(const std::vector<std::string>& args, std::size_t first) {
  std::string text;
  for (std::size_t i = first; i < args.size(); ++i) {
    if (!text.empty()) text += ' ';
    text += args[i];
  }
  return text;
}

// The whole text must be a number: for "12x" the parse stops at x and the result is false. value
// is written even on failure, so use it only after true.
bool read_number(const std::string& text, long low, long high, long& value) {
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && value >= low && value <= high;
}

class Commands {
 public:
  Commands(std::istream& in, std::ostream& out, std::ostream& err) : in_(in), out_(out), err_(err) {}

  int run(const std::vector<std::string>& args) {
    if (args.empty()) return usage();
    // Each command starts from a clean state: an empty record, the tabled
    // piece values, no kings located.
    reset_board_state();
    // Setup is skipped once record_first is set, so repeated calls in one process only clear the
    // record.
    if (record_first == nullptr) record_init();
    record_clear();
    const std::string& command = args[0];
    int16_t side = CHO;

    if (command == "--help" && args.size() == 1) {
      out_ << usage_text();
      return 0;
    }
    if (command == "--version" && args.size() == 1) {
      out_ << "md-engine (Maru-do) " MARU_VERSION "\n";
      return 0;
    }
    if (command == "moves" || command == "eval") {
      if (!load_position(args, 1, side)) return 1;
      return command == "moves" ? moves(side) : eval();
    }
    if (command == "perft" || command == "divide") {
      std::size_t at = 1;
      bool pseudo = false;
      // Only perft takes --pseudo; after divide the word is read as the depth and ends in the
      // usage.
      if (command == "perft" && at < args.size() && args[at] == "--pseudo") {
        pseudo = true;
        ++at;
      }
      long depth = 0;
      // divide plays one move itself before counting with depth - 1, so depth 0 would pass -1 on.
      if (at >= args.size() || !read_number(args[at], command == "divide" ? 1 : 0, MAX_PERFT_DEPTH, depth))
        return usage();
      if (!load_position(args, at + 1, side)) return 1;
      return perft(side, static_cast<int16_t>(depth), pseudo, command == "divide");
    }
    if (command == "attacked") {
      int16_t col = 0, row = 0;
      // The size test comes first, so that args[1] and args[2] exist when they are read.
      if (args.size() < 3 || !read_square(args[1], col, row) || (args[2] != "w" && args[2] != "b")) return usage();
      if (!load_position(args, 3, side)) return 1;
      // The attacker comes from SIDE; the side to move in the FEN plays no part.
      return attacked(col, row, args[2] == "w" ? CHO : HAN);
    }
    if (command == "uci") {
      if (args.size() != 1) return usage();
      return run_uci(in_, out_);
    }
    if (command == "choose") {
      std::size_t at = 1;
      Rules rules = Rules::JANGGICASUAL;
      // A --variant with nothing after it is left in place, fails as a seed and gives the usage.
      if (at + 1 < args.size() && args[at] == "--variant") {
        if (!read_rules(args[at + 1], rules)) return usage();
        at += 2;
      }
      long seed = 0;
      if (at >= args.size() || !read_number(args[at], 0, 4294967295L, seed)) return usage();
      if (!load_position(args, at + 1, side)) return 1;
      return choose(static_cast<unsigned>(seed), side, rules);
    }
    return usage();
  }

 private:
  int usage() {
    err_ << usage_text();
    return 1;
  }

  // Decodes into a local board first, so a failed read leaves live_board alone.
  bool load_position(const std::vector<std::string>& args, std::size_t first, int16_t& side) {
    Board board{};
    if (first >= args.size() || !read_fen(join(args, first), board, side)) {
      err_ << "md-engine: not a position: " << join(args, first) << "\n";
      return false;
    }
    copy_board(live_board, board);
    return true;
  }

  int moves(int16_t side) {
    std::unique_ptr<Move[]> moves(new Move[MAX_LISTED_MOVES]);
    const int16_t count = list_targets(side, moves.get());
    for (int16_t i = 0; i < count; ++i) out_ << move_name(moves[i]) << "\n";
    return 0;
  }

  int perft(int16_t side, int16_t depth, bool pseudo, bool divide) {
    if (divide) {
      std::unique_ptr<Move[]> moves(new Move[MAX_LISTED_MOVES]);
      const int16_t count = list_moves(side, moves.get(), true);
      int64_t total = 0;
      for (int16_t i = 0; i < count; ++i) {
        const PieceCode captured = do_move(moves[i]);
        // 8 - side is the opponent, who moves next. The move must be taken back before the next
        // one is played, because the whole list was made for the starting position.
        const int64_t nodes = perft_legal(static_cast<int16_t>(8 - side), static_cast<int16_t>(depth - 1));
        undo_move(moves[i], captured);
        total += nodes;
        out_ << move_name(moves[i]) << format(": %" PRId64 "\n", nodes);
      }
      // Same wording as perft's result, so the two totals can be compared directly.
      out_ << format("Nodes searched: %" PRId64 "\n", total);
      return 0;
    }
    const int64_t nodes = pseudo ? perft_pseudo(side, depth) : perft_legal(side, depth);
    out_ << format("Nodes searched: %" PRId64 "\n", nodes);
    return 0;
  }

  int attacked(int16_t col, int16_t row, int16_t attacker) {
    prepare_side(attacker);
    // square_attacked takes its square from these globals rather than from parameters.
    from_col = col;
    from_row = row;
    out_ << square_attacked(attacker) << "\n";
    return 0;
  }

  int eval() {
    for (int16_t col = 0; col < 9; ++col) {
      for (int16_t row = 0; row < 10; ++row) {
        const PieceCode code = cell(col, row);
        if (code == 0) continue;
        const int16_t side = side_of(code);
        // Repeated for every piece, as the side can change from one square to the next. The king
        // copy below has to follow prepare_side, which locates the enemy king.
        compute_material_ratio(side);
        prepare_side(side);
        own_king_col = enemy_king_col;  // the king this piece plays against
        own_king_row = enemy_king_row;
        const double score = piece_square_value(col, row);
        // The remainder picks the kind for either side: 7 gives K, printed as k for HAN.
        const char letter = " PABNCRK"[code % 8];
        out_ << square_name(col, row)
             << format(" %c %.4f\n", side == HAN ? static_cast<char>(letter - 'A' + 'a') : letter, score);
      }
    }
    return 0;
  }

  int choose(unsigned seed, int16_t side, Rules rules) {
    // Seeding comes before the search, so that its random draws start from the given seed.
    std::srand(seed);
    std::unique_ptr<ComputerChoice> choice(new ComputerChoice);
    const Answer answer = computer_answer(side, rules, PassHistory{}, *choice);
    out_ << format("material_ratio %.0f\n", static_cast<double>(choice->material_ratio));
    // total_count may exceed what totals holds, so the listing stops at the array's size.
    const int16_t shown = choice->total_count < MAX_CANDIDATE_TOTALS ? choice->total_count : MAX_CANDIDATE_TOTALS;
    for (int16_t i = 0; i < shown; ++i) {
      const CandidateTotal& t = choice->totals[i];
      out_ << move_name(Move{t.from_col, t.from_row, t.to_col, t.to_row})
           << format(" %.4f%s\n", static_cast<double>(t.total), t.accepted ? " accepted" : "");
    }
    // The computer's own choice, where it is not the answer.
    if (!answer.computer_legal) out_ << "computer " << answer.computer << (answer.computer_pass ? " pass" : "") << " illegal\n";
    // A pass is a move whose start and end squares are equal; none is tested first, so that having
    // no move is not shown as a pass.
    const bool pass = !answer.none && answer.move.from_col == answer.move.to_col && answer.move.from_row == answer.move.to_row;
    out_ << "bestmove " << answer_name(answer) << (pass ? " pass" : "") << "\n";
    return 0;
  }

  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
};
}  // namespace

int run_command(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  return Commands(in, out, err).run(args);
}
