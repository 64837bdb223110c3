// Abuse at one md-server: a few honest games' move latency quiet, and again
// while other connections flood the server with what a player may send:
// presence messages of the largest size allowed as fast as they go (with a
// listener that never reads its socket, cut off by the server), writes to a
// game's log (refused past its length), connections (refused past the
// server's limit) and subscriptions (refused past the limit). Measured: the
// honest moves' p50 and p99 quiet and flooded and their ratio, what the
// limits refused, and nats-server's CPU in each. Quiet and flooded moves are
// timed in turns (MARU_ABUSE_BLOCK moves each, 50), so that both see the
// same machine.
//
// A flooder is another machine: the floods run in a process of their own
// (this program again, with --flood), and the server, the honest games and
// the floods can each be held to their own CPUs:
//   MARU_ABUSE_SERVER_CPUS=11-14 MARU_ABUSE_HONEST_CPUS=3-4
//   MARU_ABUSE_FLOOD_CPUS=5-8 MARU_ABUSE_MOVES=1000 build/bin/online_abuse_bench
// (a list as taskset takes it: "0-3", "4,6"; unset, a part runs wherever
// this program was started). MARU_ABUSE_BEATERS: how many connections
// send presence beats (4); MARU_ABUSE_BEAT_BYTES: a beat's size (the
// largest a message may be); MARU_ABUSE_FLOOD_MBIT: their bytes a second
// together, in megabits, as through a network link (unset: as fast as
// they go).
#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "../tools/md_server/server_config.h"
#include "online_support.h"

using namespace online_bench;

namespace {

long env_number(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atol(text) : fallback;
}

// The CPUs listed in the environment variable (a list as taskset takes it);
// false when the list is bad. Unset: given is false.
bool cpus_of(const char* variable, cpu_set_t& set, bool& given) {
  CPU_ZERO(&set);
  const char* list = std::getenv(variable);
  given = list && *list;
  if (!given) return true;
  std::stringstream in(list);
  std::string part;
  while (std::getline(in, part, ',')) {
    int first = -1, last = -1;
    const int got = std::sscanf(part.c_str(), "%d-%d", &first, &last);
    if (got < 1 || first < 0) return false;
    if (got == 1) last = first;
    for (int cpu = first; cpu <= last && cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &set);
  }
  return CPU_COUNT(&set) > 0;
}

// Holds the calling thread (and what it starts or forks from now on) to the
// CPUs listed in the environment variable; false when the list is bad or
// the system refuses it. Unset: nothing changes.
bool hold_to_cpus(const char* variable) {
  cpu_set_t set;
  bool given = false;
  if (!cpus_of(variable, set, given)) return false;
  return !given || sched_setaffinity(0, sizeof set, &set) == 0;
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

// The time of nats-server's log line that holds text (local time,
// "2027/01/03 02:55:13.907144"), in Unix milliseconds; 0 when none has it.
double log_time_ms(const std::string& log, const char* text) {
  const size_t at = log.find(text);
  if (at == std::string::npos) return 0;
  const size_t line = log.rfind('\n', at) + 1;
  const size_t stamp = log.find("] ", line);
  if (stamp == std::string::npos || stamp > at) return 0;
  std::tm t{};
  double seconds = 0;
  if (std::sscanf(log.c_str() + stamp + 2, "%d/%d/%d %d:%d:%lf", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                  &t.tm_min, &seconds) != 6)
    return 0;
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  t.tm_isdst = -1;
  return static_cast<double>(std::mktime(&t)) * 1000 + seconds * 1000;
}

// A TCP connection to the server's loopback port, or -1.
int tcp_connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// --- the floods (the child process) -----------------------------------------

// Floods the server at url until its standard input ends; then prints what
// each flood did, one "name value" a line. "flooding" on a line of its own
// says that every flood has started.
int flood(const std::string& url) {
  const int port = std::atoi(url.substr(url.rfind(':') + 1).c_str());
  std::atomic<bool> flooding{true};
  std::atomic<uint64_t> beats{0}, log_stored{0}, log_refused{0}, subs_made{0};
  std::atomic<int> connections{0}, connections_refused{0}, started{0};
  std::vector<std::thread> floods;

  // A listener of the flooded subject that never reads its socket (a raw
  // connection: a client library would read and queue on its own side).
  // The server cuts it; when, its log says.
  const int deaf = tcp_connect(port);
  if (deaf < 0) return 1;
  const std::string hello = "CONNECT {\"verbose\":false,\"pedantic\":false}\r\nSUB maru.p.flood 1\r\nPING\r\n";
  if (write(deaf, hello.data(), hello.size()) != static_cast<ssize_t>(hello.size())) return 1;
  const auto deaf_since = std::chrono::system_clock::now().time_since_epoch();
  // The beats, all together held to MARU_ABUSE_FLOOD_MBIT megabits a
  // second when it is given (a flooder beyond a network link of that
  // speed); otherwise as fast as they go.
  const long beaters = env_number("MARU_ABUSE_BEATERS", 4);
  const long beat_size = std::clamp(env_number("MARU_ABUSE_BEAT_BYTES", SERVER_MAX_PAYLOAD), 1L,
                                    static_cast<long>(SERVER_MAX_PAYLOAD));
  const double link_bytes_per_ms = static_cast<double>(env_number("MARU_ABUSE_FLOOD_MBIT", 0)) * 1e6 / 8 / 1000;
  std::atomic<uint64_t> beat_bytes{0};
  for (long i = 0; i < beaters; ++i)
    floods.emplace_back([&] {
      const int16_t l = open_link(url);
      ++started;
      const std::string payload(static_cast<size_t>(beat_size), 'x');
      // What one beat takes on the wire: "PUB maru.p.flood N\r\n", the
      // payload, "\r\n".
      const uint64_t on_wire = payload.size() + 30;
      // Each its share of the link; time lost (the process stopped) is not
      // made up for with a burst.
      const double us_per_beat =
          link_bytes_per_ms > 0 ? static_cast<double>(on_wire) * 1000 * static_cast<double>(beaters) / link_bytes_per_ms
                                : 0;
      auto next = std::chrono::steady_clock::now();
      while (flooding) {
        if (us_per_beat > 0) {
          const auto now = std::chrono::steady_clock::now();
          if (now < next) {
            std::this_thread::sleep_until(next);
            continue;
          }
          next = std::max(next, now - std::chrono::milliseconds(10)) +
                 std::chrono::nanoseconds(static_cast<long>(us_per_beat * 1000));
        }
        if (broker_beat(l, "maru.p.flood", payload)) {
          ++beats;
          beat_bytes += on_wire;
        }
      }
      broker_close(l);
    });
  floods.emplace_back([&] {
    const int16_t l = open_link(url);
    ++started;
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
  floods.emplace_back([&] {
    std::vector<int16_t> mine;
    for (int k = 0; k < 400 && flooding; ++k) {
      const int16_t l = open_link(url, 1000);
      if (l == BROKER_NONE) {
        ++connections_refused;
      } else {
        ++connections;
        mine.push_back(l);
      }
    }
    ++started;
    while (flooding) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int16_t l : mine) broker_close(l);
  });
  floods.emplace_back([&] {
    const int16_t l = open_link(url);
    for (int k = 0; k < 200 && flooding; ++k)
      if (broker_listen(l, ("maru.p.many" + std::to_string(k)).c_str()) >= 0) ++subs_made;
    ++started;
    while (flooding) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    broker_close(l);
  });

  // Until the standard input ends (the bench closes it, or is gone).
  std::thread stop([&] {
    char c;
    while (read(STDIN_FILENO, &c, 1) > 0) {
    }
    flooding = false;
  });
  while (started < static_cast<int>(floods.size()) && flooding)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::printf("flooding\n");
  std::fflush(stdout);
  stop.join();
  for (std::thread& t : floods) t.join();
  close(deaf);
  std::printf("beat_bytes %llu\n", static_cast<unsigned long long>(beat_bytes));
  std::printf("beats_sent %llu\nlog_stored %llu\nlog_refused %llu\nsubs_made %llu\n",
              static_cast<unsigned long long>(beats), static_cast<unsigned long long>(log_stored),
              static_cast<unsigned long long>(log_refused), static_cast<unsigned long long>(subs_made));
  std::printf("conns_opened %d\nconns_refused %d\ndeaf_listening_since_ms %lld\n", connections.load(),
              connections_refused.load(),
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(deaf_since).count()));
  return 0;
}

// The flood process: this program with --flood, held to
// MARU_ABUSE_FLOOD_CPUS; its input and output are pipes of ours.
struct Flooder {
  pid_t pid = -1;
  int to = -1;     // its standard input: closed to end the floods
  FILE* from = nullptr;

  bool start(const std::string& url) {
    cpu_set_t cpus;
    bool pinned = false;
    if (!cpus_of("MARU_ABUSE_FLOOD_CPUS", cpus, pinned)) return false;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    self[n] = 0;
    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      if (pinned && sched_setaffinity(0, sizeof cpus, &cpus) != 0) _exit(2);
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      execl(self, self, "--flood", url.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to = in[1];
    from = fdopen(out[0], "r");
    if (pid < 0 || !from) return false;
    char line[256];
    return std::fgets(line, sizeof line, from) && std::string(line) == "flooding\n";
  }
  // Ends the floods; what they did.
  std::map<std::string, double> finish() {
    std::map<std::string, double> said;
    if (to >= 0) close(to);
    to = -1;
    char name[128];
    double value = 0;
    while (from && std::fscanf(from, "%127s %lf", name, &value) == 2) said[name] = value;
    if (from) std::fclose(from);
    from = nullptr;
    if (pid > 0) waitpid(pid, nullptr, 0);
    pid = -1;
    return said;
  }
  ~Flooder() {
    if (pid > 0) kill(pid, SIGKILL);
    finish();
  }
};

// --- the honest games -------------------------------------------------------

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
  // md-server and nats-server on their CPUs, the honest games on theirs.
  if (!hold_to_cpus("MARU_ABUSE_SERVER_CPUS")) {
    state.SkipWithError("MARU_ABUSE_SERVER_CPUS: not a list of this machine's CPUs");
    return;
  }
  const bool started = server.start(error);
  if (!hold_to_cpus("MARU_ABUSE_HONEST_CPUS")) {
    state.SkipWithError("MARU_ABUSE_HONEST_CPUS: not a list of this machine's CPUs");
    return;
  }
  if (!started) {
    state.SkipWithError(error.c_str());
    return;
  }
  const pid_t nats = server.nats_pid();
  Honest honest;
  honest.url = server.url();
  if (!honest.start(4)) {
    state.SkipWithError("the honest games did not open");
    return;
  }

  for (auto _ : state) {
    Flooder flooder;
    if (!flooder.start(server.url())) {
      state.SkipWithError("the flood process did not start");
      return;
    }
    // The beat floods are held back (their publishes stalled) while the
    // listener that never reads is still on: the honest moves are timed
    // once the server has cut it and the floods run at full speed.
    const std::string log_file = server.store() + "/nats-server.log";
    auto read_log = [&] {
      std::ifstream in(log_file);
      return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    for (int k = 0; k < 200 && read_log().find("Slow Consumer") == std::string::npos; ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // Quiet and flooded moves in turns of MARU_ABUSE_BLOCK moves (the flood
    // process stopped, then going on), so that both see the same machine:
    // what else runs on it changes from one second to the next.
    const int block = static_cast<int>(std::max(1L, env_number("MARU_ABUSE_BLOCK", 50)));
    std::vector<double> latencies[2];
    double wall[2] = {0, 0}, used[2] = {0, 0};
    bool ok = true;
    // How long the flood process ran in turns, for the beats' rate (those
    // sent before, held back by the listener that never read, are few).
    double running = 0;
    auto running_since = std::chrono::steady_clock::now();
    for (int done = 0; done < moves && ok; done += block)
      for (int flooding = 0; flooding < 2 && ok; ++flooding) {
        kill(flooder.pid, flooding ? SIGCONT : SIGSTOP);
        if (flooding)
          running_since = std::chrono::steady_clock::now();
        else if (done > 0)
          running += std::chrono::duration<double>(std::chrono::steady_clock::now() - running_since).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto from = std::chrono::steady_clock::now();
        const double cpu = cpu_seconds(nats);
        ok = honest.play(std::min(block, moves - done), latencies[flooding]);
        wall[flooding] += std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        used[flooding] += cpu_seconds(nats) - cpu;
      }
    running += std::chrono::duration<double>(std::chrono::steady_clock::now() - running_since).count();
    kill(flooder.pid, SIGCONT);
    std::map<std::string, double> said = flooder.finish();
    if (!ok) {
      state.SkipWithError("an honest move failed");
      return;
    }
    const std::vector<double>& quiet = latencies[0];
    const std::vector<double>& flooded = latencies[1];
    const double quiet_used = used[0], quiet_wall = wall[0], flood_used = used[1], flood_wall = wall[1];
    const std::string log = read_log();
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
    state.counters["server_cpu_quiet"] = quiet_used / std::max(1e-3, quiet_wall);
    state.counters["server_cpu_flood"] = flood_used / std::max(1e-3, flood_wall);
    for (const auto& [name, value] : said) state.counters[name] = value;
    // The beats' rate while the flood process ran.
    state.counters["beats_per_s"] = said["beats_sent"] / std::max(1e-3, running);
    state.counters["beat_mbit_per_s"] = said["beat_bytes"] * 8 / 1e6 / std::max(1e-3, running);
    state.counters.erase("beat_bytes");
    state.counters["log_slow_consumer"] = count("Slow Consumer");
    // How long the listener that never reads held on before it was cut.
    const double cut = log_time_ms(log, "Slow Consumer");
    if (cut > 0 && said.count("deaf_listening_since_ms"))
      state.counters["deaf_cut_after_ms"] = cut - said["deaf_listening_since_ms"];
    state.counters.erase("deaf_listening_since_ms");
    state.counters["log_slow_by_pending"] = count("Slow Consumer Detected: MaxPending");
    state.counters["log_slow_by_deadline"] = count("Slow Consumer Detected: WriteDeadline");
    state.counters["log_max_conns"] = count("maximum connections exceeded");
    state.counters["log_max_subs"] = count("maximum subscriptions exceeded");
  }
}
BENCHMARK(BM_FloodBesideHonestGames)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--flood") return flood(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
