// Positions as janggi FEN text, as other janggi engines write them: ranks
// from HAN's back rank (row 9) down to CHO's (row 0), files a..i = columns
// 0..8, CHO upper case, HAN lower case (K king, A sa, B sang, N ma, C po,
// R char, P zol), then the side to move, w (CHO) or b (HAN). Squares are
// written file letter + rank number 1..10 ("e9", "e10").
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"
#include "engine/perft.h"

// The factory position with CHO to move.
std::string startpos_fen();

// Reads fen (or "startpos") into board and the side to move. Returns false
// and leaves both untouched when the text is not a valid position.
bool read_fen(const std::string& fen, Board& board, int16_t& side);

std::string write_fen(const Board& board, int16_t side);

// What keeps board from being a position the game plays from, counted as
// the game file's check counts it: "" when each side has one king, else the
// count that is wrong ("CHO has 9 kings", "HAN has no king").
std::string king_count_fault(const Board& board);
// read_fen for records: "" and the position, or what is wrong ("not a
// position", or king_count_fault's count); board and side are left
// untouched then. read_fen itself takes any placement, as md-engine does.
std::string read_playable_fen(const std::string& fen, Board& board, int16_t& side);

// "e9" -> (4, 8). Returns false for anything else.
bool read_square(const std::string& text, int16_t& col, int16_t& row);
std::string square_name(int16_t col, int16_t row);

// A move as the engine dialogue writes it: from and to square, "b1c3",
// "e9e10"; a pass is the king's square twice, "e2e2".
std::string move_name(const Move& move);
// Reads that form; false for anything else.
bool read_move(const std::string& text, Move& move);

// The blank-separated words of a line of engine dialogue.
std::vector<std::string> split_words(const std::string& line);
// text in lower case (ASCII letters only), for option names and keywords.
std::string lower_case(std::string text);
