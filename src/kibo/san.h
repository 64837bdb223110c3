// Moves in the short algebraic notation janggi programs write (SAN):
// the piece letter (K king, A sa, E sang, H ma, C po, R char, P zol), the
// from file, rank or square when another piece of that kind could also go
// there, x for a capture, the target square (files a..i, ranks 1..10), then
// + for check or # when the side to move then has no legal move. A pass is
// the king "moving" to its own square: Ke2.
#pragma once
#include <cstdint>
#include <string>

#include "kibo/kibo_game.h"

// The SAN of the move or pass r of side on live_board, before it is
// played: letter, disambiguation, x and target, without + or #.
std::string san_body(int16_t side, const PlyRequest& r);
// "+" or "#" after a move that gave check, with `next` to move on
// live_board as it now stands; "" without check.
std::string san_suffix(int16_t check, int16_t next);

// Reads SAN (and the long form, "Hb10c8"; N and B for horse and elephant;
// a missing letter for a soldier; a pass as the king to its own square or
// as is_pass_word's spellings) as a move of side on live_board. Marks
// after the move (+, #, !, ?) are ignored. Returns "" and the move, or
// what is wrong.
std::string read_san(int16_t side, const std::string& text, PlyRequest& r);
