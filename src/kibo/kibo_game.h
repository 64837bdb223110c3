// Game records outside the game file: one game as the converter holds it
// (tags, start position, the side that moves first, the moves with their
// check marks and captures, the closing position), the replay that checks
// every move by the game's own rules, and the way to and from the game
// file's bytes. The readers and writers of PGN, .gib and FEN work on this.
//
// The checks run on live_board and the shared move state, which they leave
// changed.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/board.h"
#include "engine/check.h"
#include "kibo/kibo_text.h"

// A record that cannot be read or written; the text names the game, the
// move and what is wrong ("game 1, move 2... Rxa1: not a legal move"), with
// the characters of the input that cannot be seen shown by their codes
// (escape_invisible), so a quoted word with a NUL or a BOM in it shows whole.
class KiboError : public std::runtime_error {
 public:
  explicit KiboError(const std::string& what) : std::runtime_error(escape_invisible(what)) {}
};

struct KiboMove {
  int16_t from_col, from_row, to_col, to_row;  // a pass: from equals to
  int16_t flags;                                // check mark * 16 + captured piece
  bool is_pass() const { return from_col == to_col && from_row == to_row; }
};

struct KiboGame {
  // Tags by PGN's names (Event, Site, Date, Round, White, Black, Result
  // and any others; a .gib tag PGN has no name for keeps its Korean name),
  // in the order read; values as UTF-8 text.
  std::vector<std::pair<std::string, std::string>> tags;
  Board start{};
  int16_t first_side = CHO;
  std::vector<KiboMove> moves;
  Board closing{};
  // The last move left its own mover's king attacked: that side lost.
  bool mover_lost = false;
  // Moves a game file holds after the move that lost (the game's Continue
  // plays on from the winning position, and a king may then be taken), as
  // recorded, and the position they reach, the file's closing position.
  // Only a game file holds them; moves, closing and mover_lost are the game
  // up to its end.
  std::vector<KiboMove> after_end;
  Board after_end_closing{};

  const std::string* tag(const std::string& name) const;
  void set_tag(const std::string& name, const std::string& value);
  int16_t side_of_ply(size_t ply) const { return (ply % 2 == 0) ? first_side : static_cast<int16_t>(HAN - first_side); }
  int16_t side_to_move_at_end() const { return side_of_ply(moves.size()); }
};

// One ply as a reader found it, before it is checked: a move between two
// squares or a pass.
struct PlyRequest {
  int16_t from_col, from_row, to_col, to_row;
};

// The distinct pseudo-legal moves of side on live_board (flags unset).
std::vector<KiboMove> side_moves(int16_t side);
// The targets of the piece of side on (col, row) of live_board, in the
// generator's order (a target may come twice).
std::vector<KiboMove> piece_moves(int16_t side, int16_t col, int16_t row);
// True when the move (not a pass) of side leaves its own king unattacked,
// by the test of play_ply (engine/play.h); live_board is as it was afterwards.
bool move_is_safe(int16_t side, const KiboMove& move);

// True when side, to move on live_board, has no legal move (no pseudo-legal
// move that leaves its king unattacked, and no pass: its king is attacked).
bool has_no_legal_move(int16_t side);

// The text a message uses for ply (0-based) of a game whose first side is
// first_side: "2." for CHO's move 2, "2..." for HAN's.
std::string move_number_text(int16_t first_side, size_t ply);

// A game file's bytes as a game, every move checked: the moves alternate
// from the side replay finds for move 1, each is a legal move of the side to
// move or a pass, its capture is what the move takes, and the closing
// position is the one the moves reach; and Load Game's own check passes.
// The first move that leaves its mover's king attacked ends the game; the
// moves after it (played on with Continue) go to after_end, checked by Load
// Game's check only. Throws KiboError (naming game 1). A recorded check
// mark that is not what the move does is taken as Load Game takes it (it
// changes no position) and corrected: the game holds the mark the move
// gives, and each correction adds a line to warnings when it is given
// ("game 1, move 5 (e4e5): ...").
KiboGame game_from_game_file(const uint8_t* data, size_t size, std::vector<std::string>* warnings = nullptr);
// The game file of a checked game, its after_end moves included: the bytes
// the game itself writes for it, checked as Load Game checks a file
// (KiboError when it would refuse them). A game without moves with HAN to
// move cannot be written: the game takes the first side from move 1.
std::vector<uint8_t> game_file_of(const KiboGame& game);

// The side replay takes for move 1 of a record on `start`: CHO when the
// cell on move 1's from square holds a CHO piece or nothing.
int16_t replay_first_side(const Board& start, const KiboMove* first);

// Starts the replay of a game read from text: live_board := game.start,
// no moves.
void begin_moves(KiboGame& game);
// Checks and plays the next ply of a game being read (see
// game_from_game_file for the rules; `last` tells whether it is the game's
// last ply) and appends it. Returns "" or what is wrong with it.
std::string add_checked_ply(KiboGame& game, const PlyRequest& request, bool last);
// Ends the replay: game.closing := live_board.
void end_moves(KiboGame& game);

// Plays a game read from text from game.start: each word becomes a ply by
// read_word (with the side to move; "" or what is wrong) and is checked by
// add_checked_ply. A fault throws KiboError naming `where` (the game), the
// move by number_text(game, ply) and the word.
using ReadWord = std::string (*)(int16_t side, const std::string& word, PlyRequest& request);
using NumberText = std::string (*)(const KiboGame& game, size_t ply);
void play_words(KiboGame& game, const std::vector<std::string_view>& words, const std::string& where,
                ReadWord read_word, NumberText number_text);

// Result text for PGN: "1-0" or "0-1" when the last move left its mover's
// king attacked, else "*".
std::string decided_result(const KiboGame& game);

// What a format other than the game file leaves out of game: "" or a
// warning naming the moves after the end of the game.
std::string after_end_left_out(const KiboGame& game, const std::string& format);
