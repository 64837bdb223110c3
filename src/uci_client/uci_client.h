// A UCI engine as the computer's side: its settings from the command line
// (the command split into words as a shell would, the options, the words
// after `go`), the process and the dialogue (uci, the variant and the
// options, isready, ucinewgame, position fen ... moves ..., go, bestmove,
// stop, quit), the time limit of each answer, and the reading of what the
// engine writes. Squares and moves are written as md-engine's UCI mode
// writes them: file letter and rank 1..10 (engine/fen.h), a pass as the
// mover's king square twice.
//
// Everything here is in the game's own coordinates; a start position whose
// CHO king stands in the upper half is turned over (row r as 9 - r) on the
// way to the engine and back, because an engine's first side always starts
// from rank 1.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/board.h"
#include "engine/perft.h"

struct EngineSettings {
  std::string command;                                       // as given, for messages
  std::vector<std::string> words;                            // the program and its arguments
  std::vector<std::pair<std::string, std::string>> options;  // in order
  std::string go = "movetime 1000";
};

// The settings an engine runs with; command empty: none.
extern EngineSettings engine_settings;

// --engine's value into words: blanks separate words; '...' keeps
// everything, "..." keeps all but \" \\ \$ \` (and a backslash-newline,
// which is dropped); a backslash outside quotes keeps the next character.
// Nothing else is expanded: no variables, no file patterns, no commands.
// False with the reason for an open quote, no word at all, or a control
// character.
bool split_command_words(const std::string& text, std::vector<std::string>& words, std::string& error);
// --engine-option's NAME=VALUE; the name may hold no '=' and not the word
// "value", and neither part a control character.
bool read_engine_option(const std::string& text, std::string& name, std::string& value, std::string& error);
// --engine-go's words: movetime, wtime, btime, winc, binc, movestogo,
// depth, nodes and mate, each with a whole number, and infinite.
bool check_go_words(const std::string& text, std::string& error);

// How long the engine may be silent after `go` for side (CHO plays the
// engine's first side, so wtime is its time): the movetime or the side's
// wtime/btime plus 5 s; 60 s otherwise (depth, nodes, infinite, mate).
uint32_t answer_limit_ms(const std::string& go, int16_t side);

// One line the engine wrote.
enum class EngineLine : int8_t {
  OTHER,  // anything a client passes over (info, id, option, unknown words)
  UCIOK,
  READYOK,
  BESTMOVE,    // with its move
  PASS,        // bestmove (none) or 0000
  UNREADABLE,  // a control character, or a bestmove without a readable move
};
EngineLine read_engine_line(const char* line, Move& move);

// The board is turned over for the engine: CHO's king stands in rows 5..9
// (or, with no CHO king, HAN's in rows 0..4).
bool upside_down(const Board& start);
// The start position as the engine reads it: Fairy-Stockfish's FEN with
// ranks 1..10 from CHO's side, the side to move, "- - 0 1".
std::string engine_fen(const Board& start, int16_t side);
// The position command of the game from start, side to move first, and the
// moves played since (a pass has from equal to to, the game's (0,0) twice
// included); a pass goes out as the mover's king square twice ("0000" when
// it has no king).
std::string position_command(const Board& start, int16_t side, const std::vector<Move>& moves);
// A move of the engine's answer back in the game's coordinates.
Move move_from_engine(const Board& start, const Move& move);

// --- the engine process ------------------------------------------------------
// Starts the engine of engine_settings and sends uci; false with the reason
// only when the program can't be run. The rest of the opening dialogue
// (uciok, the variant unless the options set UCI_Variant, the options,
// isready and its readyok) goes on through engine_ready while the program
// does other things.
bool engine_start(std::string& reason);
enum class EngineReady : int8_t { WAITING, READY, FAILED };
// Goes on with the opening dialogue for at most wait_ms (0: what the engine
// has written by now, a slice of a few milliseconds at most). FAILED with
// the reason (it ended, was silent past its 10 s for uciok or for readyok,
// offers a UCI_Variant list without the variant, wrote a line past the
// limit) and the engine ended; the same answer from then on.
EngineReady engine_ready(uint32_t wait_ms, std::string& reason);
bool engine_running();
// Asks for a move: the opening dialogue first if it is still going on,
// ucinewgame (and isready) when the game is not the one the engine saw
// last, then the position and go. False with the reason when
// the engine fails; it is then ended.
bool engine_ask(const Board& start, int16_t start_side, const std::vector<Move>& moves, int16_t side,
                std::string& reason);

// A new value of an option for a running engine: sent at once when its
// opening dialogue has sent the options already (else the dialogue sends
// engine_settings's, which the caller has changed). Nothing when it is not
// running.
void engine_set_option(const std::string& name, const std::string& value);

// The next engine_ask begins a new game (ucinewgame) whatever it holds.
void engine_new_game();

enum class EngineWait : int8_t { THINKING, ANSWERED, FAILED };
// Waits at most wait_ms for the answer to engine_ask. ANSWERED: move holds
// it in the game's coordinates; pass is set for (none), 0000 and a square
// named twice (move then holds that square, (0,0) twice else). FAILED: the
// reason (it ended, wrote something unreadable, was silent past its limit)
// and the engine is ended.
EngineWait engine_wait(uint32_t wait_ms, Move& move, bool& pass, std::string& reason);
// The move asked for is not wanted: stop, and its bestmove is read and
// dropped. False with the reason when no bestmove comes within 5 s; the
// engine is then ended.
bool engine_stop(std::string& reason);
// Ends an engine that failed, at once.
void engine_kill();
// quit, a moment's grace, and the process is waited for.
void engine_quit();
