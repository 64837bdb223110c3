#include "core/record.h"

#include "core/board.h"
#include "core/heap.h"

MoveNode* record_first = nullptr;
MoveNode* record_current = nullptr;
MoveNode* record_last = nullptr;

namespace {
MoveNode* new_node() {
  MoveNode* node = static_cast<MoveNode*>(allocate_or_fail(sizeof(MoveNode)));
  *node = MoveNode{};
  return node;
}
}  // namespace

void record_init() {
  MoveNode* node = new_node();
  node->number = 1;
  node->prev = node->next = node;
  record_first = record_current = record_last = node;
}

void record_truncate(MoveNode* n) {
  MoveNode* p = n->next;
  while (p != record_first) {
    MoveNode* q = p->next;
    p->prev->next = p->next;
    p->next->prev = p->prev;
    heap_release(p);
    p = q;
  }
}

void record_clear() {
  record_truncate(record_first);
  record_current = record_last = record_first;
}

void record_append(int16_t from, int16_t to, int16_t flags) {
  // The turn loop stops a game at the record's end; a node beyond it would
  // have no number, and is refused as a heap that gives no more would be.
  if (record_full()) fail_out_of_memory();
  MoveNode* node = new_node();
  node->number = static_cast<int16_t>(record_current->number + 1);
  record_current->from = from;
  record_current->to = to;
  record_current->flags = flags;
  MoveNode* old_last = record_first->prev;
  node->prev = old_last;
  node->next = record_first;
  old_last->next = node;
  record_first->prev = node;
  record_current = record_last = node;
}

void record_rewind() {
  record_current = record_first;
  record_last = record_first->prev;
}

void record_find(int16_t n, int16_t& from_col, int16_t& from_row, int16_t& to_col, int16_t& to_row,
                 int16_t& flags) {
  MoveNode* node = record_current;
  // A number outside the ring would walk for ever; stop after one full turn
  // and answer with the node reached (the callers only ask for recorded moves).
  const MoveNode* start = node;
  while (node->number != n) {
    node = node->number < n ? node->next : node->prev;
    if (node == start) break;
  }
  record_unpack(node, from_col, from_row, to_col, to_row, flags);
}

void record_unpack(const MoveNode* node, int16_t& from_col, int16_t& from_row, int16_t& to_col, int16_t& to_row,
                   int16_t& flags) {
  from_col = static_cast<int16_t>(node->from / 16);
  from_row = static_cast<int16_t>(node->from % 16);
  to_col = static_cast<int16_t>(node->to / 16);
  to_row = static_cast<int16_t>(node->to % 16);
  flags = node->flags;
}
