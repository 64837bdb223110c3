#include "records/game_file.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/record.h"
#include "core/settings.h"
#include "engine/check.h"
#include "engine/movegen.h"
#include "platform/dos.h"
#include "records/file_names.h"
#include "records/load_browser.h"
#include "ui/board_view.h"
#include "ui/game_state.h"
#include "ui/input.h"
#include "ui/layout.h"

const char GAME_FILE_HEADER[GAME_HEADER_SIZE + 1] = "Maru-do V1.0 game file.\r\n";

namespace {
constexpr int16_t NAME_LENGTH = 79;

// 0 is an empty cell and codes below 8 are CHO's; 8 would be a side without a piece.
bool is_piece_code(uint8_t b) { return b < 16 && b != 8; }
// The column is in the high four bits and the row in the low four: 0x49 is column 4, row 9.
bool is_packed_square(uint8_t b) { return on_board(static_cast<int16_t>(b / 16), static_cast<int16_t>(b % 16)); }
// The low four bits are the captured piece, 0 for none; the high four may hold 0 or 1.
bool is_move_flags(uint8_t b) { return b / 16 <= 1 && is_piece_code(static_cast<uint8_t>(b % 16)); }

// 90 cells from data into board; false when one is no piece code.
bool read_board(const uint8_t* data, Board& board) {
  for (int16_t i = 0; i < BOARD_CELLS; ++i) {
    if (!is_piece_code(data[i])) return false;
    board.cells[i] = data[i];
  }
  return true;
}

void append_board(std::vector<uint8_t>& out, const Board& board) {
  for (int16_t i = 0; i < BOARD_CELLS; ++i) out.push_back(static_cast<uint8_t>(board.cells[i] & 0xFF));
}

int16_t count_code(const Board& board, PieceCode code) {
  int16_t n = 0;
  for (PieceCode c : board.cells) n += c == code;
  return n;
}

struct FileMove {
  int16_t from_col, from_row, to_col, to_row, captured;
  bool pass() const { return from_col == to_col && from_row == to_row; }
};

// i counts from 0, so this is the game's move number i + 1; the high four bits of the third byte
// are dropped.
FileMove file_move(const GameFileContents& game, int16_t i) {
  const uint8_t* m = game.moves + 3 * i;
  return FileMove{static_cast<int16_t>(m[0] / 16), static_cast<int16_t>(m[0] % 16), static_cast<int16_t>(m[1] / 16),
                  static_cast<int16_t>(m[1] % 16), static_cast<int16_t>(m[2] % 16)};
}

// Whether the piece on (from_col, from_row) of live_board reaches
// (col, row), by the move generator's validation as a person's move is
// checked, with the soldiers going in direction dir.
bool generator_gives(int16_t col, int16_t row, int16_t dir) {
  // The caller must have set from_col and from_row; whatever forward_dir held before is lost.
  forward_dir = dir;
  cursor_col = col;
  cursor_row = row;
  gen_mode = GEN_VALIDATE;
  target_found = 0;
  gen_piece_moves();
  return target_found == 1;
}

// Plays the moves on live_board; the caller keeps and restores the boards
// and the move state.
bool play_file_moves(const GameFileContents& game) {
  if (count_code(game.start, KING) != 1 || count_code(game.start, HAN + KING) != 1) return false;
  const int16_t first = game_file_first_side(game);
  copy_board(live_board, game.start);
  // next_number is one more than the count of moves: 3 plays the moves at 0 and 1, while 0 or 1
  // plays none.
  for (int16_t i = 0; i + 1 < game.next_number; ++i) {
    const FileMove m = file_move(game, i);
    const int16_t side = side_of_move(static_cast<int16_t>(i + 1), first);
    const PieceCode own_king = static_cast<PieceCode>(side + KING);
    if (m.pass()) {
      if (m.captured != 0) return false;
      // A pass on square 0, 0 is accepted whatever stands there; on another square the mover's own
      // king must stand on it.
      if (!(m.from_col == 0 && m.from_row == 0) && cell(m.from_col, m.from_row) != own_king) return false;
      continue;
    }
    const PieceCode mover = cell(m.from_col, m.from_row);
    // The stored capture must be exactly what stands on the target now, 0 for an empty cell.
    if (mover == 0 || side_of(mover) != side || cell(m.to_col, m.to_row) != m.captured) return false;
    // The king square the game would find now; none leaves row -1.
    own_king_row = -1;
    locate_kings(side);
    const bool king_found = own_king_row >= 0;
    // Read before generator_gives overwrites forward_dir, so that a second try can turn it round.
    const int16_t dir = forward_dir;
    from_col = m.from_col;
    from_row = m.from_row;
    bool reached = generator_gives(m.to_col, m.to_row, dir);
    // Without a king to tell which way the side faces, a soldier's move counts if it is reached in
    // either direction.
    if (!reached && !king_found && type_of(mover) == ZOL) reached = generator_gives(m.to_col, m.to_row, -dir);
    if (!reached) return false;
    set_cell(m.to_col, m.to_row, mover);
    set_cell(m.from_col, m.from_row, 0);
  }
  // The closing position is stored apart from the moves, so a list that does not lead to it is
  // refused even when each move was allowed.
  return std::memcmp(&live_board, &game.closing, sizeof live_board) == 0;
}

}  // namespace

// cho_first as RePlay finds it: the first move that is no pass was made by
// the piece on its from square in the start position (an empty square
// counts as CHO's); with passes only, move 1 decides the same way.
int16_t game_file_first_side(const GameFileContents& game) {
  const int16_t moves = static_cast<int16_t>(game.next_number - 1);
  if (moves <= 0) return 1;
  int16_t k = 0;
  while (k < moves && file_move(game, k).pass()) ++k;
  // Passes leave the board as it was, so the start position still shows who stands on the from
  // square of move k.
  if (k >= moves) k = 0;
  const FileMove m = file_move(game, k);
  const bool cho_made_it = game.start.cells[cell_index(m.from_col, m.from_row)] < 8;
  // Odd move numbers belong to the side that began. If the first real move is number 2 (k = 1) and
  // a HAN piece made it, both comparisons give false, they agree, and the result is 1: CHO began.
  return cho_made_it == ((k + 1) % 2 == 1) ? 1 : 0;
}

// The replay uses the live board and the move state as its working space; both are put back
// whether it succeeds or fails.
bool game_replays_by_rules(const GameFileContents& game) {
  Board saved_board;
  copy_board(saved_board, live_board);
  const MoveState saved_state = move_state;
  const bool plays = play_file_moves(game);
  copy_board(live_board, saved_board);
  move_state = saved_state;
  return plays;
}

std::vector<uint8_t> encode_game_file(const Board& start, const uint8_t* moves, size_t move_count,
                                      const Board& closing) {
  std::vector<uint8_t> out(GAME_FILE_HEADER, GAME_FILE_HEADER + GAME_HEADER_SIZE);
  out.reserve(GAME_HEADER_SIZE + 1 + 2 * BOARD_CELLS + 2 + 3 * move_count);
  out.push_back(GAME_HEADER_END);
  append_board(out, start);
  // The number of the next move, stored low byte first: 300 moves give 301, written as 0x2D, 0x01.
  const int16_t n = static_cast<int16_t>(move_count + 1);
  out.push_back(static_cast<uint8_t>(n & 0xFF));
  out.push_back(static_cast<uint8_t>((n >> 8) & 0xFF));
  out.insert(out.end(), moves, moves + 3 * move_count);
  append_board(out, closing);
  return out;
}

std::vector<uint8_t> game_file_bytes() {
  // A board a setup command changed holds no game: the record is no longer
  // the way to it (Continue starts afresh from the board, RePlay has
  // nothing to play). The file is then the board with no moves, the
  // position standing as its start, and loads back as the player left it.
  if (board_holds_game == 0) return encode_game_file(live_board, nullptr, 0, live_board);
  std::vector<uint8_t> moves;
  for (const MoveNode* node = record_first; node != record_current; node = node->next) {
    moves.push_back(static_cast<uint8_t>(node->from & 0xFF));
    moves.push_back(static_cast<uint8_t>(node->to & 0xFF));
    moves.push_back(static_cast<uint8_t>(node->flags & 0xFF));
  }
  return encode_game_file(setup_board, moves.data(), moves.size() / 3, live_board);
}

// contents.moves points into data, so data must outlive contents. On false, contents may be partly
// filled.
bool parse_game_file(const uint8_t* data, size_t size, GameFileContents& contents) {
  // The header: every byte before the first 0x1A as in the 80-byte field
  // (the 25 header bytes, then zeros).
  size_t pos = 0;
  for (;; ++pos) {
    if (pos >= size || pos > static_cast<size_t>(GAME_HEADER_FIELD)) return false;
    if (data[pos] == GAME_HEADER_END) break;
    const uint8_t expected = pos < static_cast<size_t>(GAME_HEADER_SIZE) ? static_cast<uint8_t>(GAME_FILE_HEADER[pos]) : 0;
    if (data[pos] != expected) return false;
  }
  ++pos;
  if (size - pos < static_cast<size_t>(BOARD_CELLS) + 2) return false;
  if (!read_board(data + pos, contents.start)) return false;
  pos += BOARD_CELLS;
  const int32_t n = data[pos] + 256 * data[pos + 1];
  pos += 2;
  // Tested while n is still 32 bits wide: two bytes can reach 65535, which int16_t cannot hold.
  if (n > GAME_MAX_NEXT_NUMBER) return false;
  const size_t moves = n > 1 ? static_cast<size_t>(n - 1) : 0;
  // Makes sure the moves and the closing board are there before they are read; bytes beyond them
  // are ignored.
  if (size - pos < 3 * moves + BOARD_CELLS) return false;
  contents.moves = data + pos;
  for (size_t i = 0; i < moves; ++i, pos += 3)
    if (!is_packed_square(data[pos]) || !is_packed_square(data[pos + 1]) || !is_move_flags(data[pos + 2])) return false;
  if (!read_board(data + pos, contents.closing)) return false;
  contents.next_number = static_cast<int16_t>(n);
  return true;
}

void take_game(const GameFileContents& game) {
  copy_board(setup_board, game.start);
  copy_board(live_board, game.start);
  record_clear();
  for (int16_t i = 1; i < game.next_number; ++i) {
    const uint8_t* m = game.moves + 3 * (i - 1);
    record_append(m[0], m[1], m[2]);
  }
  // The closing position is kept apart, since the live board shows the start until the moves are
  // played.
  copy_board(final_board, game.closing);
  record_rewind();
}

void save_game() {
  clear_panel('d');
  show_text('W', 11, 1, "== Save Game ==");
  show_text('w', 13, 1, "Write file name");
  show_text('n', 14, 1, " is :");
  char typed[NAME_LENGTH + 1] = "";
  if (read_line(14, 7, NAME_LENGTH, typed) == 0) return;

  char drive[MAXDRIVE], dir[MAXDIR], name[MAXFILE], ext[MAXEXT], path[MAXPATH];
  fnsplit(typed, drive, dir, name, ext);
  // A name typed without an extension gets .gam, so "game" becomes "game.gam".
  fnmerge(path, drive, dir, name, ext[0] ? ext : ".gam");

  // Only an ordinary file is written; a device name, a name without a file
  // part, and a folder, a device or a pipe of that name are refused as a
  // file that cannot be created.
  if (names_no_game_file(name) || names_other_than_file(path)) {
    show_message(2, "Can't open file !");
    return;
  }
  const int16_t existing = dos_open_read(path);
  if (existing >= 0) {
    dos_close(existing);
    // Asks again until the answer is y or n, so a stray key cannot overwrite the file.
    for (;;) {
      const int16_t answer = show_message(2, "Overwrite ? (Y/N)");
      if (answer == 'n') return;
      if (answer == 'y') break;
    }
  }
  const std::vector<uint8_t> bytes = game_file_bytes();
  if (!dos_replace_file(path, nullptr, bytes.data(), bytes.size())) show_message(2, "Can't open file !");
}

void read_game_file(const char* path, int16_t list_index) {
  const int16_t handle = dos_open_read(path);
  FILE* f = dos_fdopen(handle, "rb");
  if (!f) {
    dos_close(handle);
    show_message(3, "Read Error !");
    return;
  }
  std::vector<uint8_t> data(GAME_FILE_MAX_NEEDED);
  const size_t size = std::fread(data.data(), 1, data.size(), f);
  // A short read is no error here; parse_game_file decides whether the bytes suffice. The flag
  // must be read before fclose ends the stream.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    show_message(3, "Read Error !");
    return;
  }
  GameFileContents game;
  if (!parse_game_file(data.data(), size, game) || !game_replays_by_rules(game)) {
    show_message(2, "Invalid game file.");
    return;
  }

  // From here on the game in memory is replaced; the refusals above return before that. data must
  // live until take_game has passed the moves to the record.
  last_loaded_index = list_index;
  take_game(game);
  game_stop = 0;
  board_holds_game = 1;
  clear_panel('d');
  redraw_board();
}

void load_game() {
  char path[MAXPATH];
  int16_t index = 0;
  FileEntry* list = browse_game_files(path, index);
  if (!list) return;
  read_game_file(path, index);
  free_file_list(list);
}
