/*
 * Saves values on a linked chain and returns them in reverse order; each pop frees its entry, so
 * pushes and pops must balance.
 */
#include "core/value_stack.h"

#include <cassert>

#include "core/heap.h"

ValueEntry* value_stack = nullptr;

void push_value(int16_t value) {
  ValueEntry* entry = static_cast<ValueEntry*>(allocate_or_fail(sizeof(ValueEntry)));
  entry->value = value;
  entry->below = value_stack;
  value_stack = entry;
}

int16_t pop_value() {
  ValueEntry* top = value_stack;
  assert(top != nullptr && "every caller pops only what it pushed");
  const int16_t value = top->value;
  // Unlink before releasing: top cannot be read afterwards.
  value_stack = top->below;
  heap_release(top);
  return value;
}

void clear_values() {
  while (value_stack != nullptr) {
    ValueEntry* top = value_stack;
    value_stack = top->below;
    heap_release(top);
  }
}
