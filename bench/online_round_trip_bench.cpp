// A move's round trip md -> server -> md on loopback: the seat to move picks
// a legal move, seals it and sends it on its link; the other seat's reader
// gets it back from the log and its judge opens and accepts it. Against it,
// the same library's round trip alone (a publication with the same headers
// and its delivery by an ordered consumer) to the same md-server.
//   build/bin/online_round_trip_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstdio>

#include "online_support.h"
#include "platform/posix/broker_admin.h"

using namespace online_bench;

namespace {

server_test::TestServer& server() {
  static server_test::TestServer* s = [] {
    auto* made = new server_test::TestServer(std::string(MARU_BIN_DIR) + "/md-server");
    std::string error;
    if (!made->start(error)) std::fprintf(stderr, "online_round_trip_bench: %s\n", error.c_str());
    return made;
  }();
  return *s;
}

int16_t open_link() {
  char error[256] = "";
  const int16_t link = broker_open(server().url().c_str(), 5000, error, sizeof error);
  if (link == BROKER_NONE) std::fprintf(stderr, "online_round_trip_bench: %s\n", error);
  return link;
}

void BM_RawLibraryRoundTrip(benchmark::State& state) {
  // A game's log takes SERVER_MAX_MSGS_PER_GAME messages: a new subject
  // every few thousand round trips.
  constexpr int PER_SUBJECT = 4000;
  static int subjects = 0;
  char error[256] = "";
  int raw = -1, used = PER_SUBJECT;
  // As long as a sealed move of the online game.
  const std::string payload(120, 'm');
  for (auto _ : state) {
    if (used == PER_SUBJECT) {
      state.PauseTiming();
      if (raw >= 0) broker_raw_close(raw);
      char subject[64];
      std::snprintf(subject, sizeof subject, "maru.g.%016llx%016x", static_cast<unsigned long long>(broker_clock_ms()),
                    ++subjects);
      raw = broker_raw_open(server().url().c_str(), subject, error, sizeof error);
      used = 0;
      state.ResumeTiming();
      if (raw < 0) {
        state.SkipWithError(error);
        break;
      }
    }
    ++used;
    if (!broker_raw_round_trip(raw, payload)) {
      state.SkipWithError("round trip failed");
      break;
    }
  }
  if (raw >= 0) broker_raw_close(raw);
}
BENCHMARK(BM_RawLibraryRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MdMoveRoundTrip(benchmark::State& state) {
  const int16_t host = open_link(), joiner = open_link();
  if (host == BROKER_NONE || joiner == BROKER_NONE) {
    state.SkipWithError("no link");
    return;
  }
  std::mt19937 rng(7);
  uint64_t games = 0;
  auto table = std::make_unique<Table>();
  auto fresh = [&] {
    table = std::make_unique<Table>();
    return open_table(*table, bench_code(static_cast<uint64_t>(broker_clock_ms()), ++games), host, joiner);
  };
  if (!fresh()) {
    state.SkipWithError("game not opened");
    return;
  }
  for (auto _ : state) {
    int seat = seat_to_move(*table);
    OutgoingMessage out;
    // A game over, or near its log's length: the next one.
    if (seat < 0 || table->seats[0].game.last_seq > 4000 || !random_move(*table, seat, rng, out)) {
      state.PauseTiming();
      const bool opened = fresh();
      state.ResumeTiming();
      if (!opened) {
        state.SkipWithError("game not opened");
        break;
      }
      seat = seat_to_move(*table);
      if (!random_move(*table, seat, rng, out)) continue;
    }
    const uint32_t ticket = send(*table, seat, out);
    uint64_t seq = 0;
    char reason[256] = "";
    if (broker_sent(host == table->seats[seat].link ? host : joiner, ticket, 5000, seq, reason, sizeof reason) !=
        BROKER_STORED) {
      state.SkipWithError(reason);
      break;
    }
    // The other seat reads it back and judges it.
    const int other = 1 - seat;
    while (table->seats[other].game.last_seq < seq) read_seat(*table, other, 5000);
    // The sender's own reader keeps up too (outside the other's round trip
    // it would be, but its judgement is the next move's ground).
    while (table->seats[seat].game.last_seq < seq) read_seat(*table, seat, 5000);
  }
  state.counters["games"] = static_cast<double>(games);
  broker_close(host);
  broker_close(joiner);
}
BENCHMARK(BM_MdMoveRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
