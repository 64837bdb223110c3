// Game-file fixtures for the end-to-end tests of saving, loading and replay:
// the factory position, moves played on a copy of a board, the bytes a game
// file of those moves must hold, and the keys that type names and squares.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace game_files {
// A move from (fc, fr) to (tc, tr); from and to equal is a pass. check is the
// check mark the file records.
struct Move {
  int fc, fr, tc, tr, check;
};
inline const Move PASS = {0, 0, 0, 0, 0};

// Plays the moves on board; the three bytes of each, the flags carrying the
// captured code.
inline std::string move_bytes(Cells& board, const std::vector<Move>& moves) {
  std::string out;
  for (const Move& m : moves) {
    const bool pass = m.fc == m.tc && m.fr == m.tr;
    const uint8_t captured = pass ? 0 : board[m.tc * 10 + m.tr];
    if (!pass) {
      board[m.tc * 10 + m.tr] = board[m.fc * 10 + m.fr];
      board[m.fc * 10 + m.fr] = 0;
    }
    out += static_cast<char>(m.fc * 16 + m.fr);
    out += static_cast<char>(m.tc * 16 + m.tr);
    out += static_cast<char>(m.check * 16 + captured);
  }
  return out;
}

inline std::string cells_text(const Cells& b) { return std::string(b.begin(), b.end()); }

inline const std::string HEADER = std::string("Maru-do V1.0 game file.\r\n") + '\x1A';

// A game file of the moves from start, closing on the position they reach.
inline std::string game_file(const Cells& start, const std::vector<Move>& moves) {
  Cells board = start;
  const std::string m = move_bytes(board, moves);
  const int n = static_cast<int>(moves.size()) + 1;
  return HEADER + cells_text(start) + static_cast<char>(n & 0xFF) + static_cast<char>(n >> 8) + m + cells_text(board);
}

inline void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// "game1" as the key tokens "g a m e 1".
inline std::string typed(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (!out.empty()) out += ' ';
    out += c;
  }
  return out;
}

// The two digits of a square in the NEW numbering (10 * col + row + 1, 90
// for the last point) as keys.
inline std::string new_square(int col, int row) {
  const int number = 10 * col + row + 1;
  return std::string(1, static_cast<char>('0' + number / 10 % 10)) + ' ' + static_cast<char>('0' + number % 10);
}

// A person's moves as keys: two squares each, p for a pass.
inline std::string move_keys(const std::vector<Move>& moves) {
  std::string out;
  for (const Move& m : moves) {
    if (!out.empty()) out += ' ';
    out += m.fc == m.tc && m.fr == m.tr ? std::string("p") : new_square(m.fc, m.fr) + ' ' + new_square(m.tc, m.tr);
  }
  return out;
}

// A game two persons play through the keyboard: CHO's zol takes HAN's, HAN
// passes, then both horses step out and back, CHO's between (1, 0) and
// (2, 2), HAN's between (1, 9) and (2, 7); 41 moves in all.
inline std::vector<Move> played_game() {
  std::vector<Move> game = {{0, 3, 0, 4, 0}, {0, 6, 0, 5, 0}, {0, 4, 0, 5, 0}, PASS};
  for (int i = 0; game.size() < 41; ++i) {
    const bool out = i / 2 % 2 == 0;
    if (i % 2 == 0)
      game.push_back(out ? Move{1, 0, 2, 2, 0} : Move{2, 2, 1, 0, 0});
    else
      game.push_back(out ? Move{1, 9, 2, 7, 0} : Move{2, 7, 1, 9, 0});
  }
  return game;
}

// From the main menu: CHO played by a person too (Change Set, Miscellany).
inline const std::string TWO_PERSONS = "h m c q q";
}  // namespace game_files
