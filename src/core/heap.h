// The heap blocks of the game record and the value stack. Allocation goes
// through one replaceable function so that a failing heap can be simulated;
// a null result ends the program through fail_out_of_memory().
#pragma once
#include <cstddef>

// Defaults to std::malloc / std::free.
extern void* (*heap_allocate)(std::size_t size);
extern void (*heap_release)(void* block);

// Allocates size bytes; on failure calls fail_out_of_memory() (no return).
void* allocate_or_fail(std::size_t size);
