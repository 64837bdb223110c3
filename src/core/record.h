// The game record (kibo): a doubly linked ring of move nodes with one
// permanent first node, the current-node cursor, packed squares and move
// flags.
#pragma once
#include <cstdint>

struct MoveNode {
  int16_t number;  // move number; the first node is 1
  int16_t from;    // packed square the piece left (col * 16 + row)
  int16_t to;      // packed square it reached
  int16_t flags;   // check mark * 16 + captured piece code
  MoveNode* prev;
  MoveNode* next;
};

extern MoveNode* record_first;    // permanent first node, number 1
extern MoveNode* record_current;  // node of the next move to play on live_board
extern MoveNode* record_last;     // empty node after the last recorded move

// Creates the empty record (the first node alone).
void record_init();
// Frees every node but the first; current and last become the first node.
void record_clear();
// Frees every node after n; n becomes the last node of the ring. The caller
// sets record_last.
void record_truncate(MoveNode* n);
// Stores the move into record_current (which must be record_last) and links
// a new empty node after it, which becomes current and last.
void record_append(int16_t from, int16_t to, int16_t flags);
// Current := first; last := first.prev.
void record_rewind();
// Finds move n walking from record_current and unpacks it.
void record_find(int16_t n, int16_t& from_col, int16_t& from_row, int16_t& to_col, int16_t& to_row,
                 int16_t& flags);
// Unpacks the move stored in node (callers that walk the record themselves).
void record_unpack(const MoveNode* node, int16_t& from_col, int16_t& from_row, int16_t& to_col, int16_t& to_row,
                   int16_t& flags);

// The last number the record gives a move: the node after it could not be
// numbered, so a record holds at most RECORD_LAST_NUMBER - 1 moves.
constexpr int16_t RECORD_LAST_NUMBER = INT16_MAX;
// True when the move to be played next would be numbered RECORD_LAST_NUMBER:
// the record has no room for it (the record's end).
inline bool record_full() { return record_current->number == RECORD_LAST_NUMBER; }

inline int16_t pack_square(int16_t col, int16_t row) { return static_cast<int16_t>(col * 16 + row); }

// Square notation lives in core/notation.h; included here for callers of the
// record that show moves.
#include "core/notation.h"
