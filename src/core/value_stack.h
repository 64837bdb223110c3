// The value stack: a last-in first-out chain of saved 16-bit values, one heap
// block per entry, through which the search and the move commit save the
// shared move state and take it back.
#pragma once
#include <cassert>
#include <cstdint>

struct ValueEntry {
  int16_t value;
  ValueEntry* below;
};

// The top entry; null when the stack is empty.
extern ValueEntry* value_stack;

void push_value(int16_t value);
int16_t pop_value();

// push_values(count, v1, ..., vcount): pushes in the order given, so the last
// value ends on top.
template <typename... Values>
void push_values(int16_t count, Values... values) {
  static_assert(sizeof...(Values) > 0, "push at least one value");
  assert(count == static_cast<int16_t>(sizeof...(Values)));
  (void)count;
  (push_value(static_cast<int16_t>(values)), ...);
}

// pop_values(count, p1, ..., pcount): p1 receives the top value, p2 the one
// below it, and so on.
template <typename... Places>
void pop_values(int16_t count, Places&... places) {
  static_assert(sizeof...(Places) > 0, "pop at least one value");
  assert(count == static_cast<int16_t>(sizeof...(Places)));
  (void)count;
  ((places = pop_value()), ...);
}

// Pops and frees every entry.
void clear_values();
