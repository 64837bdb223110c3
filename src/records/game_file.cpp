#include "records/game_file.h"

// Placeholder until game files are built.
void save_game() {}
void load_game() {}
