// PGN of janggi games, as pychess-variants writes them and Fairy-Stockfish
// reads them: the seven tags (Event, Site, Date, Round, White = CHO,
// Black = HAN, Result), then Variant "Janggi", the FEN of the start
// position and SetUp "1", then the moves in SAN.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "kibo/kibo_game.h"

// Every game of a PGN text, each move checked. The reader takes what other
// programs write: {comments}, ; comments, $n marks, ( variations ), move
// numbers with . or ..., several games. A missing FEN tag means the
// standard janggi start with CHO to move; a FEN whose kings are not one a
// side is refused. A byte-order mark in front is skipped; a pass may be
// written as the king to its own square or as is_pass_word's spellings.
// Throws KiboError, naming the game (and for a fault of the text, the
// line: "game 2, line 14: a comment { is never closed").
std::vector<KiboGame> read_pgn(const std::string& text);
// The same, one game at a time: each is given every game as it is read
// and checked (memory stays that of one game), until one is wrong.
void read_pgn(const std::string& text, const std::function<void(KiboGame&)>& each);

// One game as PGN text (LF line ends, moves wrapped before 80 columns).
std::string write_pgn(const KiboGame& game);

// The start position other janggi programs use when a game names none.
extern const char STANDARD_JANGGI_FEN[];
