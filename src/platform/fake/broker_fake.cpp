// The in-memory broker: one server in the process behind the broker link's
// calls. Everything sits under one lock; waits are real (a condition
// variable), so a test may read on one thread while another sends.
#include "platform/fake/broker_fake.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/broker_link.h"

namespace {

constexpr uint64_t DEFAULT_WINDOW_MS = 120000;
// Keeps every index within int16_t, the type of the handles that take_slot gives out.
constexpr int MAX_HANDLES = 4096;

// One message in a subject's log. Its sequence number is not kept here: it is the index in the log
// plus one.
struct Stored {
  uint64_t time_ms = 0;
  std::string payload;
};

struct SeenId {
  std::string subject;
  uint64_t seq = 0;
  uint64_t when_ms = 0;
};

struct Outcome {
  BrokerSent sent = BROKER_PENDING;
  uint64_t seq = 0;
  std::string reason;
};

// One client connection. Lost cuts off this link alone, while Server::reachable cuts off all of
// them. A ticket's outcome stays here until broker_sent collects it or the link closes.
struct Link {
  bool used = false;
  bool lost = false;
  bool lose_answers = false;
  std::map<uint32_t, Outcome> tickets;
};

// A position in one subject's log. Reading moves only next_seq and removes nothing, so several
// readers can follow the same subject independently.
struct Reader {
  bool used = false;
  int16_t link = BROKER_NONE;
  std::string subject;
  uint64_t next_seq = 1;
};

// Holds its own queue of beats, since beats are not put in the logs. Each listener on a subject
// gets its own copy.
struct Listener {
  bool used = false;
  int16_t link = BROKER_NONE;
  std::string subject;
  std::deque<std::string> heard;
};

struct Server {
  bool reachable = true;
  uint64_t window_ms = DEFAULT_WINDOW_MS;
  // 0 means no limit.
  size_t max_payload = 0;
  std::map<std::string, std::vector<Stored>> logs;
  std::map<std::string, SeenId> ids;
  std::vector<Link> links;
  std::vector<Reader> readers;
  std::vector<Listener> listeners;
  uint32_t next_ticket = 1;
};

// Guards server. The helpers below take no lock themselves, so a caller that touches server must
// already hold it; locking again inside them would deadlock.
std::mutex lock;
std::condition_variable changed;
Server server;

// How far broker_fake_skip moved the clock on.
std::atomic<uint64_t> skipped_ms{0};

// Milliseconds on the monotonic clock plus the skipped time, so deadlines and the duplicate window
// ignore changes to the wall clock. The skip is atomic because broker_clock_ms reads it without
// the lock.
uint64_t now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u + skipped_ms.load();
}

// Wall clock time for stamping stored messages; broker_fake_skip does not move it.
uint64_t unix_ms() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
}

void say(char* out, int size, const char* text) {
  if (out && size > 0) std::snprintf(out, static_cast<size_t>(size), "%s", text);
}

// Reuses the lowest free entry before growing the table, so a handle number can come back after it
// is released. Growing may move the entries, which makes pointers obtained earlier from slot
// invalid.
template <typename T>
int16_t take_slot(std::vector<T>& table) {
  for (size_t i = 0; i < table.size(); ++i)
    if (!table[i].used) {
      table[i] = T{};
      table[i].used = true;
      return static_cast<int16_t>(i);
    }
  if (table.size() >= MAX_HANDLES) return BROKER_NONE;
  table.emplace_back();
  table.back().used = true;
  return static_cast<int16_t>(table.size() - 1);
}

// Turns a handle into its entry, or null when it is negative, out of range or released.
// BROKER_NONE from take_slot must be tested before it is used as an index.
template <typename T>
T* slot(std::vector<T>& table, int16_t handle) {
  if (handle < 0 || static_cast<size_t>(handle) >= table.size() || !table[handle].used) return nullptr;
  return &table[handle];
}

Link* open_link(int16_t link) { return slot(server.links, link); }

bool connected(const Link& l) { return server.reachable && !l.lost; }

// Drops the message ids older than the window.
void expire_ids() {
  const uint64_t now = now_ms();
  for (auto it = server.ids.begin(); it != server.ids.end();) {
    // An id expires at exactly the window's length: with the default, one seen at 1000 is dropped
    // at 121000. A window of 0 drops every id at the next publication, which turns duplicate
    // detection off.
    if (now - it->second.when_ms >= server.window_ms)
      it = server.ids.erase(it);
    else
      ++it;
  }
}

// What the server does with one publication.
Outcome store(const std::string& subject, const std::string& msg_id, uint64_t expected_last,
              const std::string& payload) {
  Outcome out;
  if (server.max_payload && payload.size() > server.max_payload) {
    out.sent = BROKER_FAILED;
    out.reason = "maximum payload exceeded";
    return out;
  }
  expire_ids();
  // The id is checked before the expected sequence. A sender that repeats a stored message still
  // passes its old expected_last, and must get DUPLICATE with the first sequence number rather
  // than WRONG_LAST. An empty id skips the check.
  if (!msg_id.empty()) {
    auto seen = server.ids.find(msg_id);
    if (seen != server.ids.end()) {
      out.sent = BROKER_DUPLICATE;
      out.seq = seen->second.seq;
      return out;
    }
  }
  std::vector<Stored>& log = server.logs[subject];
  // The log's size is also its last sequence number. The first message therefore needs
  // expected_last 0 and gets sequence 1; with three stored, only 3 is accepted and the new one
  // becomes 4.
  if (log.size() != expected_last) {
    out.sent = BROKER_WRONG_LAST;
    out.reason = "wrong last sequence: " + std::to_string(log.size());
    return out;
  }
  log.push_back(Stored{unix_ms(), payload});
  out.sent = BROKER_STORED;
  out.seq = log.size();
  if (!msg_id.empty()) server.ids[msg_id] = SeenId{subject, out.seq, now_ms()};
  // All waiters share one condition variable whatever their subject, so each must wake and check
  // for itself; waking just one could pick a thread this message does not concern.
  changed.notify_all();
  return out;
}

}  // namespace

// --- the switches -------------------------------------------------------------

void broker_fake_reset() {
  // Drops all links, readers and listeners along with the logs. Waiting threads wake, find their
  // handle gone and return.
  std::lock_guard<std::mutex> hold(lock);
  server = Server{};
  skipped_ms = 0;
  changed.notify_all();
}

void broker_fake_skip(uint64_t ms) {
  std::lock_guard<std::mutex> hold(lock);
  skipped_ms += ms;
  // Waiters compute their deadline from now_ms, so they must wake to see that the time has jumped.
  // Skipping 5000 ends a wait of 3000 at once.
  changed.notify_all();
}

void broker_fake_set_reachable(bool reachable) {
  std::lock_guard<std::mutex> hold(lock);
  server.reachable = reachable;
  changed.notify_all();
}

void broker_fake_set_lost(int16_t link, bool lost) {
  std::lock_guard<std::mutex> hold(lock);
  if (Link* l = open_link(link)) l->lost = lost;
  changed.notify_all();
}

// While set, broker_send still passes messages to store but reports a timeout, which leaves the
// sender unsure whether its message was kept.
void broker_fake_lose_answers(int16_t link, bool lose) {
  std::lock_guard<std::mutex> hold(lock);
  if (Link* l = open_link(link)) l->lose_answers = lose;
}

void broker_fake_set_duplicate_window(uint64_t window_ms) {
  std::lock_guard<std::mutex> hold(lock);
  server.window_ms = window_ms;
}

void broker_fake_set_max_payload(size_t bytes) {
  std::lock_guard<std::mutex> hold(lock);
  server.max_payload = bytes;
}

size_t broker_fake_stored(const char* subject) {
  std::lock_guard<std::mutex> hold(lock);
  auto it = server.logs.find(subject ? subject : "");
  return it == server.logs.end() ? 0 : it->second.size();
}

std::string broker_fake_payload(const char* subject, uint64_t seq) {
  std::lock_guard<std::mutex> hold(lock);
  auto it = server.logs.find(subject ? subject : "");
  // Sequence numbers start at 1, so 0 is refused before the subtraction below could wrap around.
  if (it == server.logs.end() || seq == 0 || seq > it->second.size()) return {};
  return it->second[seq - 1].payload;
}

// --- the broker link ------------------------------------------------------------

int16_t broker_open(const char* urls, uint32_t /*wait_ms*/, char* error, int size) {
  std::lock_guard<std::mutex> hold(lock);
  if (!urls || !*urls) {
    say(error, size, "no server URL");
    return BROKER_NONE;
  }
  if (!server.reachable) {
    say(error, size, "connection refused");
    return BROKER_NONE;
  }
  const int16_t link = take_slot(server.links);
  if (link == BROKER_NONE) say(error, size, "too many links");
  return link;
}

void broker_close(int16_t link) {
  std::lock_guard<std::mutex> hold(lock);
  Link* l = open_link(link);
  if (!l) return;
  *l = Link{};
  // Freeing the listeners makes a waiting broker_heard return false once it wakes.
  for (Listener& h : server.listeners)
    if (h.used && h.link == link) h = Listener{};
  // Readers stay, to say LOST once asked; their link is gone.
  for (Reader& r : server.readers)
    if (r.used && r.link == link) r.link = BROKER_NONE;
  changed.notify_all();
}

BrokerState broker_state(int16_t link) {
  std::lock_guard<std::mutex> hold(lock);
  const Link* l = open_link(link);
  if (!l) return BROKER_CLOSED;
  // A link that is cut off keeps its handle, tickets and readers, and works again when the switch
  // is set back.
  return connected(*l) ? BROKER_CONNECTED : BROKER_RECONNECTING;
}

int16_t broker_follow(int16_t link, const char* subject, uint64_t from_seq, char* error, int size) {
  std::lock_guard<std::mutex> hold(lock);
  if (!open_link(link)) {
    say(error, size, "link closed");
    return BROKER_NONE;
  }
  if (!subject || !*subject) {
    say(error, size, "no subject");
    return BROKER_NONE;
  }
  const int16_t reader = take_slot(server.readers);
  if (reader == BROKER_NONE) {
    say(error, size, "too many readers");
    return BROKER_NONE;
  }
  Reader& r = server.readers[reader];
  r.link = link;
  r.subject = subject;
  // A start of 0 means the beginning. A start past the end is allowed: the reader waits until the
  // log grows that far.
  r.next_seq = std::max<uint64_t>(from_seq, 1);
  return reader;
}

BrokerRead broker_next(int16_t reader, uint32_t wait_ms, BrokerMessage& message) {
  std::unique_lock<std::mutex> hold(lock);
  const uint64_t deadline = now_ms() + wait_ms;
  for (;;) {
    // Looked up afresh on every pass, because the wait releases the lock and another thread may
    // then close the link, free the reader or grow the table.
    Reader* r = slot(server.readers, reader);
    if (!r) return BROKER_LOST;
    const Link* l = open_link(r->link);
    if (!l) return BROKER_LOST;
    // A disconnected link is not an error here: the reader keeps its place and waits, and returns
    // BROKER_NOTHING if the deadline passes first.
    if (connected(*l)) {
      auto it = server.logs.find(r->subject);
      if (it != server.logs.end() && r->next_seq <= it->second.size()) {
        const Stored& s = it->second[r->next_seq - 1];
        message.seq = r->next_seq;
        message.time_ms = s.time_ms;
        message.payload = s.payload;
        ++r->next_seq;
        return BROKER_MESSAGE;
      }
    }
    const uint64_t now = now_ms();
    // Tested after the log, so a wait of 0 still returns a message that is already there.
    if (now >= deadline) return BROKER_NOTHING;
    // May wake early or for another subject's change; the loop then checks everything again and
    // waits only for the time left.
    changed.wait_for(hold, std::chrono::milliseconds(deadline - now));
  }
}

void broker_unfollow(int16_t reader) {
  std::lock_guard<std::mutex> hold(lock);
  if (Reader* r = slot(server.readers, reader)) *r = Reader{};
}

uint32_t broker_send(int16_t link, const char* subject, const char* msg_id, uint64_t expected_last_seq,
                     const std::string& payload) {
  std::lock_guard<std::mutex> hold(lock);
  const uint32_t ticket = server.next_ticket++;
  // Skips 0 when the counter wraps, so no ticket is ever 0.
  if (server.next_ticket == 0) server.next_ticket = 1;
  Link* l = open_link(link);
  if (!l) return ticket;  // broker_sent says FAILED: no such link
  Outcome out;
  if (!connected(*l)) {
    out.sent = BROKER_FAILED;
    out.reason = "server lost";
  } else if (!subject || !*subject) {
    out.sent = BROKER_FAILED;
    out.reason = "no subject";
  } else {
    out = store(subject, msg_id ? msg_id : "", expected_last_seq, payload);
    // Replaces the outcome after store has run, so the message may be in the log although the
    // sender sees FAILED. Once answers return, a repeat with the same id inside the window gets
    // DUPLICATE and the original sequence.
    if (l->lose_answers) out = Outcome{BROKER_FAILED, 0, "timeout"};
  }
  l->tickets[ticket] = out;
  return ticket;
}

// Never waits, since broker_send has already settled the outcome. Each ticket can be collected
// once; asking again gives FAILED with "no such ticket".
BrokerSent broker_sent(int16_t link, uint32_t ticket, uint32_t /*wait_ms*/, uint64_t& seq, char* reason,
                       int size) {
  std::lock_guard<std::mutex> hold(lock);
  Link* l = open_link(link);
  if (!l) {
    say(reason, size, "link closed");
    return BROKER_FAILED;
  }
  auto it = l->tickets.find(ticket);
  if (it == l->tickets.end()) {
    say(reason, size, "no such ticket");
    return BROKER_FAILED;
  }
  // Copied because erasing the entry destroys the original.
  const Outcome out = it->second;
  l->tickets.erase(it);
  seq = out.seq;
  say(reason, size, out.reason.c_str());
  return out.sent;
}

bool broker_last_seq(int16_t link, const char* subject, uint32_t /*wait_ms*/, uint64_t& seq, char* reason,
                     int size) {
  std::lock_guard<std::mutex> hold(lock);
  const Link* l = open_link(link);
  if (!l || !connected(*l)) {
    say(reason, size, l ? "server lost" : "link closed");
    return false;
  }
  auto it = server.logs.find(subject ? subject : "");
  // A subject without a log gives 0, the value broker_send expects for a first message.
  seq = it == server.logs.end() ? 0 : it->second.size();
  return true;
}

// Delivers only to listeners that exist and are connected at this moment; later ones never hear
// it. True means the beat was accepted, even if nobody was listening.
bool broker_beat(int16_t link, const char* subject, const std::string& payload) {
  std::lock_guard<std::mutex> hold(lock);
  const Link* l = open_link(link);
  if (!l || !connected(*l) || !subject || !*subject) return false;
  if (server.max_payload && payload.size() > server.max_payload) return false;
  for (Listener& h : server.listeners) {
    if (!h.used || h.subject != subject) continue;
    const Link* hl = open_link(h.link);
    if (hl && connected(*hl)) h.heard.push_back(payload);
  }
  changed.notify_all();
  return true;
}

int16_t broker_listen(int16_t link, const char* subject) {
  std::lock_guard<std::mutex> hold(lock);
  if (!open_link(link) || !subject || !*subject) return BROKER_NONE;
  const int16_t listener = take_slot(server.listeners);
  if (listener == BROKER_NONE) return BROKER_NONE;
  server.listeners[listener].link = link;
  server.listeners[listener].subject = subject;
  return listener;
}

bool broker_heard(int16_t listener, uint32_t wait_ms, std::string& payload) {
  std::unique_lock<std::mutex> hold(lock);
  const uint64_t deadline = now_ms() + wait_ms;
  for (;;) {
    Listener* h = slot(server.listeners, listener);
    if (!h) return false;
    // The link's state is not checked, so beats queued before a connection was lost can still be
    // read.
    if (!h->heard.empty()) {
      payload = std::move(h->heard.front());
      h->heard.pop_front();
      return true;
    }
    const uint64_t now = now_ms();
    if (now >= deadline) return false;
    changed.wait_for(hold, std::chrono::milliseconds(deadline - now));
  }
}

void broker_unlisten(int16_t listener) {
  std::lock_guard<std::mutex> hold(lock);
  if (Listener* h = slot(server.listeners, listener)) *h = Listener{};
}

uint64_t broker_clock_ms() { return now_ms(); }
