// Load on md-server: many concurrent games, each a random legal move a
// second, played by the online game's own client code (sealing, the broker
// link, the judge) on both seats. Measured: a move's latency from its send
// to its acceptance by the other seat's judge (p50, p99, the longest), the
// nats-server processes' memory and CPU while the games run, and memory per
// game. On one server; on a cluster of three; and on a cluster of three
// whose stream leader is killed (SIGKILL) halfway: a move whose send fails
// is sent again with the same id, and at the end every move a server
// acknowledged must have reached both seats: moves_unread counts those in
// the log that a seat did not read back within 10 s, moves_lost those the
// log lacks, moves_unchecked those whose log the server did not answer for.
//   MARU_LOAD_GAMES=1000 MARU_LOAD_SECONDS=30 build/bin/online_load_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "online_support.h"

using namespace online_bench;

namespace {

long env_number(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atol(text) : fallback;
}

// Resident memory of a process, bytes.
double rss_bytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) * 1024.0;
  return 0;
}

// CPU time a process has used, seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atof(field.c_str());
    if (i == 15) stime = std::atof(field.c_str());
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Playing {
  std::unique_ptr<Table> table;
  uint64_t next_move_ms = 0;
  uint64_t stored_seq = 0;  // the in-flight move's seq once the server stored it
};

struct Results {
  std::vector<double> latencies_ms;
  std::vector<double> stored_ms;  // from the send to the server's answer
  std::vector<std::pair<uint64_t, uint64_t>> trace;  // (sent at, stored after), for MARU_LOAD_TRACE
  uint64_t moves = 0, refused = 0, ended = 0, reopened_failed = 0, resent = 0;
};

enum Setup { ONE_SERVER, CLUSTER, CLUSTER_KILLED };

void run_load(benchmark::State& state, Setup setup) {
  const int games = static_cast<int>(env_number("MARU_LOAD_GAMES", 1000));
  const int seconds = static_cast<int>(env_number("MARU_LOAD_SECONDS", 30));
  const int threads = static_cast<int>(env_number("MARU_LOAD_THREADS", 8));
  // One link a seat by default, as each player's md has its own.
  const int links_per_side = static_cast<int>(env_number("MARU_LOAD_LINKS", games));

  const int count = setup == ONE_SERVER ? 1 : 3;
  std::vector<std::unique_ptr<server_test::TestServer>> servers;
  std::string routes;
  std::vector<int> cluster_ports;
  for (int i = 0; i < count; ++i) {
    cluster_ports.push_back(server_test::free_port());
    routes += (i ? "," : "") + std::string("nats-route://127.0.0.1:") + std::to_string(cluster_ports.back());
  }
  for (int i = 0; i < count; ++i) {
    servers.push_back(std::make_unique<server_test::TestServer>(std::string(MARU_BIN_DIR) + "/md-server"));
    servers[i]->extra = {"--websocket=off"};
    if (count > 1)
      servers[i]->extra.insert(servers[i]->extra.end(),
                               {"--cluster=bench", "--cluster-listen=127.0.0.1:" + std::to_string(cluster_ports[i]),
                                "--routes=" + routes});
  }
  std::string error;
  for (auto& s : servers)
    if (!s->launch(error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  for (auto& s : servers)
    if (!s->wait_ready(error, 120000)) {
      state.SkipWithError(error.c_str());
      return;
    }
  std::vector<pid_t> nats;
  for (auto& s : servers) nats.push_back(s->nats_pid());
  auto rss_all = [&] {
    double sum = 0;
    for (pid_t p : nats) sum += rss_bytes(p);
    return sum;
  };
  auto cpu_all = [&] {
    double sum = 0;
    for (pid_t p : nats) sum += cpu_seconds(p);
    return sum;
  };
  // Links spread over the servers: each lists them all, starting at its own.
  auto urls_from = [&](int first) {
    std::string urls;
    for (int k = 0; k < count; ++k) urls += (k ? "," : "") + servers[static_cast<size_t>((first + k) % count)]->url();
    return urls;
  };
  std::vector<int16_t> links[2];
  for (auto& side : links)
    for (int i = 0; i < links_per_side; ++i) {
      char why[256] = "";
      const int16_t l = broker_open(urls_from(i).c_str(), 5000, why, sizeof why);
      if (l == BROKER_NONE) {
        state.SkipWithError(why);
        return;
      }
      side.push_back(l);
    }
  const double rss_empty = rss_all();

  // The games opened, each thread its share (the code's key derivation is
  // the slow part).
  const uint64_t run = broker_clock_ms();
  std::vector<Playing> playing(static_cast<size_t>(games));
  std::atomic<int> opened{0};
  std::atomic<uint64_t> codes{0};
  auto open_one = [&](Playing& p, std::mt19937& rng) {
    p.table = std::make_unique<Table>();
    const uint64_t n = codes++;
    const bool ok = open_table(*p.table, bench_code(run, n), links[0][n % links[0].size()],
                               links[1][n % links[1].size()]);
    p.next_move_ms = broker_clock_ms() + std::uniform_int_distribution<uint64_t>(0, 999)(rng);
    return ok;
  };
  {
    std::vector<std::thread> openers;
    for (int t = 0; t < threads; ++t)
      openers.emplace_back([&, t] {
        std::mt19937 rng(static_cast<unsigned>(t + 1));
        // A fresh cluster may refuse a reader for a moment: a game that did
        // not open is tried again with another code.
        for (int g = t; g < games; g += threads)
          for (int attempt = 0; attempt < 3; ++attempt)
            if (open_one(playing[static_cast<size_t>(g)], rng)) {
              ++opened;
              break;
            }
      });
    for (std::thread& o : openers) o.join();
  }
  if (opened != games) {
    state.SkipWithError("not every game opened");
    return;
  }
  const double rss_open = rss_all();

  std::vector<Results> results(static_cast<size_t>(threads));
  for (auto _ : state) {
    const double cpu_start = cpu_all();
    const uint64_t start = broker_clock_ms();
    const uint64_t end = start + static_cast<uint64_t>(seconds) * 1000;
    double rss_peak = rss_open;
    // Each game's first move at its own moment in the run's first second, as
    // players' moves fall: the moments drawn at opening have all passed by
    // now (opening takes many seconds), and games due together would go on
    // moving together, a second apart, as one burst.
    {
      std::mt19937 rng(7);
      for (Playing& p : playing) p.next_move_ms = start + std::uniform_int_distribution<uint64_t>(0, 999)(rng);
    }
    std::atomic<bool> running{true};
    std::thread watcher([&] {
      bool killed = setup != CLUSTER_KILLED;
      while (running) {
        rss_peak = std::max(rss_peak, rss_all());
        if (!killed && broker_clock_ms() >= start + static_cast<uint64_t>(seconds) * 500) {
          // The stream's leader: the server whose log says it took the lead.
          size_t lead = 0;
          for (size_t i = 0; i < servers.size(); ++i) {
            std::ifstream in(servers[i]->store() + "/nats-server.log");
            std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (log.find("new stream leader for 'MARU > MARU_GAMES'") != std::string::npos) lead = i;
          }
          nats[lead] = -1;  // its memory and CPU no longer counted
          servers[lead]->kill_nats(SIGKILL);
          killed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
    });
    std::vector<std::thread> players;
    for (int t = 0; t < threads; ++t)
      players.emplace_back([&, t] {
        std::mt19937 rng(static_cast<unsigned>(100 + t));
        Results& r = results[static_cast<size_t>(t)];
        while (broker_clock_ms() < end) {
          bool busy = false;
          for (int g = t; g < games; g += threads) {
            Playing& p = playing[static_cast<size_t>(g)];
            Table& table = *p.table;
            for (int seat = 0; seat < 2; ++seat)
              if (read_seat(table, seat, 0)) busy = true;
            const uint64_t now = broker_clock_ms();
            if (table.in_flight) {
              if (p.stored_seq == 0) {
                uint64_t seq = 0;
                char reason[256] = "";
                const BrokerSent sent =
                    broker_sent(table.seats[table.sender].link, table.ticket, 0, seq, reason, sizeof reason);
                if (sent == BROKER_STORED || sent == BROKER_DUPLICATE) {
                  p.stored_seq = seq;
                  r.stored_ms.push_back(static_cast<double>(now - table.sent_at_ms));
                  r.trace.emplace_back(table.sent_at_ms - start, now - table.sent_at_ms);
                } else if (sent == BROKER_FAILED) {
                  // The server lost: the same message again once connected,
                  // stored once.
                  if (broker_state(table.seats[table.sender].link) == BROKER_CONNECTED) {
                    table.ticket = send(table, table.sender, table.out);
                    ++r.resent;
                  }
                } else if (sent != BROKER_PENDING) {
                  ++r.refused;
                  table.in_flight = false;
                }
              }
              // Counted when the other seat's judge has it.
              if (p.stored_seq && table.seats[1 - table.sender].game.last_seq >= p.stored_seq &&
                  table.seats[table.sender].game.last_seq >= p.stored_seq) {
                r.latencies_ms.push_back(static_cast<double>(now - table.sent_at_ms));
                ++r.moves;
                table.in_flight = false;
                busy = true;
              }
              continue;
            }
            if (now < p.next_move_ms) continue;
            const int seat = seat_to_move(table);
            OutgoingMessage out;
            if (seat < 0 || table.seats[0].game.last_seq > 4000 || !random_move(table, seat, rng, out)) {
              ++r.ended;
              if (!open_one(p, rng)) ++r.reopened_failed;
              continue;
            }
            table.out = out;
            table.sender = seat;
            table.sent_at_ms = now;
            table.ticket = send(table, seat, table.out);
            table.in_flight = true;
            p.stored_seq = 0;
            p.next_move_ms = now + 1000;
            busy = true;
          }
          if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
    for (std::thread& p : players) p.join();
    running = false;
    watcher.join();
    const double elapsed = static_cast<double>(broker_clock_ms() - start) / 1000.0;
    const double cpu = cpu_all() - cpu_start;
    // Lost: a move the server acknowledged that a seat never read back
    // (each seat given up to 10 s more to read what is left).
    uint64_t lost = 0, unread = 0, unchecked = 0;
    const uint64_t drain_end = broker_clock_ms() + 10000;
    for (Playing& p : playing) {
      if (!p.stored_seq) continue;
      for (int seat = 0; seat < 2; ++seat)
        while (p.table->seats[seat].game.last_seq < p.stored_seq && broker_clock_ms() < drain_end)
          read_seat(*p.table, seat, 50);
      if (p.table->seats[0].game.last_seq < p.stored_seq || p.table->seats[1].game.last_seq < p.stored_seq) {
        // Unread, or missing from the log itself? (Unchecked when the
        // server does not say within 1 s.)
        uint64_t last = 0;
        char reason[256] = "";
        if (!broker_last_seq(p.table->seats[0].link, p.table->keys.log_subject.c_str(), 1000, last, reason,
                             sizeof reason))
          ++unchecked;
        else if (last >= p.stored_seq)
          ++unread;
        else
          ++lost;
      }
    }

    std::vector<double> all, stored;
    uint64_t moves = 0, refused = 0, ended = 0, failed = 0;
    for (const Results& r : results) {
      all.insert(all.end(), r.latencies_ms.begin(), r.latencies_ms.end());
      stored.insert(stored.end(), r.stored_ms.begin(), r.stored_ms.end());
      moves += r.moves;
      refused += r.refused;
      ended += r.ended;
      failed += r.reopened_failed;
    }
    if (const char* path = std::getenv("MARU_LOAD_TRACE")) {
      std::ofstream trace(path);
      for (const Results& r : results)
        for (const auto& [at, took] : r.trace) trace << at << ' ' << took << '\n';
    }
    std::sort(all.begin(), all.end());
    std::sort(stored.begin(), stored.end());
    auto quantile_of = [](const std::vector<double>& v, double q) {
      return v.empty() ? 0.0 : v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
    };
    auto quantile = [&](double q) { return quantile_of(all, q); };
    state.counters["stored_p50_ms"] = quantile_of(stored, 0.50);
    state.counters["stored_p99_ms"] = quantile_of(stored, 0.99);
    state.counters["games"] = games;
    state.counters["moves_per_s"] = static_cast<double>(moves) / elapsed;
    state.counters["p50_ms"] = quantile(0.50);
    state.counters["p99_ms"] = quantile(0.99);
    state.counters["max_ms"] = all.empty() ? 0.0 : all.back();
    state.counters["server_cpu_pct"] = 100.0 * cpu / elapsed;
    state.counters["server_rss_MiB"] = rss_peak / (1024.0 * 1024.0);
    state.counters["rss_per_game_KiB"] = (rss_open - rss_empty) / games / 1024.0;
    state.counters["refused"] = static_cast<double>(refused);
    state.counters["games_ended"] = static_cast<double>(ended);
    state.counters["reopen_failed"] = static_cast<double>(failed);
    state.counters["moves_lost"] = static_cast<double>(lost);
    state.counters["moves_unread"] = static_cast<double>(unread);
    state.counters["moves_unchecked"] = static_cast<double>(unchecked);
    uint64_t resent = 0;
    for (const Results& r : results) resent += r.resent;
    state.counters["resent"] = static_cast<double>(resent);
    state.counters["servers"] = count;
    state.counters["rss_each_server_MiB"] = rss_peak / count / (1024.0 * 1024.0);
  }
  for (auto& side : links)
    for (int16_t l : side) broker_close(l);
}
void BM_OneServerManyGames(benchmark::State& state) { run_load(state, ONE_SERVER); }
void BM_ThreeServerCluster(benchmark::State& state) { run_load(state, CLUSTER); }
void BM_ThreeServerClusterLeaderKilled(benchmark::State& state) { run_load(state, CLUSTER_KILLED); }
BENCHMARK(BM_OneServerManyGames)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ThreeServerCluster)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ThreeServerClusterLeaderKilled)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
