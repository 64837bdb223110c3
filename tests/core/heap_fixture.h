// Shared set-up for the core tests: the heap hooks replaced by counting ones,
// so that a test can see how many record nodes or stack entries are alive.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/heap.h"

inline int live_blocks = 0;

class CountingHeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_allocate_ = heap_allocate;
    saved_release_ = heap_release;
    heap_allocate = [](std::size_t size) {
      ++live_blocks;
      return std::malloc(size);
    };
    heap_release = [](void* block) {
      --live_blocks;
      std::free(block);
    };
    live_blocks = 0;
  }
  void TearDown() override {
    heap_allocate = saved_allocate_;
    heap_release = saved_release_;
  }

 private:
  void* (*saved_allocate_)(std::size_t) = nullptr;
  void (*saved_release_)(void*) = nullptr;
};
