// md-engine's UCI mode: a command loop that reads engine-protocol lines from
// one stream and answers on another, so that janggi GUIs and match referees
// can play the game's own computer player. Every answer is the choice the
// game's computer makes for the position (choose_computer_move), with the
// moves of `position ... moves` kept as the game record, so the search's
// repetition penalty sees them as it does in play.
#pragma once
#include <iosfwd>
#include <string>

#include "engine/perft.h"

// Reads commands until `quit` or the end of input and returns the exit code
// (0). Unknown commands, unreadable positions and illegal moves are answered
// with an `info string` and change nothing.
int run_uci(std::istream& in, std::ostream& out);

// Moves as the engine tool and the protocol write them: from and to square,
// "b1c3", "e9e10"; a pass is the king's square twice, "e2e2".
std::string move_name(const Move& move);
// Reads that form; false for anything else.
bool read_move(const std::string& text, Move& move);
