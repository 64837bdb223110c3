#include "game/replay.h"

// Placeholder until replay is built.
void run_replay() {}
