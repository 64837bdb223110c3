/*
 * Sends allocation and release through two replaceable pointers, which must stay a matching pair,
 * and checks for null so callers need not.
 */
#include "core/heap.h"

#include <cstdlib>

#include "core/board.h"

namespace {
void* default_allocate(std::size_t size) { return std::malloc(size); }
void default_release(void* block) { std::free(block); }
}  // namespace

void* (*heap_allocate)(std::size_t size) = default_allocate;
void (*heap_release)(void* block) = default_release;

void* allocate_or_fail(std::size_t size) {
  void* block = heap_allocate(size);
  if (block == nullptr) fail_out_of_memory();
  return block;
}
