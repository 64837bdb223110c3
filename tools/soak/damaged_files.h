// md-soak's damaged game files: a sound game file, damaged many ways, goes
// through Load Game's reading of a file and, when it is taken, through
// RePlay to its end, key by key; at every key RePlay waits for, the board
// must be one the rules can reach.
#pragma once
#include <cstdint>
#include <vector>

class Backend;

struct DamageTally {
  long damaged = 0;     // damaged files tried
  long taken = 0;       // of these, loaded
  long impossible = 0;  // of these, a replay that reached a position the rules cannot reach
  long sound_refused = 0;  // undamaged files the game wrote that Load refused
};

// The backend md-soak runs on: virtual time, no keys except those
// damaged-file replays queue.
Backend* make_soak_backend();

// Writes the game as game_file_bytes() gives it, checks that it loads back
// as it is, then tries `count` damaged copies of it (random bytes changed,
// captured pieces and squares changed, moves swapped, the file cut or
// lengthened, N changed), with the random generator seeded by seed. Leaves
// the game in memory as it found it.
void try_damaged_files(const char* folder, uint32_t seed, long count, DamageTally& tally);
