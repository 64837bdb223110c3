// Load on md-server: many concurrent games, each a random legal move a
// second, played by the online game's own client code (sealing, the broker
// link, the judge) on both seats. Measured: a move's latency from its send
// to its acceptance by the other seat's judge (p50, p99, the longest), each
// nats-server process's memory and CPU while the games run, and memory per
// game. On one server; on a cluster of three; and on a cluster of three
// whose stream leader is killed (SIGKILL) halfway: a move whose send fails
// is sent again with the same id.
//
// At the end every move a server acknowledged is looked for in its game's
// log: in what both seats read and judged, or, for a seat whose reader did
// not read on (readers_stuck), in the log read afresh by a new reader.
// moves_lost counts acknowledged moves not found there as accepted moves,
// moves_repeated messages the judge refused as repeats, moves_unchecked
// those of games whose log could not be read. longest_gap_ms is the longest
// time one game went without a move counted (about a second when all is
// well: a game moves once a second); after a kill, recovered_ms is the time
// from the kill until every game had a move sent after it counted, and
// games_not_recovered those that never did.
//
//   MARU_LOAD_GAMES=1000 MARU_LOAD_SECONDS=30 build/bin/online_load_bench
//   MARU_LOAD_LINKS=N      links a side in all (default one a game); a link carries
//                          at most 31 readers (two subscriptions each, of the
//                          64 the server allows a connection)
//   MARU_LOAD_PROCS=N      processes playing the games (default one for each
//                          1000 games), each its share of the games and links
//   MARU_LOAD_THREADS=N    threads of each process playing its games (default 4)
//   MARU_LOAD_SERVER_OPTIONS="--max-connections=N ..."  more md-server options
//   MARU_LOAD_TRACE=FILE   each move's send time and the server's answer time
//   MARU_LOAD_LOGS=DIR     the servers' logs kept there
//   MARU_LOAD_SHOW_LOST=1  what both judges saw of a game that lost a move
//   MARU_LOAD_IDLE_LOOK_MS=N  how often the readers of a game with no move in
//                          flight are looked at (default 250; 0: never, which
//                          leaves out the questions a reader asks once a second)
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// Resident memory of a process, bytes.
double rss_bytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) * 1024.0;
  return 0;
}

// Words of a space-separated list.
std::vector<std::string> words_of(const char* text) {
  std::vector<std::string> out;
  std::istringstream in(text ? text : "");
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// As many open files as the system lets this process have (each link is a
// socket, and the servers started from here inherit the limit).
void raise_file_limit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
  }
}

struct Playing {
  std::unique_ptr<Table> table;
  uint64_t next_move_ms = 0;
  uint64_t stored_seq = 0;     // the in-flight move's seq once the server stored it
  bool resend = false;         // its send failed: sent again once the link is back
  uint64_t resend_wait_ms = 0; // after a failed send, as md waits: 100 ms doubling to 2 s, spread
  uint64_t resend_at_ms = 0;
  std::vector<uint64_t> acked; // the seqs of the moves the server acknowledged
  uint64_t stored_at_ms = 0;   // when the server's answer for it came
  uint64_t look_at_ms = 0;     // when its readers are next looked at while no move is in flight
};

// What the end's look at the logs found.
struct LogCheck {
  uint64_t acked = 0, lost = 0, repeated = 0, ignored = 0, unchecked = 0, stuck_readers = 0, unanswered = 0;
  void add(const LogCheck& o) {
    acked += o.acked;
    lost += o.lost;
    repeated += o.repeated;
    ignored += o.ignored;
    unchecked += o.unchecked;
    stuck_readers += o.stuck_readers;
    unanswered += o.unanswered;
  }
};

// The acknowledged seqs that game did not accept as moves.
uint64_t missing_moves(const OnlineGame& game, const std::vector<uint64_t>& acked) {
  uint64_t missing = 0;
  for (uint64_t seq : acked) {
    const auto it = std::lower_bound(game.moves.begin(), game.moves.end(), seq,
                                     [](const OnlineMove& m, uint64_t s) { return m.seq < s; });
    if (it == game.moves.end() || it->seq != seq) ++missing;
  }
  return missing;
}

// The game's log read from its start by a new reader on link and judged
// afresh, up to its last message; false when it could not be read whole
// within wait_ms.
bool read_afresh(const Table& t, int16_t link, uint32_t wait_ms, OnlineGame& game) {
  uint64_t last = 0;
  char reason[256] = "";
  if (!broker_last_seq(link, t.keys.log_subject.c_str(), wait_ms, last, reason, sizeof reason)) return false;
  const int16_t reader = broker_follow(link, t.keys.log_subject.c_str(), 1, reason, sizeof reason);
  if (reader == BROKER_NONE) return false;
  const uint64_t deadline = broker_clock_ms() + wait_ms;
  BrokerMessage m;
  while (game.last_seq < last && broker_clock_ms() < deadline) {
    const BrokerRead got = broker_next(reader, 100, m);
    if (got == BROKER_LOST) break;
    if (got != BROKER_MESSAGE) continue;
    std::lock_guard<std::mutex> hold(rules_lock());
    judge_message(game, t.keys, m.seq, m.time_ms, m.payload);
  }
  broker_unfollow(reader);
  return game.last_seq >= last;
}

// Looks for every acknowledged move of p in its log, once no more is sent
// in it: the in-flight move's answer waited for (at most 5 s), each seat
// given until drain_end to read up to the last acknowledged move, and the
// log read afresh (until check_end at the latest) where a seat did not.
LogCheck check_game(Playing& p, uint64_t drain_end, uint64_t check_end) {
  LogCheck c;
  Table& t = *p.table;
  if (t.in_flight && p.resend) {
    ++c.unanswered;
  } else if (t.in_flight && p.stored_seq == 0) {
    uint64_t seq = 0;
    char reason[256] = "";
    const BrokerSent sent = broker_sent(t.seats[t.sender].link, t.ticket, 5000, seq, reason, sizeof reason);
    if (sent == BROKER_STORED || sent == BROKER_DUPLICATE)
      p.acked.push_back(seq);
    else
      ++c.unanswered;
  }
  t.in_flight = false;
  c.acked = p.acked.size();
  const uint64_t wanted = p.acked.empty() ? 0 : p.acked.back();
  for (int seat = 0; seat < 2; ++seat) {
    while (t.seats[seat].game.last_seq < wanted && broker_clock_ms() < drain_end) read_seat(t, seat, 50);
    if (t.seats[seat].game.last_seq < wanted) ++c.stuck_readers;
  }
  const OnlineGame* judged = &t.seats[0].game;
  OnlineGame fresh;
  if (c.stuck_readers) {
    // Read afresh: through a link that is connected, the seats' first.
    int16_t link = t.seats[0].link;
    if (broker_state(link) != BROKER_CONNECTED) link = t.seats[1].link;
    const uint64_t now = broker_clock_ms();
    if (now >= check_end || !read_afresh(t, link, static_cast<uint32_t>(std::min<uint64_t>(10000, check_end - now)), fresh)) {
      c.unchecked = c.acked;
      return c;
    }
    judged = &fresh;
    c.lost = missing_moves(fresh, p.acked);
  } else {
    c.lost = std::max(missing_moves(t.seats[0].game, p.acked), missing_moves(t.seats[1].game, p.acked));
  }
  if (c.lost && std::getenv("MARU_LOAD_SHOW_LOST")) {
    // What the judges saw of a game that lost an acknowledged move.
    std::ostringstream say;
    say << "lost in " << t.keys.log_subject << ": acked";
    for (uint64_t seq : p.acked) say << ' ' << seq;
    for (int seat = 0; seat < 2; ++seat) {
      const OnlineGame& g = t.seats[seat].game;
      say << "; seat " << seat << " last " << g.last_seq << " moves";
      for (const OnlineMove& m : g.moves) say << ' ' << m.seq;
      say << " verdicts";
      for (int v = 0; v < JUDGE_VERDICTS; ++v) say << ' ' << g.verdicts[v];
    }
    std::fprintf(stderr, "%s\n", say.str().c_str());
  }
  c.repeated = judged->verdicts[JUDGE_DUPLICATE];
  for (int v = 0; v < JUDGE_VERDICTS; ++v)
    if (v != JUDGE_ACCEPTED && v != JUDGE_DUPLICATE) c.ignored += judged->verdicts[v];
  return c;
}

void close_readers(Table& t) {
  for (SeatEnd& s : t.seats) {
    broker_unfollow(s.reader);
    s.reader = BROKER_NONE;
  }
}

// --- a worker: one process playing its share of the games --------------------------
//
// The games are played by several processes, as players' programs are: in
// one process all links share libnats's timer list and the broker link's
// handle table, each behind one lock, and with thousands of readers one
// process spent more than the servers it measured.

// What a worker is told, in its environment.
struct WorkerPlan {
  int index = 0;
  int first_game = 0;  // the run's number of its first game
  int games = 0;
  int links_per_side = 0;
  int first_link = 0;  // the run's number of its first link (for spreading them over the servers)
  int threads = 4;
  uint64_t idle_look_ms = 250;  // how often the readers of a game with no move in flight are looked at (0: never)
  uint64_t run = 0;
  std::vector<std::string> urls;  // the servers, in order
  std::string records;            // where its moves are written
};

// One counted move: its game (the run's number), its send and when both
// seats had judged it (ms from the run's start), and the server's answer
// time.
struct MoveRecord {
  int game = 0;
  uint64_t sent = 0, done = 0, stored_ms = 0;
};

struct WorkerCounts {
  uint64_t moves = 0, refused = 0, ended = 0, reopen_failed = 0, resent = 0, refollowed = 0;
  LogCheck check;
};

// A line from fd (without its end), waiting until deadline; false at the
// end of input or the deadline.
bool read_line(int fd, std::string& pending, uint64_t deadline, std::string& line) {
  for (;;) {
    const size_t end = pending.find('\n');
    if (end != std::string::npos) {
      line = pending.substr(0, end);
      pending.erase(0, end + 1);
      return true;
    }
    const uint64_t now = broker_clock_ms();
    if (now >= deadline) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::min<uint64_t>(200, deadline - now))) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<size_t>(n));
  }
}

void say_line(int fd, const std::string& text) {
  const std::string line = text + "\n";
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// The worker's whole life: opens its links and games, says "opened", plays
// from the start to the end it is given ("go START END", monotonic ms),
// looks for every acknowledged move in its log, writes its moves and says
// "done" with its counts. It then ends without closing anything (libnats
// 3.4 can deliver a message to a subscription being destroyed; an ending
// process has nothing to deliver to).
int worker_main(const WorkerPlan& plan) {
  raise_file_limit();
  auto urls_from = [&](int first) {
    std::string urls;
    const int count = static_cast<int>(plan.urls.size());
    for (int k = 0; k < count; ++k) urls += (k ? "," : "") + plan.urls[static_cast<size_t>((first + k) % count)];
    return urls;
  };
  std::vector<int16_t> links[2];
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < plan.links_per_side; ++i) {
      char why[256] = "";
      const int16_t l = broker_open(urls_from(plan.first_link + side * plan.links_per_side + i).c_str(), 5000, why,
                                    sizeof why);
      if (l == BROKER_NONE) {
        say_line(STDOUT_FILENO, std::string("failed ") + why);
        return 1;
      }
      links[side].push_back(l);
    }
  std::vector<Playing> playing(static_cast<size_t>(plan.games));
  // Each worker's codes of its own (plan.run differs), past its first games'
  // for the games that end and start again.
  std::atomic<uint64_t> codes{0};
  std::atomic<int> opened{0};
  auto open_one = [&](Playing& p, std::mt19937& rng) {
    if (p.table) close_readers(*p.table);
    p.table = std::make_unique<Table>();
    p.acked.clear();
    p.stored_seq = 0;
    p.resend = false;
    const uint64_t n = codes++;
    const bool ok = open_table(*p.table, bench_code(plan.run, n), links[0][n % links[0].size()],
                               links[1][n % links[1].size()]);
    p.next_move_ms = broker_clock_ms() + std::uniform_int_distribution<uint64_t>(0, 999)(rng);
    return ok;
  };
  {
    std::vector<std::thread> openers;
    for (int t = 0; t < plan.threads; ++t)
      openers.emplace_back([&, t] {
        std::mt19937 rng(static_cast<unsigned>(plan.index * 1000 + t + 1));
        // A fresh cluster may refuse a reader for a moment: a game that did
        // not open is tried again with another code.
        for (int g = t; g < plan.games; g += plan.threads)
          for (int attempt = 0; attempt < 3; ++attempt)
            if (open_one(playing[static_cast<size_t>(g)], rng)) {
              ++opened;
              break;
            }
      });
    for (std::thread& o : openers) o.join();
  }
  if (opened != plan.games) {
    say_line(STDOUT_FILENO, "failed only " + std::to_string(opened.load()) + " of " + std::to_string(plan.games) +
                                " games opened");
    return 1;
  }
  say_line(STDOUT_FILENO, "opened");
  std::string pending, line;
  if (!read_line(STDIN_FILENO, pending, broker_clock_ms() + 3600 * 1000, line) || line.rfind("go ", 0) != 0) return 1;
  uint64_t start = 0, end = 0;
  {
    std::istringstream words(line.substr(3));
    words >> start >> end;
  }

  const int threads = plan.threads;
  std::vector<WorkerCounts> counts(static_cast<size_t>(threads));
  std::vector<std::vector<MoveRecord>> records(static_cast<size_t>(threads));
  {
    // Each game's first move at its own moment in the run's first second, as
    // players' moves fall (games due together would go on moving together,
    // a second apart, as one burst).
    std::mt19937 rng(static_cast<unsigned>(7 + plan.index));
    for (Playing& p : playing) p.next_move_ms = start + std::uniform_int_distribution<uint64_t>(0, 999)(rng);
  }
  while (broker_clock_ms() < start) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::vector<std::thread> players;
  for (int t = 0; t < threads; ++t)
    players.emplace_back([&, t] {
      std::mt19937 rng(static_cast<unsigned>(100 + plan.index * 1000 + t));
      WorkerCounts& r = counts[static_cast<size_t>(t)];
      std::vector<MoveRecord>& mine = records[static_cast<size_t>(t)];
      while (broker_clock_ms() < end) {
        bool busy = false;
        for (int g = t; g < plan.games; g += threads) {
          Playing& p = playing[static_cast<size_t>(g)];
          Table& table = *p.table;
          // Only a game whose move in flight the server has stored has
          // anything new to read (every message of its log is one of this
          // run's sends); the others are looked at four times a second, so
          // their readers still ask the server once a second as a player's
          // md does. (Looking at every game waiting for an answer on every
          // round takes the cores the servers need once answers are slow.)
          const uint64_t before = broker_clock_ms();
          // Seats that disagree (after a refused send, one may not have read
          // what the other has) are read until they agree.
          const bool behind = table.seats[0].game.last_seq != table.seats[1].game.last_seq;
          if ((table.in_flight && p.stored_seq) || behind || (plan.idle_look_ms && before >= p.look_at_ms)) {
            p.look_at_ms = before + plan.idle_look_ms;
            for (int seat = 0; seat < 2; ++seat) {
              const int16_t reader = table.seats[seat].reader;
              if (read_seat(table, seat, 0)) busy = true;
              if (table.seats[seat].reader != reader) ++r.refollowed;
            }
          }
          const uint64_t now = broker_clock_ms();
          if (table.in_flight) {
            if (p.resend && now >= p.resend_at_ms && broker_state(table.seats[table.sender].link) == BROKER_CONNECTED) {
              table.ticket = send(table, table.sender, table.out);
              p.resend = false;
              ++r.resent;
            }
            if (p.stored_seq == 0 && !p.resend) {
              uint64_t seq = 0;
              char reason[256] = "";
              const BrokerSent sent =
                  broker_sent(table.seats[table.sender].link, table.ticket, 0, seq, reason, sizeof reason);
              if (sent == BROKER_STORED || sent == BROKER_DUPLICATE) {
                p.resend_wait_ms = 0;
                p.stored_seq = seq;
                p.stored_at_ms = now;
                p.acked.push_back(seq);
              } else if (sent == BROKER_FAILED) {
                // The server lost: the same message again once connected,
                // stored once.
                p.resend = true;
                p.resend_wait_ms = std::min<uint64_t>(2000, p.resend_wait_ms ? 2 * p.resend_wait_ms : 100);
                p.resend_at_ms = now + p.resend_wait_ms / 2 + rng() % (p.resend_wait_ms / 2 + 1);
              } else if (sent != BROKER_PENDING) {
                ++r.refused;
                table.in_flight = false;
              }
            }
            // Counted when both seats' judges have it.
            if (p.stored_seq && table.seats[1 - table.sender].game.last_seq >= p.stored_seq &&
                table.seats[table.sender].game.last_seq >= p.stored_seq) {
              mine.push_back(MoveRecord{plan.first_game + g, table.sent_at_ms - start, now - start,
                                        p.stored_at_ms - table.sent_at_ms});
              ++r.moves;
              table.in_flight = false;
              busy = true;
            }
            continue;
          }
          // A seat moves on its own judgement, as md does: only once both
          // seats have read the same log (the seat to move is then the same
          // in both).
          if (now < p.next_move_ms || table.seats[0].game.last_seq != table.seats[1].game.last_seq) continue;
          const int seat = seat_to_move(table);
          OutgoingMessage out;
          if (seat < 0 || table.seats[0].game.last_seq > 4000 || !random_move(table, seat, rng, out)) {
            ++r.ended;
            r.check.add(check_game(p, now + 10000, now + 20000));
            if (!open_one(p, rng)) ++r.reopen_failed;
            continue;
          }
          table.out = out;
          table.sender = seat;
          table.sent_at_ms = now;
          table.ticket = send(table, seat, table.out);
          table.in_flight = true;
          p.stored_seq = 0;
          p.resend = false;
          p.resend_wait_ms = 0;
          p.next_move_ms = now + 1000;
          busy = true;
        }
        if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  for (std::thread& p : players) p.join();

  // Every acknowledged move looked for in its log, the threads sharing the
  // games; the seats have 30 s in all to read what is left.
  const uint64_t drain_end = broker_clock_ms() + 30000;
  std::vector<std::thread> checkers;
  for (int t = 0; t < threads; ++t)
    checkers.emplace_back([&, t] {
      for (int g = t; g < plan.games; g += threads)
        counts[static_cast<size_t>(t)].check.add(
            check_game(playing[static_cast<size_t>(g)], drain_end, drain_end + 60000));
    });
  for (std::thread& c : checkers) c.join();

  WorkerCounts all;
  {
    std::ofstream out(plan.records);
    for (int t = 0; t < threads; ++t) {
      const WorkerCounts& c = counts[static_cast<size_t>(t)];
      all.moves += c.moves;
      all.refused += c.refused;
      all.ended += c.ended;
      all.reopen_failed += c.reopen_failed;
      all.resent += c.resent;
      all.refollowed += c.refollowed;
      all.check.add(c.check);
      for (const MoveRecord& m : records[static_cast<size_t>(t)])
        out << m.game << ' ' << m.sent << ' ' << m.done << ' ' << m.stored_ms << '\n';
    }
  }
  const LogCheck& c = all.check;
  std::ostringstream done;
  done << "done " << all.moves << ' ' << all.refused << ' ' << all.ended << ' ' << all.reopen_failed << ' '
       << all.resent << ' ' << all.refollowed << ' ' << c.acked << ' ' << c.lost << ' ' << c.repeated << ' '
       << c.ignored << ' ' << c.unchecked << ' ' << c.stuck_readers << ' ' << c.unanswered;
  say_line(STDOUT_FILENO, done.str());
  return 0;
}

// The worker's plan from its environment; false when this process is not one.
bool worker_plan(WorkerPlan& plan) {
  const char* index = std::getenv("MARU_LOAD_WORKER");
  if (!index || !*index) return false;
  plan.index = std::atoi(index);
  plan.first_game = static_cast<int>(env_number("MARU_LOAD_WORKER_FIRST", 0));
  plan.games = static_cast<int>(env_number("MARU_LOAD_WORKER_GAMES", 0));
  plan.links_per_side = static_cast<int>(env_number("MARU_LOAD_WORKER_LINKS", 1));
  plan.first_link = static_cast<int>(env_number("MARU_LOAD_WORKER_FIRST_LINK", 0));
  plan.threads = static_cast<int>(env_number("MARU_LOAD_THREADS", 4));
  plan.run = static_cast<uint64_t>(env_number("MARU_LOAD_WORKER_RUN", 1));
  plan.idle_look_ms = static_cast<uint64_t>(env_number("MARU_LOAD_IDLE_LOOK_MS", 250));
  const char* records = std::getenv("MARU_LOAD_WORKER_RECORDS");
  plan.records = records ? records : "";
  std::istringstream urls(std::getenv("MARU_LOAD_WORKER_URLS") ? std::getenv("MARU_LOAD_WORKER_URLS") : "");
  for (std::string u; std::getline(urls, u, ',');) plan.urls.push_back(u);
  return true;
}

// A worker started by the benchmark: its pipes and its PID.
struct Worker {
  pid_t pid = -1;
  int to = -1, from = -1;  // its input and output
  std::string pending;
  int games = 0;
};

// Starts this program as worker index with plan's environment.
bool start_worker(const WorkerPlan& plan, Worker& w, std::string& error) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) {
    error = "no pipe";
    return false;
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "MARU_LOAD_WORKER", 16) != 0) env.push_back(*e);
  std::string urls;
  for (size_t i = 0; i < plan.urls.size(); ++i) urls += (i ? "," : "") + plan.urls[i];
  env.push_back("MARU_LOAD_WORKER=" + std::to_string(plan.index));
  env.push_back("MARU_LOAD_WORKER_FIRST=" + std::to_string(plan.first_game));
  env.push_back("MARU_LOAD_WORKER_GAMES=" + std::to_string(plan.games));
  env.push_back("MARU_LOAD_WORKER_LINKS=" + std::to_string(plan.links_per_side));
  env.push_back("MARU_LOAD_WORKER_FIRST_LINK=" + std::to_string(plan.first_link));
  env.push_back("MARU_LOAD_WORKER_RUN=" + std::to_string(plan.run));
  env.push_back("MARU_LOAD_WORKER_RECORDS=" + plan.records);
  env.push_back("MARU_LOAD_WORKER_URLS=" + urls);
  env.push_back("MARU_LOAD_THREADS=" + std::to_string(plan.threads));
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, nullptr};
  const pid_t parent = getpid();
  w.pid = fork();
  if (w.pid == 0) {
    // The worker ends with the benchmark.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    execve(self, argv, envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (w.pid < 0) {
    close(in[1]);
    close(out[0]);
    error = "can't start a worker";
    return false;
  }
  w.to = in[1];
  w.from = out[0];
  w.games = plan.games;
  return true;
}

// Ends a worker (by its PID) and closes its pipes.
void end_worker(Worker& w) {
  if (w.to >= 0) close(w.to);
  if (w.from >= 0) close(w.from);
  w.to = w.from = -1;
  if (w.pid <= 0) return;
  // A worker that said "done" ends by itself; one that did not is killed.
  const uint64_t deadline = broker_clock_ms() + 5000;
  int status = 0;
  while (waitpid(w.pid, &status, WNOHANG) == 0) {
    if (broker_clock_ms() >= deadline) {
      kill(w.pid, SIGKILL);
      waitpid(w.pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  w.pid = -1;
}

enum Setup { ONE_SERVER, CLUSTER, CLUSTER_KILLED };

void run_load(benchmark::State& state, Setup setup) {
  const int games = static_cast<int>(env_number("MARU_LOAD_GAMES", 1000));
  const int seconds = static_cast<int>(env_number("MARU_LOAD_SECONDS", 30));
  // One link a seat by default, as each player's md has its own.
  const int links_per_side = std::max(1, static_cast<int>(env_number("MARU_LOAD_LINKS", games)));
  const int procs = std::max(1, std::min(games, static_cast<int>(env_number("MARU_LOAD_PROCS", (games + 999) / 1000))));
  const int threads = static_cast<int>(env_number("MARU_LOAD_THREADS", 4));
  // A link's readers are subscriptions of its connection (two each: the
  // subject's publications and the answers to its questions), as are the
  // library's one for answers and one more to spare.
  const int links_each = std::max(1, links_per_side / procs);
  const int readers_per_link = ((games + procs - 1) / procs + links_each - 1) / links_each;
  if (2 * readers_per_link + 2 > SERVER_MAX_SUBSCRIPTIONS) {
    state.SkipWithError(("MARU_LOAD_LINKS too few: " + std::to_string(readers_per_link) +
                         " readers a link, the server allows " + std::to_string(SERVER_MAX_SUBSCRIPTIONS) +
                         " subscriptions a connection")
                            .c_str());
    return;
  }
  raise_file_limit();

  const int count = setup == ONE_SERVER ? 1 : 3;
  std::vector<std::unique_ptr<server_test::TestServer>> servers;
  std::string routes;
  std::vector<int> cluster_ports;
  for (int i = 0; i < count; ++i) {
    cluster_ports.push_back(server_test::free_port());
    routes += (i ? "," : "") + std::string("nats-route://127.0.0.1:") + std::to_string(cluster_ports.back());
  }
  const std::vector<std::string> server_options = words_of(std::getenv("MARU_LOAD_SERVER_OPTIONS"));
  const server_test::SecretFile secret("bench-cluster-secret");
  for (int i = 0; i < count; ++i) {
    servers.push_back(std::make_unique<server_test::TestServer>(std::string(MARU_BIN_DIR) + "/md-server"));
    servers[i]->extra = {"--websocket=off"};
    if (count > 1)
      servers[i]->extra.insert(servers[i]->extra.end(),
                               {"--cluster=bench", "--cluster-listen=127.0.0.1:" + std::to_string(cluster_ports[i]),
                                "--routes=" + routes, secret.option()});
    servers[i]->extra.insert(servers[i]->extra.end(), server_options.begin(), server_options.end());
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
  // -1 for a server killed: its figures are those up to its end.
  auto rss_all = [&] {
    double sum = 0;
    for (pid_t p : nats)
      if (p > 0) sum += rss_bytes(p);
    return sum;
  };
  const double rss_empty = rss_all();

  // The workers, each its share of the games and links, opening them.
  char dir[] = "/tmp/maru_load_XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no folder for the workers' records");
    return;
  }
  const std::string records_dir = dir;
  std::vector<Worker> workers(static_cast<size_t>(procs));
  auto end_all = [&] {
    for (Worker& w : workers) end_worker(w);
    // MARU_LOAD_LOGS=DIR keeps each server's log (DIR/server0.log, ...).
    if (const char* logs = std::getenv("MARU_LOAD_LOGS"))
      for (size_t i = 0; i < servers.size(); ++i)
        std::filesystem::copy_file(servers[i]->store() + "/nats-server.log",
                                   std::string(logs) + "/server" + std::to_string(i) + ".log",
                                   std::filesystem::copy_options::overwrite_existing);
    for (auto& s : servers) s->stop(SIGTERM);
    std::filesystem::remove_all(records_dir);
  };
  std::vector<std::string> urls;
  for (auto& s : servers) urls.push_back(s->url());
  const uint64_t run = broker_clock_ms();
  const uint64_t open_start = broker_clock_ms();
  for (int i = 0, first = 0; i < procs; ++i) {
    WorkerPlan plan;
    plan.index = i;
    plan.first_game = first;
    plan.games = games / procs + (i < games % procs ? 1 : 0);
    plan.links_per_side = std::min(links_each, plan.games);
    plan.first_link = i * 2 * links_each;
    plan.threads = threads;
    plan.run = run + static_cast<uint64_t>(i);
    plan.urls = urls;
    plan.records = records_dir + "/worker" + std::to_string(i);
    first += plan.games;
    if (!start_worker(plan, workers[static_cast<size_t>(i)], error)) {
      state.SkipWithError(error.c_str());
      end_all();
      return;
    }
  }
  for (Worker& w : workers) {
    std::string line;
    if (!read_line(w.from, w.pending, broker_clock_ms() + 600000, line) || line != "opened") {
      state.SkipWithError(("a worker did not open its games: " + line).c_str());
      end_all();
      return;
    }
  }
  const double open_seconds = static_cast<double>(broker_clock_ms() - open_start) / 1000.0;
  const double rss_open = rss_all();

  for (auto _ : state) {
    std::vector<double> cpu_start, cpu_end, rss_peak(nats.size(), 0.0);
    for (pid_t p : nats) cpu_start.push_back(cpu_seconds(p));
    cpu_end = cpu_start;
    std::vector<double> client_cpu_start, client_cpu_end;
    for (const Worker& w : workers) client_cpu_start.push_back(cpu_seconds(w.pid));
    client_cpu_end = client_cpu_start;
    const uint64_t start = broker_clock_ms() + 500;
    const uint64_t end = start + static_cast<uint64_t>(seconds) * 1000;
    for (Worker& w : workers) say_line(w.to, "go " + std::to_string(start) + " " + std::to_string(end));
    double rss_peak_all = rss_open;
    std::atomic<bool> running{true};
    uint64_t killed_at = 0;  // ms from the start
    int killed = -1;
    std::thread watcher([&] {
      bool kill_done = setup != CLUSTER_KILLED;
      while (running) {
        const uint64_t now = broker_clock_ms();
        rss_peak_all = std::max(rss_peak_all, rss_all());
        for (size_t i = 0; i < nats.size(); ++i)
          if (nats[i] > 0) {
            rss_peak[i] = std::max(rss_peak[i], rss_bytes(nats[i]));
            cpu_end[i] = cpu_seconds(nats[i]);
          }
        if (now <= end)
          for (size_t i = 0; i < workers.size(); ++i) client_cpu_end[i] = cpu_seconds(workers[i].pid);
        if (!kill_done && now >= start + static_cast<uint64_t>(seconds) * 500) {
          // The stream's leader: the server whose log says it took the lead.
          size_t lead = 0;
          for (size_t i = 0; i < servers.size(); ++i) {
            std::ifstream in(servers[i]->store() + "/nats-server.log");
            std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (log.find("new stream leader for 'MARU > MARU_GAMES'") != std::string::npos) lead = i;
          }
          cpu_end[lead] = cpu_seconds(nats[lead]);
          nats[lead] = -1;  // its memory and CPU no longer counted
          killed_at = broker_clock_ms() - start;
          servers[lead]->kill_nats(SIGKILL);
          killed = static_cast<int>(lead);
          kill_done = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
      }
    });
    WorkerCounts total;
    bool all_done = true;
    for (Worker& w : workers) {
      std::string line;
      if (!read_line(w.from, w.pending, end + 300000, line) || line.rfind("done ", 0) != 0) {
        all_done = false;
        continue;
      }
      std::istringstream in(line.substr(5));
      WorkerCounts c;
      in >> c.moves >> c.refused >> c.ended >> c.reopen_failed >> c.resent >> c.refollowed >> c.check.acked >>
          c.check.lost >> c.check.repeated >> c.check.ignored >> c.check.unchecked >> c.check.stuck_readers >>
          c.check.unanswered;
      total.moves += c.moves;
      total.refused += c.refused;
      total.ended += c.ended;
      total.reopen_failed += c.reopen_failed;
      total.resent += c.resent;
      total.refollowed += c.refollowed;
      total.check.add(c.check);
    }
    running = false;
    watcher.join();
    if (!all_done) {
      state.SkipWithError("a worker did not finish");
      break;
    }
    const double elapsed = static_cast<double>(end - start) / 1000.0;

    // The moves, game by game: latencies, the longest gap between a game's
    // counted moves (from the start, and to the end for a game that moved
    // no more), and after a kill when each game first had a move sent after
    // it counted.
    std::vector<MoveRecord> moves;
    for (int i = 0; i < procs; ++i) {
      std::ifstream in(records_dir + "/worker" + std::to_string(i));
      MoveRecord m;
      while (in >> m.game >> m.sent >> m.done >> m.stored_ms) moves.push_back(m);
    }
    std::sort(moves.begin(), moves.end(),
              [](const MoveRecord& a, const MoveRecord& b) { return a.game != b.game ? a.game < b.game : a.done < b.done; });
    std::vector<double> all, stored;
    std::vector<uint64_t> last_done(static_cast<size_t>(games), 0), moved_again(static_cast<size_t>(games), 0);
    uint64_t longest_gap = 0;
    const uint64_t span = end - start;
    for (const MoveRecord& m : moves) {
      all.push_back(static_cast<double>(m.done - m.sent));
      stored.push_back(static_cast<double>(m.stored_ms));
      uint64_t& last = last_done[static_cast<size_t>(m.game)];
      if (m.done > last) longest_gap = std::max(longest_gap, m.done - last);
      last = std::max(last, m.done);
      if (killed >= 0 && m.sent > killed_at && !moved_again[static_cast<size_t>(m.game)])
        moved_again[static_cast<size_t>(m.game)] = m.done;
    }
    uint64_t recovered = 0, not_recovered = 0;
    for (int g = 0; g < games; ++g) {
      if (last_done[static_cast<size_t>(g)] < span)
        longest_gap = std::max(longest_gap, span - last_done[static_cast<size_t>(g)]);
      if (killed >= 0) {
        if (moved_again[static_cast<size_t>(g)])
          recovered = std::max(recovered, moved_again[static_cast<size_t>(g)] - killed_at);
        else
          ++not_recovered;
      }
    }
    if (const char* path = std::getenv("MARU_LOAD_TRACE")) {
      std::ofstream trace(path);
      for (const MoveRecord& m : moves) trace << m.sent << ' ' << m.stored_ms << '\n';
    }
    std::sort(all.begin(), all.end());
    std::sort(stored.begin(), stored.end());
    auto quantile_of = [](const std::vector<double>& v, double q) {
      return v.empty() ? 0.0 : v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
    };
    const LogCheck& check = total.check;
    state.counters["stored_p50_ms"] = quantile_of(stored, 0.50);
    state.counters["stored_p99_ms"] = quantile_of(stored, 0.99);
    state.counters["games"] = games;
    state.counters["procs"] = procs;
    state.counters["open_s"] = open_seconds;
    state.counters["moves_per_s"] = static_cast<double>(total.moves) / elapsed;
    state.counters["p50_ms"] = quantile_of(all, 0.50);
    state.counters["p99_ms"] = quantile_of(all, 0.99);
    state.counters["max_ms"] = all.empty() ? 0.0 : all.back();
    state.counters["longest_gap_ms"] = static_cast<double>(longest_gap);
    double cpu = 0, client_cpu = 0;
    for (size_t i = 0; i < servers.size(); ++i) {
      const std::string n = std::to_string(i);
      // A killed server's share is of the time it ran.
      const double ran = static_cast<int>(i) == killed ? static_cast<double>(killed_at) / 1000.0 : elapsed;
      state.counters["s" + n + "_cpu_pct"] = 100.0 * (cpu_end[i] - cpu_start[i]) / ran;
      state.counters["s" + n + "_rss_MiB"] = rss_peak[i] / (1024.0 * 1024.0);
      cpu += cpu_end[i] - cpu_start[i];
    }
    for (size_t i = 0; i < workers.size(); ++i) client_cpu += client_cpu_end[i] - client_cpu_start[i];
    state.counters["server_cpu_pct"] = 100.0 * cpu / elapsed;
    state.counters["client_cpu_pct"] = 100.0 * client_cpu / elapsed;
    state.counters["server_rss_MiB"] = rss_peak_all / (1024.0 * 1024.0);
    state.counters["rss_per_game_KiB"] = (rss_open - rss_empty) / games / 1024.0;
    state.counters["refused"] = static_cast<double>(total.refused);
    state.counters["games_ended"] = static_cast<double>(total.ended);
    state.counters["reopen_failed"] = static_cast<double>(total.reopen_failed);
    state.counters["moves_acked"] = static_cast<double>(check.acked);
    state.counters["moves_lost"] = static_cast<double>(check.lost);
    state.counters["moves_repeated"] = static_cast<double>(check.repeated);
    state.counters["msgs_ignored"] = static_cast<double>(check.ignored);
    state.counters["moves_unchecked"] = static_cast<double>(check.unchecked);
    state.counters["sends_unanswered"] = static_cast<double>(check.unanswered);
    state.counters["readers_stuck"] = static_cast<double>(check.stuck_readers);
    state.counters["readers_refollowed"] = static_cast<double>(total.refollowed);
    state.counters["resent"] = static_cast<double>(total.resent);
    state.counters["servers"] = count;
    if (killed >= 0) {
      state.counters["killed_server"] = killed;
      state.counters["killed_at_s"] = static_cast<double>(killed_at) / 1000.0;
      state.counters["recovered_ms"] = static_cast<double>(recovered);
      state.counters["games_not_recovered"] = static_cast<double>(not_recovered);
    }
  }
  end_all();
}
void BM_OneServerManyGames(benchmark::State& state) { run_load(state, ONE_SERVER); }
void BM_ThreeServerCluster(benchmark::State& state) { run_load(state, CLUSTER); }
void BM_ThreeServerClusterLeaderKilled(benchmark::State& state) { run_load(state, CLUSTER_KILLED); }
BENCHMARK(BM_OneServerManyGames)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ThreeServerCluster)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ThreeServerClusterLeaderKilled)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  WorkerPlan plan;
  if (worker_plan(plan)) return worker_main(plan);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
