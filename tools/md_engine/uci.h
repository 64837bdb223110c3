// md-engine's UCI mode: a command loop that reads engine-protocol lines from
// one stream and answers on another, so that janggi GUIs and match referees
// can play the game's own computer player. Every answer is the one
// `md-engine choose` gives for the position and variant (computer_answer),
// with the moves of `position ... moves` kept as the game record, so the
// search's repetition penalty sees them as it does in play.
#pragma once
#include <iosfwd>
#include <string>

#include "answer.h"

// Reads commands until `quit` or the end of input and returns the exit code
// (0). Unknown commands, unreadable positions and illegal moves are answered
// with an `info string` and change nothing.
int run_uci(std::istream& in, std::ostream& out);
