#include "uci.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/record.h"
#include "engine/fen.h"
#include "engine/perft.h"
#include "engine/play.h"
#include "engine/search.h"
#include "answer.h"

namespace {
// The start position janggi GUIs and other engines mean by `startpos`.
constexpr const char* UCI_STARTPOS = "rnba1abnr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ABNR w - - 0 1";

// The record numbers its nodes in 16 bits: the first node is 1, and the
// node after the last move must still get a number.
constexpr std::size_t MAX_RECORD_MOVES = INT16_MAX - 1;

constexpr long MAX_SEED = 2147483647L;

// One move as the game record keeps it: packed squares ((0,0) twice for a
// pass) and check mark * 16 + captured piece.
struct RecordedMove {
  int16_t from, to, flags;
};

struct Position {
  Board board{};
  int16_t side = CHO;
  std::vector<RecordedMove> record;
  PassHistory passes;
};

using Words = std::vector<std::string>;


std::string join(const Words& words, std::size_t first, std::size_t end) {
  std::string text;
  for (std::size_t i = first; i < end && i < words.size(); ++i) {
    if (!text.empty()) text += ' ';
    text += words[i];
  }
  return text;
}

// Long input is quoted back only in part.
std::string shown(const std::string& text) { return text.size() <= 60 ? text : text.substr(0, 60) + "..."; }

// Plays a legal move of side on live_board as the game commits one: the
// check mark says whether side now attacks the other king; a pass is kept as
// (0,0) to (0,0) with nothing captured.
RecordedMove play_move(const Move& m, int16_t side) {
  const PlyOutcome played = play_ply(side, m, KinglessWay::AS_TURN);
  if (m.from_col == m.to_col && m.from_row == m.to_row)
    return RecordedMove{0, 0, static_cast<int16_t>(played.check * 16)};
  return RecordedMove{pack_square(m.from_col, m.from_row), pack_square(m.to_col, m.to_row),
                      static_cast<int16_t>(played.check * 16 + played.captured)};
}

class Session {
 public:
  explicit Session(std::ostream& out) : out_(out), choice_(new ComputerChoice), moves_(new Move[MAX_LISTED_MOVES]) {
    Board board{};
    int16_t side = CHO;
    read_fen(UCI_STARTPOS, board, side);
    start_.board = board;
    start_.side = side;
    position_ = start_;
    if (record_first == nullptr) record_init();
    load_record();
  }

  // False for quit.
  bool handle(const std::string& line) {
    const Words words = split_words(line);
    if (words.empty()) return true;
    const std::string& command = words[0];
    if (command == "quit") return false;
    if (command == "uci") {
      say("id name Maru-do md-engine");
      say("id author the Maru-do developers");
      say("option name UCI_Variant type combo default janggicasual var janggi var janggicasual");
      say("option name Seed type spin default -1 min -1 max " + std::to_string(MAX_SEED));
      say("uciok");
    } else if (command == "isready") {
      say("readyok");
    } else if (command == "ucinewgame") {
      release_answer();
      position_ = start_;
      load_record();
    } else if (command == "setoption") {
      set_option(words);
    } else if (command == "position") {
      release_answer();
      set_position(words);
    } else if (command == "go") {
      release_answer();
      go(words);
    } else if (command == "stop" || command == "ponderhit") {
      release_answer();
    } else if (command == "debug" || command == "register") {
      // Nothing to switch: the answers are the same either way.
    } else {
      say("info string unknown command: " + shown(command));
    }
    return true;
  }

 private:
  void say(const std::string& text) { out_ << text << '\n' << std::flush; }

  // A held answer (go infinite or go ponder) goes out on stop, ponderhit or
  // the next position or go.
  void release_answer() {
    if (held_answer_.empty()) return;
    say(held_answer_);
    held_answer_.clear();
  }

  void load_record() {
    record_clear();
    for (const RecordedMove& m : position_.record) record_append(m.from, m.to, m.flags);
  }

  void set_option(const Words& words) {
    std::size_t name_at = 0, value_at = words.size();
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (name_at == 0 && lower_case(words[i]) == "name") name_at = i + 1;
      else if (name_at != 0 && lower_case(words[i]) == "value") {
        value_at = i;
        break;
      }
    }
    const std::string name = lower_case(join(words, name_at, value_at));
    const std::string value = join(words, value_at + 1, words.size());
    if (name_at == 0 || name.empty()) {
      say("info string setoption needs a name");
    } else if (name == "uci_variant") {
      if (!read_rules(value, rules_)) say("info string unsupported variant: " + shown(value));
    } else if (name == "seed") {
      char* end = nullptr;
      const long seed = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || seed < -1 || seed > MAX_SEED)
        say("info string Seed takes -1 to " + std::to_string(MAX_SEED) + ", not " + shown(value));
      else
        seed_ = seed;
    } else {
      say("info string unknown option: " + shown(name));
    }
  }

  void set_position(const Words& words) {
    std::size_t moves_at = words.size();
    for (std::size_t i = 1; i < words.size(); ++i)
      if (words[i] == "moves") {
        moves_at = i;
        break;
      }
    Position next;
    if (words.size() > 1 && words[1] == "startpos" && moves_at == 2) {
      next = start_;
    } else if (words.size() > 2 && words[1] == "fen") {
      const std::string fen = join(words, 2, moves_at);
      if (fen == "startpos" || !read_fen(fen, next.board, next.side)) {
        say("info string not a position: " + shown(fen));
        return;
      }
    } else {
      say("info string position takes startpos or fen FEN, then moves");
      return;
    }
    if (moves_at + 1 < words.size() && words.size() - moves_at - 1 > MAX_RECORD_MOVES) {
      say("info string more than " + std::to_string(MAX_RECORD_MOVES) + " moves");
      return;
    }

    reset_board_state();
    copy_board(live_board, next.board);
    for (std::size_t i = moves_at + 1; i < words.size(); ++i) {
      Move m{};
      if (!read_move(words[i], m) || !is_legal(m, next.side, next.passes)) {
        say("info string illegal move " + shown(words[i]) + " after " + std::to_string(i - moves_at - 1) +
            " moves; the position stays as it was");
        return;
      }
      next.record.push_back(play_move(m, next.side));
      next.passes.before_was_pass = next.passes.last_was_pass;
      next.passes.last_was_pass = m.from_col == m.to_col && m.from_row == m.to_row;
      next.side = static_cast<int16_t>(HAN - next.side);
    }
    copy_board(next.board, live_board);
    position_ = std::move(next);
    load_record();
  }

  // A legal move of the game, or of the rules in force (under janggi, the
  // pass while the kings face each other, in check too). Moves after the
  // end of the game are taken as the game takes them.
  bool is_legal(const Move& m, int16_t side, const PassHistory& passes) {
    if (move_listed(m, moves_.get(), list_moves(side, moves_.get(), true))) return true;
    PassHistory going_on = passes;
    going_on.last_was_pass = false;
    return move_listed(m, moves_.get(), legal_answers(side, rules_, going_on, moves_.get()));
  }

  void go(const Words& words) {
    bool hold = false;
    for (std::size_t i = 1; i < words.size(); ++i)
      if (words[i] == "infinite" || words[i] == "ponder") hold = true;

    // The same start as `md-engine choose`: a clean move state, the position
    // on live_board, the seed; the record holds the moves played to it.
    reset_board_state();
    copy_board(live_board, position_.board);
    const int16_t side = position_.side;
    if (seed_ >= 0) std::srand(static_cast<unsigned>(seed_));
    const auto started = std::chrono::steady_clock::now();
    const Answer answer = computer_answer(side, rules_, position_.passes, *choice_);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);

    const std::string best = answer_name(answer);
    std::string info;
    if (answer.none) {
      // As Fairy-Stockfish answers where the side to move has no move.
      info = side_in_check(side) ? "info depth 0 score mate 0" : "info depth 0 score cp 0";
    } else {
      if (!answer.computer_legal)
        say("info string the computer's choice " + answer.computer + (answer.computer_pass ? " (pass)" : "") +
            " is not legal here");
      info = "info depth 2 seldepth 2 multipv 1";
      // Hundredths of a soldier (2 points), taken out of the material
      // weighting; a pass has no score.
      if (answer.has_total)
        info += " score cp " + std::to_string(std::lround(answer.total / choice_->material_ratio * 50.0));
      info += " time " + std::to_string(took.count()) + " pv " + best;
    }
    say(info);
    if (hold)
      held_answer_ = "bestmove " + best;
    else
      say("bestmove " + best);
  }

  std::ostream& out_;
  std::unique_ptr<ComputerChoice> choice_;
  std::unique_ptr<Move[]> moves_;
  Position start_;
  Position position_;
  long seed_ = -1;  // -1: the generator runs on from its start-up seed
  Rules rules_ = Rules::JANGGICASUAL;
  std::string held_answer_;
};
}  // namespace

int run_uci(std::istream& in, std::ostream& out) {
  // As the game does at start-up; Seed replaces it before every search.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  Session session(out);
  std::string line;
  while (std::getline(in, line))
    if (!session.handle(line)) break;
  return 0;
}
