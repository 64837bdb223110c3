// The board every layer works on: squares, piece codes and sides, material
// values, the four boards, the palaces and the shared move state through
// which input, move generation, check test, search, drawing and the game
// record talk to each other.
#pragma once
#include <cstdint>

// A cell value: 0 empty, 1..7 CHO, 9..15 HAN (side offset + piece type).
using PieceCode = int16_t;
// Piece type = code mod 8: 1 zol, 2 sa, 3 sang, 4 ma, 5 po, 6 char, 7 king.
using PieceType = int16_t;

constexpr int16_t CHO = 0;  // side offsets
constexpr int16_t HAN = 8;

constexpr int16_t ZOL = 1, SA = 2, SANG = 3, MA = 4, PO = 5, CHAR = 6, KING = 7;

constexpr int16_t BOARD_COLS = 9;
constexpr int16_t BOARD_ROWS = 10;
constexpr int16_t BOARD_CELLS = 90;

// 90 cells, column-major: the cell of (col, row) is col * 10 + row.
struct Board {
  PieceCode cells[BOARD_CELLS];
};
static_assert(sizeof(Board) == 180, "a board is 180 bytes");

extern const Board factory_board;
extern Board setup_board;
extern Board live_board;
extern Board final_board;

// Material values by piece code; CHO negative, HAN positive. Writable: the
// search negates 1..15 for a HAN turn and restores them afterwards.
extern int16_t piece_value[16];

// The one shared move state; every field starts at 0.
struct MoveState {
  int16_t from_col, from_row;
  int16_t to_col, to_row;
  int16_t cursor_col, cursor_row;
  int16_t gen_mode;
  int16_t target_found;
  int16_t captured_piece;
  int16_t game_stop;
  int16_t winner;
  int16_t check_flag;
  int16_t forward_dir;
  int16_t search_side;
  int16_t own_king_col, own_king_row;
  int16_t enemy_king_col, enemy_king_row;
};
extern MoveState move_state;

// Short names for the shared fields, as every layer uses them.
inline int16_t& from_col = move_state.from_col;
inline int16_t& from_row = move_state.from_row;
inline int16_t& to_col = move_state.to_col;
inline int16_t& to_row = move_state.to_row;
inline int16_t& cursor_col = move_state.cursor_col;
inline int16_t& cursor_row = move_state.cursor_row;
inline int16_t& gen_mode = move_state.gen_mode;
inline int16_t& target_found = move_state.target_found;
inline int16_t& captured_piece = move_state.captured_piece;
inline int16_t& game_stop = move_state.game_stop;
inline int16_t& winner = move_state.winner;
inline int16_t& check_flag = move_state.check_flag;
inline int16_t& forward_dir = move_state.forward_dir;
inline int16_t& search_side = move_state.search_side;
inline int16_t& own_king_col = move_state.own_king_col;
inline int16_t& own_king_row = move_state.own_king_row;
inline int16_t& enemy_king_col = move_state.enemy_king_col;
inline int16_t& enemy_king_row = move_state.enemy_king_row;

inline int16_t cell_index(int16_t col, int16_t row) { return static_cast<int16_t>(col * 10 + row); }
inline bool on_board(int16_t col, int16_t row) { return col >= 0 && col < 9 && row >= 0 && row < 10; }

// The board access of every generator and test: inline, since the move
// generation and the check test do little else.
inline PieceCode cell(int16_t col, int16_t row) { return live_board.cells[cell_index(col, row)]; }
inline void set_cell(int16_t col, int16_t row, PieceCode code) { live_board.cells[cell_index(col, row)] = code; }
inline int16_t side_of(PieceCode code) { return code > 8 ? HAN : CHO; }  // 0 for 1..7, 8 for 9..15
inline PieceType type_of(PieceCode code) { return static_cast<PieceType>(code % 8); }
void copy_board(Board& destination, const Board& source);
inline bool is_cho(PieceCode c) { return c > 0 && c < 8; }
inline bool is_han(PieceCode c) { return c > 8; }
// Different sides exactly when (a - 8) * (b - 8) is negative.
inline bool enemies(PieceCode a, PieceCode b) { return (a - 8) * (b - 8) < 0; }

// Palaces: columns 3..5, rows 0..2 and rows 7..9.
bool in_palace(int16_t col, int16_t row);

// Lack of memory anywhere ends the program. The screen layer installs its
// message box here; until then a line on standard error and exit code 1.
[[noreturn]] void fail_out_of_memory();
extern void (*out_of_memory_handler)();

// Resets every board to zero, the move state to zero and piece_value to its
// table (for tests and start-up).
void reset_board_state();
