// What the online benchmarks share: an md-server of their own (the tests'
// fixture), and a game played the way md plays it: two seats, each with its
// own link, reader and judge; a move chosen at random among the legal ones,
// sealed, sent with its id and the expected last seq, and counted when the
// other seat reads it back and its judge accepts it.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>

#include "../tests/server/server_fixture.h"
#include "engine/fen.h"
#include "engine/perft.h"
#include "online_client/judge.h"
#include "platform/broker_link.h"

namespace online_bench {

// A process's CPU time (user and system) in seconds, from /proc; 0 when it
// cannot be read.
inline double cpu_seconds(pid_t pid) {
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

// The judge and the move lists borrow the program's shared board, and
// sealing shares a chain cache: one thread at a time.
inline std::mutex& rules_lock() {
  static std::mutex lock;
  return lock;
}

struct SeatEnd {
  int16_t link = BROKER_NONE;
  int16_t reader = BROKER_NONE;
  SeatSecret secret;
  OnlineGame game;  // this seat's own judgement of the log
};

struct Table {
  GameKeys keys;
  SeatEnd seats[2];
  bool ready = false;
  // The message in flight: its ticket on the sender's link.
  bool in_flight = false;
  uint32_t ticket = 0;
  int sender = 0;
  uint64_t sent_at_ms = 0;
  OutgoingMessage out;
};

// Reads what the seat's reader has (waiting at most wait_ms for the first)
// and judges it; the number of messages judged. A reader that is gone (its
// server lost) is made again after the last message judged, as md does.
inline int read_seat(Table& t, int seat, uint32_t wait_ms) {
  SeatEnd& s = t.seats[seat];
  BrokerMessage m;
  int judged = 0;
  for (;;) {
    const BrokerRead got = broker_next(s.reader, judged ? 0 : wait_ms, m);
    if (got == BROKER_LOST) {
      if (broker_state(s.link) != BROKER_CONNECTED) break;
      char error[256] = "";
      const int16_t again = broker_follow(s.link, t.keys.log_subject.c_str(), s.game.last_seq + 1, error, sizeof error);
      if (again == BROKER_NONE) break;
      broker_unfollow(s.reader);
      s.reader = again;
      continue;
    }
    if (got != BROKER_MESSAGE) break;
    std::lock_guard<std::mutex> hold(rules_lock());
    judge_message(s.game, t.keys, m.seq, m.time_ms, m.payload);
    ++judged;
  }
  return judged;
}

// Sends out from seat; the ticket.
inline uint32_t send(Table& t, int seat, const OutgoingMessage& out) {
  SeatEnd& s = t.seats[seat];
  return broker_send(s.link, t.keys.log_subject.c_str(), out.msg_id.c_str(), s.game.last_seq, out.payload);
}

// Sends and waits for the outcome and the read-back by both seats.
inline bool send_and_settle(Table& t, int seat, const OutgoingMessage& out, uint32_t wait_ms = 5000) {
  const uint32_t ticket = send(t, seat, out);
  uint64_t seq = 0;
  char reason[256] = "";
  if (broker_sent(t.seats[seat].link, ticket, wait_ms, seq, reason, sizeof reason) != BROKER_STORED) return false;
  for (int side = 0; side < 2; ++side) {
    const uint64_t deadline = broker_clock_ms() + wait_ms;
    while (t.seats[side].game.last_seq < seq && broker_clock_ms() < deadline) read_seat(t, side, 50);
    if (t.seats[side].game.last_seq < seq) return false;
  }
  return true;
}

// Opens a game on code: the host's offer and the join, sent and read back
// by both. host_link and joiner_link are the seats' links.
inline bool open_table(Table& t, const std::string& code, int16_t host_link, int16_t joiner_link) {
  t.keys = derive_game_keys(code);
  t.seats[0].link = host_link;
  t.seats[1].link = joiner_link;
  // Every game of a run has the same two seat secrets: the seal's chain
  // cache holds two, as one md holds its one seat, so a move costs what it
  // costs md (the server sees distinct games all the same).
  static SeatSecret host, joiner;
  static const bool made = new_seat_secret(SEAT_HOST, host) && new_seat_secret(SEAT_JOINER, joiner);
  if (!made) return false;
  t.seats[0].secret = host;
  t.seats[1].secret = joiner;
  char error[256] = "";
  for (SeatEnd& s : t.seats) {
    s.reader = broker_follow(s.link, t.keys.log_subject.c_str(), 1, error, sizeof error);
    if (s.reader == BROKER_NONE) return false;
  }
  OutgoingMessage offer, join;
  {
    std::lock_guard<std::mutex> hold(rules_lock());
    if (!build_offer(t.keys, t.seats[0].secret, HAN, "host", startpos_fen(), offer)) return false;
  }
  if (!send_and_settle(t, 0, offer)) return false;
  {
    std::lock_guard<std::mutex> hold(rules_lock());
    if (!build_join(t.keys, t.seats[1].secret, t.seats[1].game, "joiner", join)) return false;
  }
  if (!send_and_settle(t, 1, join)) return false;
  t.ready = t.seats[0].game.phase == PHASE_PLAYING && t.seats[1].game.phase == PHASE_PLAYING;
  return t.ready;
}

// The seat to move (0 host, 1 joiner), or -1 when the game is over.
inline int seat_to_move(const Table& t) {
  const OnlineGame& g = t.seats[0].game;
  if (g.phase != PHASE_PLAYING) return -1;
  return seat_of_side(g, g.to_move) == SEAT_HOST ? 0 : 1;
}

// A random legal move of the seat to move, sealed; false when it has none.
inline bool random_move(Table& t, int seat, std::mt19937& rng, OutgoingMessage& out) {
  std::lock_guard<std::mutex> hold(rules_lock());
  SeatEnd& s = t.seats[seat];
  static std::unique_ptr<Move[]> moves(new Move[MAX_LISTED_MOVES]);
  const Board kept = live_board;
  live_board = s.game.board;
  prepare_side(s.game.to_move);
  const int16_t count = list_moves(s.game.to_move, moves.get(), true);
  live_board = kept;
  if (count <= 0) return false;
  const Move chosen = moves[std::uniform_int_distribution<int>(0, count - 1)(rng)];
  return build_move(t.keys, s.secret, s.game, chosen, out);
}

// A code of this run for game number n (distinct runs, distinct logs).
inline std::string bench_code(uint64_t run, uint64_t n) {
  static const char* alphabet = ONLINE_CODE_ALPHABET;
  uint64_t x = run * 1000003u + n;
  std::string code;
  for (int i = 0; i < ONLINE_CODE_SYMBOLS; ++i) {
    code += alphabet[x % 32];
    x /= 32;
    if (i == 4) code += '-';
  }
  return code;
}

}  // namespace online_bench
