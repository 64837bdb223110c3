// Replay of the recorded game: step forward and back, automatic stepping,
// the start and end positions, the capture view.
#pragma once

void run_replay();
