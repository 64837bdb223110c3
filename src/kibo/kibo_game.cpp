/*
 * Turns recorded plies into a checked KiboGame by playing each one on the shared live_board, and
 * packs such a game back into game-file bytes. A replay runs begin_moves, then add_checked_ply
 * once for each ply, then end_moves; play_words drives this for text records and
 * game_from_game_file for binary ones. first_side must be set before the first ply, because the
 * side to move is worked out from it and the number of moves stored so far. Generation and play go
 * through engine globals, so two replays cannot be interleaved.
 */
#include "kibo/kibo_game.h"

#include <cstddef>
#include <cstring>

#include "engine/check.h"
#include "engine/fen.h"
#include "engine/movegen.h"
#include "engine/perft.h"
#include "engine/play.h"
#include "core/record.h"
#include "records/game_file.h"

// The pointer leads into tags, so it holds only until that list changes; with duplicate names the
// first entry wins.
const std::string* KiboGame::tag(const std::string& name) const {
  for (const auto& [key, value] : tags)
    if (key == name) return &value;
  return nullptr;
}

void KiboGame::set_tag(const std::string& name, const std::string& value) {
  for (auto& [key, old] : tags)
    if (key == name) {
      // An existing tag keeps its place, so the order in which tags were read survives a change of
      // value.
      old = value;
      return;
    }
  tags.emplace_back(name, value);
}

// The static buffer is shared by all calls, so the moves are copied into a vector before another
// call overwrites it.
std::vector<KiboMove> side_moves(int16_t side) {
  static Move listed[MAX_LISTED_MOVES];
  prepare_side(side);
  const int16_t count = list_moves(side, listed, false);
  std::vector<KiboMove> out;
  out.reserve(static_cast<size_t>(count));
  for (int16_t i = 0; i < count; ++i)
    out.push_back(KiboMove{listed[i].from_col, listed[i].from_row, listed[i].to_col, listed[i].to_row, 0});
  return out;
}

namespace {
// The generator's hook is a plain function pointer without a context argument, so collect finds
// its output list here; it is set only while piece_moves runs.
std::vector<KiboMove>* collected = nullptr;
void collect(int16_t col, int16_t row) { collected->push_back(KiboMove{from_col, from_row, col, row, 0}); }
}  // namespace

// In GEN_SHOW_PATH mode the generator reports targets through show_path_square, which points at
// collect meanwhile. Hook and mode are put back afterwards, but from_col and from_row keep this
// square.
std::vector<KiboMove> piece_moves(int16_t side, int16_t col, int16_t row) {
  std::vector<KiboMove> out;
  void (*saved_hook)(int16_t, int16_t) = show_path_square;
  const int16_t saved_mode = gen_mode;
  // Only a soldier's targets depend on the side's direction of advance.
  if (type_of(cell(col, row)) == ZOL) prepare_side(side);
  collected = &out;
  show_path_square = collect;
  gen_mode = GEN_SHOW_PATH;
  from_col = col;
  from_row = row;
  gen_piece_moves();
  show_path_square = saved_hook;
  gen_mode = saved_mode;
  collected = nullptr;
  return out;
}

// Plays the move for real and then puts both cells back, so their contents must be read before
// play_ply.
bool move_is_safe(int16_t side, const KiboMove& m) {
  const PieceCode from = cell(m.from_col, m.from_row), to = cell(m.to_col, m.to_row);
  const bool lost = play_ply(side, Move{m.from_col, m.from_row, m.to_col, m.to_row}).mover_lost;
  set_cell(m.from_col, m.from_row, from);
  set_cell(m.to_col, m.to_row, to);
  return !lost;
}

bool has_no_legal_move(int16_t side) {
  // The pass is legal when the king stands on a palace point unattacked.
  prepare_side(side);
  // A legal pass settles the answer before any move is generated. With own_king_row negative the
  // pass is not tried.
  if (own_king_row >= 0 && !play_ply(side, Move{0, 0, 0, 0}).mover_lost) return false;
  for (const KiboMove& m : side_moves(side))
    if (move_is_safe(side, m)) return false;
  return true;
}

// HAN moving first counts as if CHO's half of move 1 had gone by: ply 0 gives "1..." and ply 1
// gives "2.". With CHO first, ply 3 gives 3 / 2 + 1 = 2, so "2...".
std::string move_number_text(int16_t first_side, size_t ply) {
  const size_t plies_before = ply + (first_side == HAN ? 1 : 0);
  const size_t number = plies_before / 2 + 1;
  return std::to_string(number) + (plies_before % 2 == 0 ? "." : "...");
}

// Codes below 8 are CHO's pieces, and 0 is an empty cell, so an empty from square also yields CHO.
int16_t replay_first_side(const Board& start, const KiboMove* first) {
  if (!first) return CHO;
  return start.cells[cell_index(first->from_col, first->from_row)] < 8 ? CHO : HAN;
}

void begin_moves(KiboGame& game) {
  live_board = game.start;
  game.moves.clear();
  game.mover_lost = false;
}

void end_moves(KiboGame& game) { game.closing = live_board; }

// While read_word runs, live_board stands as the earlier words left it, so a word can be resolved
// against the current position. Only the final word is passed as last, the one place where a move
// may leave its own king attacked.
void play_words(KiboGame& game, const std::vector<std::string_view>& words, const std::string& where,
                ReadWord read_word, NumberText number_text) {
  begin_moves(game);
  game.moves.reserve(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    PlyRequest r{};
    const std::string word(words[i]);
    std::string wrong = read_word(game.side_of_ply(i), word, r);
    if (wrong.empty()) wrong = add_checked_ply(game, r, i + 1 == words.size());
    if (!wrong.empty()) throw KiboError(where + ", move " + number_text(game, i) + " " + word + ": " + wrong);
  }
  end_moves(game);
}

namespace {
const char* side_name(int16_t side) { return side == HAN ? "HAN" : "CHO"; }
}  // namespace

// The tests run from cheap to costly, and those before play_ply return with live_board and the
// game unchanged. The side comes from the count of stored moves, so each accepted ply must be
// appended before the next is checked.
std::string add_checked_ply(KiboGame& game, const PlyRequest& r, bool last) {
  if (game.mover_lost) return "the game has ended: the previous move left its king attacked";
  const int16_t side = game.side_of_ply(game.moves.size());
  // Must come before cell() is read: squares unpacked from a game file are nibbles and can be as
  // high as 15.
  if (!on_board(r.from_col, r.from_row) || !on_board(r.to_col, r.to_row)) return "a square off the board";
  const bool pass = r.from_col == r.to_col && r.from_row == r.to_row;
  if (!pass) {
    const PieceCode piece = cell(r.from_col, r.from_row);
    if (piece == 0) return std::string("no piece on ") + square_name(r.from_col, r.from_row);
    if (side_of(piece) != side) return std::string("a ") + side_name(side_of(piece)) + " piece: it is " + side_name(side) + "'s turn";
    // piece_moves gives pseudo-legal targets; whether the king is left attacked shows only once
    // play_ply has run.
    bool found = false;
    for (const KiboMove& m : piece_moves(side, r.from_col, r.from_row))
      if (m.to_col == r.to_col && m.to_row == r.to_row) found = true;
    if (!found) return "not a legal move";
  }
  const PlyOutcome out = play_ply(side, Move{r.from_col, r.from_row, r.to_col, r.to_row});
  // The ply is already on live_board here but not in game.moves, so the replay cannot continue
  // after this message.
  if (out.mover_lost && !last) return "not a legal move: it leaves its own king attacked";
  // Mark 1 with captured code 10 gives 26; readers take it apart again as 26 / 16 = 1 and 26 % 16
  // = 10.
  KiboMove stored{r.from_col, r.from_row, r.to_col, r.to_row, static_cast<int16_t>(out.check * 16 + out.captured)};
  if (pass) {
    // Passes are stored on square (0, 0), as play stores them; but replay
    // takes the first side from move 1's from square, so a first pass whose
    // side (0, 0) would not tell is stored on the mover's king square.
    stored.from_col = stored.from_row = stored.to_col = stored.to_row = 0;
    // For example, HAN passes first and (0, 0) is empty: replay would answer CHO, so HAN's king
    // square is stored. Later passes stay on (0, 0), since only move 1 tells the side.
    if (game.moves.empty() && replay_first_side(game.start, &stored) != side) {
      int16_t col = 0, row = 0;
      if (find_king(side, col, row)) stored = KiboMove{col, row, col, row, stored.flags};
    }
  }
  game.moves.push_back(stored);
  game.mover_lost = out.mover_lost;
  return "";
}

// The last mover is the loser: with CHO first and 5 moves, the last ply is 4, CHO's, which gives
// "0-1".
std::string decided_result(const KiboGame& game) {
  if (!game.mover_lost || game.moves.empty()) return "*";
  const int16_t loser = game.side_of_ply(game.moves.size() - 1);
  return loser == CHO ? "0-1" : "1-0";
}

// With 40 moves and 3 after the end, the text names moves 41 to 43. A non-empty after_end implies
// at least one move, the losing one, so size() - 1 does not wrap.
std::string after_end_left_out(const KiboGame& game, const std::string& format) {
  if (game.after_end.empty()) return "";
  const size_t first = game.moves.size() + 1, last = game.moves.size() + game.after_end.size();
  const int16_t loser = game.side_of_ply(game.moves.size() - 1);
  return "the game ended with move " + std::to_string(game.moves.size()) + " (" + (loser == CHO ? "HAN" : "CHO") +
         " wins, " + decided_result(game) + "); " +
         (first == last ? "move " + std::to_string(first) + ", played on after it, is"
                        : "moves " + std::to_string(first) + " to " + std::to_string(last) + ", played on after it, are") +
         " left out: " + format + " holds a game up to its end";
}

namespace {
std::string gam_move_text(const KiboMove& m) {
  if (m.is_pass()) return "pass";
  return square_name(m.from_col, m.from_row) + square_name(m.to_col, m.to_row);
}
}  // namespace

KiboGame game_from_game_file(const uint8_t* data, size_t size, std::vector<std::string>* warnings) {
  GameFileContents contents;
  if (!parse_game_file(data, size, contents)) throw KiboError("not a game file");
  KiboGame game;
  game.start = contents.start;
  // next_number is one past the last move, so 41 means 40 moves; 1 or less means none.
  const size_t count = contents.next_number > 1 ? static_cast<size_t>(contents.next_number - 1) : 0;
  std::vector<KiboMove> raw;
  raw.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // Three bytes a move: from square, to square, flags. A square holds the column in its high
    // nibble and the row in its low one, so 0x47 is column 4, row 7.
    const uint8_t* b = contents.moves + 3 * i;
    raw.push_back(KiboMove{static_cast<int16_t>(b[0] / 16), static_cast<int16_t>(b[0] % 16),
                           static_cast<int16_t>(b[1] / 16), static_cast<int16_t>(b[1] % 16), b[2]});
  }
  game.first_side = game_file_first_side(contents) == 1 ? CHO : HAN;
  begin_moves(game);
  size_t played = 0;  // the moves up to the end of the game
  // Stops after the move that loses the game, which played still counts.
  for (size_t i = 0; i < count && !game.mover_lost; ++i, ++played) {
    const KiboMove& m = raw[i];
    // The message's words are made only when something is wrong.
    auto where = [&] { return "game 1, move " + std::to_string(i + 1) + " (" + gam_move_text(m) + "): "; };
    // Passed as last each time, because the file may go on after a losing move; the loop condition
    // ends the replay instead.
    const std::string wrong = add_checked_ply(game, PlyRequest{m.from_col, m.from_row, m.to_col, m.to_row}, true);
    if (!wrong.empty()) throw KiboError(where() + wrong);
    const int16_t flags = game.moves.back().flags;
    if (flags % 16 != m.flags % 16) throw KiboError(where() + "the recorded capture is not what the move takes");
    if (flags / 16 != m.flags / 16 && warnings)
      warnings->push_back(where() + "the recorded check mark is not what the move does (" +
                          (m.flags / 16 ? "check" : "no check") + " recorded); corrected to " +
                          (flags / 16 ? "check" : "no check"));
    // A pass keeps the square it was recorded with; the mark is the move's.
    game.moves.back() = KiboMove{m.from_col, m.from_row, m.to_col, m.to_row, flags};
  }
  end_moves(game);
  // The file's closing position then belongs to the last move played on, so it is kept apart and
  // not compared with game.closing.
  if (played < count) {
    // Load Game's check below plays these on from the winning position.
    game.after_end.assign(raw.begin() + static_cast<std::ptrdiff_t>(played), raw.end());
    game.after_end_closing = contents.closing;
  } else if (std::memcmp(game.closing.cells, contents.closing.cells, sizeof game.closing.cells) != 0) {
    throw KiboError("game 1: the closing position is not the one the moves reach");
  }
  // The game's own check on loading, which these rules imply; kept so that
  // a file md-kibo reads is one Load Game takes.
  if (!game_replays_by_rules(contents)) throw KiboError("game 1: Load Game refuses the record");
  return game;
}

std::vector<uint8_t> game_file_of(const KiboGame& game) {
  if (game.first_side == HAN && game.moves.empty())
    throw KiboError("HAN is to move and there is no move, which a game file cannot tell (the game takes the side "
                    "to move from move 1); write PGN or FEN instead");
  std::vector<uint8_t> moves;
  moves.reserve(3 * (game.moves.size() + game.after_end.size()));
  for (const std::vector<KiboMove>* part : {&game.moves, &game.after_end})
    for (const KiboMove& m : *part) {
      moves.push_back(static_cast<uint8_t>(pack_square(m.from_col, m.from_row)));
      moves.push_back(static_cast<uint8_t>(pack_square(m.to_col, m.to_row)));
      moves.push_back(static_cast<uint8_t>(m.flags));
    }
  // Must be the position after the last move packed above, whichever list that came from.
  const Board& closing = game.after_end.empty() ? game.closing : game.after_end_closing;
  std::vector<uint8_t> bytes = encode_game_file(game.start, moves.data(), moves.size() / 3, closing);
  // What md-kibo writes must be a file Load Game takes: the game's own checks.
  GameFileContents contents;
  if (!parse_game_file(bytes.data(), bytes.size(), contents) || !game_replays_by_rules(contents))
    throw KiboError("the game cannot be written as a game file that Load Game takes");
  return bytes;
}
