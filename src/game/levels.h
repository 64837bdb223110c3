// The levels: Fairy-Stockfish (or the engine given) at a ladder of
// strengths, chosen with --level=N, from a beginner's opponent (1) to the
// engine's full search (8); level 0 is the built-in computer. A level is
// the engine's Skill Level and the words after `go`; an --engine-option
// or --engine-go the player gives wins over the level's.
#pragma once
#include <cstdint>
#include <string>

constexpr int16_t LEVEL_COUNT = 8;
// The engine a level plays with when no --engine is given.
constexpr const char* LEVEL_ENGINE = "fairy-stockfish";

struct Level {
  int16_t number;
  int16_t skill;   // the engine's Skill Level, -20..20
  const char* go;  // what follows go for each move
};
// Levels 1..8, in order.
extern const Level LEVELS[LEVEL_COUNT];

// The level asked for; 0 when none.
extern int16_t chosen_level;

// --level's value: a whole number 0..8 (decimal digits only); false with
// the reason.
bool read_level(const std::string& text, int16_t& level, std::string& error);

// Puts the chosen level into engine_settings: the engine when none was
// given, its Skill Level unless an --engine-option names that option, its
// go words unless --engine-go was given. Nothing for level 0.
void apply_level(bool go_given);

// At a new game, where the backend offers a choice of level of its own (the
// web page's): the level chosen there, when it is not the one playing. The
// engine is started for a level when none runs, told the level's Skill
// Level (before the game's ucinewgame) when one does, and ended for the
// built-in computer. Nothing where the backend offers none, and nothing in
// an online game.
void take_level_choice();

// After a level's engine failed to start: the reason to standard error and
// true (the built-in computer plays, and notice_level_fallback says so on
// the screen); false when no level was asked for.
bool level_falls_back(const std::string& reason);
// Once the first screen is drawn, and once a new game's is after
// take_level_choice: the box of a failed engine when the
// level's engine could not be started.
void notice_level_fallback();
