// The in-memory broker: the broker link's promises kept in one process, for
// tests. One server lives in the process (every link opened here reaches
// it): a stored log per subject numbered from 1, the duplicate window of
// message ids, the expected last seq, and presence beats to whoever listens
// at the moment. A test flips the switches below to make a link lose its
// connection, the server go away, or answers go missing after a message was
// stored (the resend case).
//
// Link the fake's library in place of the libnats one (CMake target
// maru_broker_fake); the program's code does not change.
#pragma once
#include <cstdint>
#include <string>

// Forgets every stored message, link, reader and listener, and sets every
// switch back (reachable, nothing lost, answers given, a 2-minute window).
void broker_fake_reset();

// The link's clock (broker_clock_ms, the server's waits and its duplicate
// window) moved on by ms at once, as across a long sleep.
void broker_fake_skip(uint64_t ms);

// The server reachable or not: while not, broker_open fails with
// "connection refused" and every open link is RECONNECTING; made reachable
// again, the links come back by themselves (those not lost on their own).
void broker_fake_set_reachable(bool reachable);

// One link's connection lost (RECONNECTING: sends fail, reads and beats see
// nothing, beats sent to it are missed) or back.
void broker_fake_set_lost(int16_t link, bool lost);

// While on, the link's sends are still stored (or found duplicate, or
// refused) by the server, but their answers never arrive: the ticket ends
// FAILED, as when a connection drops between storing and acknowledging.
void broker_fake_lose_answers(int16_t link, bool lose);

// How long a message id is remembered (real milliseconds).
void broker_fake_set_duplicate_window(uint64_t window_ms);

// Largest payload the server stores or passes on (bytes); 0 for no limit.
void broker_fake_set_max_payload(size_t bytes);

// The stored log of subject, as a test may check it (payloads in order).
size_t broker_fake_stored(const char* subject);
std::string broker_fake_payload(const char* subject, uint64_t seq);
