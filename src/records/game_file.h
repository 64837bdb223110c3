// Game files (.GAM): the byte layout, the save dialogue (the file is written
// beside the old one and then put in its place) and the loading of a file
// chosen in the load browser, which checks the whole file before anything
// in memory changes.
//
// Layout: a header of at most 80 bytes ending in 0x1A (written as the 25
// bytes of GAME_FILE_HEADER), the 90 cells of the start position column by
// column, N (the next move number, two bytes, low first), N - 1 moves of
// three bytes (from, to, flags) and the 90 cells of the closing position.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/board.h"

constexpr int16_t GAME_HEADER_SIZE = 25;
constexpr int16_t GAME_HEADER_FIELD = 80;  // bytes the header may hold before its 0x1A
constexpr uint8_t GAME_HEADER_END = 0x1A;
extern const char GAME_FILE_HEADER[GAME_HEADER_SIZE + 1];  // "Maru-do V1.0 game file.\r\n"
// The largest N a file may give: the record numbers its moves in 16 bits.
constexpr int32_t GAME_MAX_NEXT_NUMBER = 32767;

// A checked game file. moves points into the checked bytes, 3 * (next_number - 1) of them.
struct GameFileContents {
  Board start;
  Board closing;
  int16_t next_number;
  const uint8_t* moves;
};

// The bytes of the game in memory: setup_board, the moves before
// record_current and live_board. While the board holds no game
// (board_holds_game 0: a setup command changed it), live_board with no
// moves, as start and closing position alike.
std::vector<uint8_t> game_file_bytes();
// The bytes of a game file: the header, start, N = move_count + 1, the
// moves (three bytes each: from, to, flags) and closing.
std::vector<uint8_t> encode_game_file(const Board& start, const uint8_t* moves, size_t move_count,
                                      const Board& closing);
// Checks a whole file: the header, every cell a piece code, every move's
// squares on the board, check marks 0 or 1 and captured codes piece codes,
// nothing missing (bytes after the closing position are allowed). True and
// the contents when the file is a game.
bool parse_game_file(const uint8_t* data, size_t size, GameFileContents& contents);
// Whether the moves of a checked file are a game played by the rules, found
// by playing them on a copy of its start position (nothing in memory
// changes). True when:
// - the start position holds one king of each side;
// - every move is the turn of the side the turn rule gives, with the first
//   side taken as RePlay takes it (from the first move that is no pass: the
//   side of the piece on its from square);
// - a move that is no pass starts on a piece of that side, reaches a target
//   the move generator gives that piece, and records as its captured piece
//   what stood on the target; the soldiers of a side with no king in its
//   palace may go either way, since their direction then comes from where
//   the game last found a king;
// - a pass (from equal to to) captures nothing and stands on square (0, 0),
//   as the game writes it, or on the king of the side that passes;
// - the closing position is the start with every move made on it.
// The check marks are not compared: they change no position.
bool game_replays_by_rules(const GameFileContents& game);
// cho_first as RePlay finds it for the file's record: 1 when CHO made move 1,
// told by the first move that is no pass (passes before it alternate).
int16_t game_file_first_side(const GameFileContents& game);
// A checked game into the boards and the record: setup_board and live_board
// the start, final_board the closing position, the record all the moves with
// the first node current.
void take_game(const GameFileContents& game);
// Largest number of bytes parse_game_file can need.
constexpr size_t GAME_FILE_MAX_NEEDED = GAME_HEADER_FIELD + 1 + 90 + 2 + 3 * (GAME_MAX_NEXT_NUMBER - 1) + 90;

// Main menu "Save Game": asks for a name and writes the file.
void save_game();
// Main menu "Load Game": the browser, then the chosen file.
void load_game();
// Reads the game file at path into the boards and the record; list_index is
// the file's place in the browser's list, kept in last_loaded_index when the
// file is a game. A file that cannot be opened or is no game changes nothing.
void read_game_file(const char* path, int16_t list_index);
