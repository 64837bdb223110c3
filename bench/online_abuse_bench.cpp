// Abuse at one md-server: a few honest games' move latency quiet, and again
// while other connections flood the server with what a player may send:
// presence messages as fast as they go (with a listener that never reads,
// cut off by the server's pending limit), writes to a game's log (refused
// past its length), connections (refused past the server's limit) and
// subscriptions (the connection closed past its limit). Measured: the
// honest moves' p50 and p99 in both phases and their ratio, and what the
// limits refused.
//   MARU_ABUSE_MOVES=300 build/bin/online_abuse_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "online_support.h"

using namespace online_bench;

namespace {

long env_number(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atol(text) : fallback;
}

int16_t open_link(const std::string& url, uint32_t wait_ms = 5000) {
  char why[256] = "";
  return broker_open(url.c_str(), wait_ms, why, sizeof why);
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

// Honest games played move after move, each move timed from its send to
// both seats' judges having it.
struct Honest {
  std::string url;
  uint64_t run = 0, opened = 0;
  std::vector<std::unique_ptr<Table>> tables;
  std::vector<int16_t> links;
  std::mt19937 rng{7};

  bool open(size_t i) {
    tables[i] = std::make_unique<Table>();
    return open_table(*tables[i], bench_code(run, opened++), links[2 * i], links[2 * i + 1]);
  }
  bool start(int games) {
    run = broker_clock_ms();
    tables.resize(static_cast<size_t>(games));
    for (int i = 0; i < 2 * games; ++i) {
      links.push_back(open_link(url));
      if (links.back() == BROKER_NONE) return false;
    }
    for (size_t i = 0; i < tables.size(); ++i)
      if (!open(i)) return false;
    return true;
  }
  // moves timed moves; false if one failed.
  bool play(int moves, std::vector<double>& latencies) {
    for (int n = 0; n < moves; ++n) {
      const size_t i = static_cast<size_t>(n) % tables.size();
      Table& t = *tables[i];
      const int seat = seat_to_move(t);
      OutgoingMessage out;
      if (seat < 0 || t.seats[0].game.last_seq > 400 || !random_move(t, seat, rng, out)) {
        if (!open(i)) return false;
        continue;
      }
      const auto start = std::chrono::steady_clock::now();
      if (!send_and_settle(t, seat, out)) return false;
      latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  ~Honest() {
    for (int16_t l : links) broker_close(l);
  }
};

void BM_FloodBesideHonestGames(benchmark::State& state) {
  const int moves = static_cast<int>(env_number("MARU_ABUSE_MOVES", 300));
  server_test::TestServer server(std::string(MARU_BIN_DIR) + "/md-server");
  server.extra = {"--websocket=off", "--max-connections=200"};
  std::string error;
  if (!server.start(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Honest honest;
  honest.url = server.url();
  if (!honest.start(4)) {
    state.SkipWithError("the honest games did not open");
    return;
  }

  for (auto _ : state) {
    std::vector<double> quiet, flooded;
    if (!honest.play(moves, quiet)) {
      state.SkipWithError("an honest move failed in the quiet");
      return;
    }

    std::atomic<bool> flooding{true};
    std::atomic<uint64_t> beats{0}, log_stored{0}, log_refused{0}, subs_made{0};
    std::atomic<int> connections{0}, connections_refused{0};
    std::vector<std::thread> flood;
    std::vector<int16_t> flood_links;
    // A listener of the flooded subject that never reads: the server cuts
    // it off once a megabyte waits for it.
    const int16_t deaf = open_link(server.url());
    const int16_t deaf_ear = broker_listen(deaf, "maru.p.flood");
    (void)deaf_ear;
    for (int i = 0; i < 4; ++i)
      flood.emplace_back([&] {
        const int16_t l = open_link(server.url());
        const std::string payload(4000, 'x');
        while (flooding)
          if (broker_beat(l, "maru.p.flood", payload)) ++beats;
        broker_close(l);
      });
    flood.emplace_back([&] {
      const int16_t l = open_link(server.url());
      const char* subject = "maru.g.f100df100df100df100df100df100df1";
      uint64_t n = 0, last = 0;
      while (flooding) {
        const std::string id = "flood" + std::to_string(n++);
        const uint32_t ticket = broker_send(l, subject, id.c_str(), last, "flood");
        uint64_t seq = 0;
        char reason[256] = "";
        BrokerSent sent = BROKER_PENDING;
        for (int k = 0; k < 50 && sent == BROKER_PENDING && flooding; ++k)
          sent = broker_sent(l, ticket, 100, seq, reason, sizeof reason);
        if (sent == BROKER_STORED) {
          ++log_stored;
          last = seq;
        } else if (sent == BROKER_WRONG_LAST) {
          broker_last_seq(l, subject, 1000, last, reason, sizeof reason);
          ++log_refused;
        } else {
          ++log_refused;
        }
      }
      broker_close(l);
    });
    flood.emplace_back([&] {
      std::vector<int16_t> mine;
      for (int k = 0; k < 400 && flooding; ++k) {
        const int16_t l = open_link(server.url(), 1000);
        if (l == BROKER_NONE) {
          ++connections_refused;
        } else {
          ++connections;
          mine.push_back(l);
        }
      }
      while (flooding) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      for (int16_t l : mine) broker_close(l);
    });
    flood.emplace_back([&] {
      const int16_t l = open_link(server.url());
      for (int k = 0; k < 200 && flooding; ++k)
        if (broker_listen(l, ("maru.p.many" + std::to_string(k)).c_str()) >= 0) ++subs_made;
      while (flooding) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      broker_close(l);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const bool ok = honest.play(moves, flooded);
    flooding = false;
    for (std::thread& t : flood) t.join();
    broker_close(deaf);
    if (!ok) {
      state.SkipWithError("an honest move failed in the flood");
      return;
    }
    std::ifstream in(server.store() + "/nats-server.log");
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto count = [&](const char* text) {
      double n = 0;
      for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
      return n;
    };
    state.counters["quiet_p50_ms"] = quantile(quiet, 0.50);
    state.counters["quiet_p99_ms"] = quantile(quiet, 0.99);
    state.counters["flood_p50_ms"] = quantile(flooded, 0.50);
    state.counters["flood_p99_ms"] = quantile(flooded, 0.99);
    state.counters["p99_ratio"] = quantile(flooded, 0.99) / std::max(1e-3, quantile(quiet, 0.99));
    state.counters["beats_sent"] = static_cast<double>(beats);
    state.counters["log_stored"] = static_cast<double>(log_stored);
    state.counters["log_refused"] = static_cast<double>(log_refused);
    state.counters["conns_opened"] = static_cast<double>(connections);
    state.counters["conns_refused"] = static_cast<double>(connections_refused);
    state.counters["log_slow_consumer"] = count("Slow Consumer");
    state.counters["log_max_conns"] = count("maximum connections exceeded");
    state.counters["log_max_subs"] = count("maximum subscriptions exceeded");
  }
}
BENCHMARK(BM_FloodBesideHonestGames)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
