// The setup file MARU.INI in the current folder: the start position and the
// nine options, 124 bytes.
#pragma once

// Fills setup_board, live_board and the options from MARU.INI; a missing
// file is created with the defaults, a bad one is refused with a message and
// the defaults stand. Draws nothing else.
void read_setup_file();
// Writes MARU.INI; "Can't save !" when it cannot be written.
void write_setup_file();
