// Waiting for a broker link's state in the server tests.
#pragma once
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/broker_link.h"

namespace server_test {
// Waits at most wait_ms for the link's state; false when it did not come.
inline bool reaches(int16_t link, BrokerState state, uint32_t wait_ms) {
  const uint64_t deadline = broker_clock_ms() + wait_ms;
  while (broker_state(link) != state) {
    if (broker_clock_ms() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
}  // namespace server_test
