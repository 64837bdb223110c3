// The broker link over libnats: nats-server's JetStream holds every game's
// log as one subject of a single stream, and core NATS carries the presence
// beats.
//
// The stream numbers its messages across all subjects; a game's log is
// numbered 1, 2, 3, ... on its own subject. Each link keeps, per subject,
// the stream sequence of every message of the log it has seen, in order
// (index i holds the stream sequence of the log's message i + 1), learned
// from its readers and from scans of the log. An expected last seq is turned
// into the stream sequence the server checks
// (Nats-Expected-Last-Subject-Sequence), and an acknowledgment's stream
// sequence back into the log's number.
//
// Reading fetches the log message by message with the stream's direct get
// (the message after a stream sequence on the one subject), which any
// server keeping a copy of the stream answers: no consumer lives on any one
// server, so a reader never waits for a lost server's consumer to be
// replaced. The stream republishes each message it stores, headers only, on
// the game's wake subject (maru.r.<game> for maru.g.<game>): its stream
// sequence and that of the subject's message before it, sent once it is
// stored (in a cluster by the stream's leader alone; a wake for a message
// already given or already heard of is dropped by its sequence all the
// same).
// A wake whose previous message is the last one given names the next
// message to get; one further on shows a gap (wakes missed while the link
// reconnected), read by asking for the messages after the last one given.
// A get that misses a message a wake has named (the server asked has not
// stored it yet) is asked again soon. The payload comes from the get, which
// also carries the time the server stored the message (the republished
// headers do not). The reader also asks after a reconnect and at least once
// a second, for wakes lost on the way. It keeps the stream sequence of the
// last message it gave, so the log arrives without gaps or repeats; it
// counts what it is given to number it.
//
// Sending is done by a worker thread per link with the synchronous publish,
// so broker_send returns a ticket at once and the caller never waits on the
// network beyond the wait it asks for.
//
// A link may be shared by threads (its sends and outcomes are locked); a
// reader or a listener is used by one thread at a time, and a link is not
// closed while another thread uses one of its readers.
#include <nats/nats.h>
#include <strings.h>
#include <netdb.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/broker_link.h"
#include "platform/posix/broker_admin.h"
#include "platform/posix/nats_time_stamp.h"

namespace {

// How long the server has to answer a publication or an API request.
constexpr int64_t ANSWER_WAIT_MS = 5000;
// A reader's direct get unanswered this long is asked again (the server
// asked may be gone).
constexpr uint64_t ASK_WAIT_MS = 1000;
// A reader with nothing new asks again this long after its last answer, so
// a wake lost while the link reconnected costs at most this.
constexpr uint64_t POLL_MS = 1000;
// A get that misses a message a wake has named is asked again from
// QUICK_FIRST_MS doubling up to QUICK_MOST_MS, for at most QUICK_FOR_MS
// after the wake (in a cluster the server asked may store it a little after
// the one that republished it).
constexpr uint64_t QUICK_FIRST_MS = 1;
constexpr uint64_t QUICK_MOST_MS = 16;
constexpr uint64_t QUICK_FOR_MS = 1000;
// A get the server could not answer (no copy of the stream reachable) is
// asked again after this.
constexpr uint64_t REFUSED_AGAIN_MS = 250;
// What a reader's wake subscription may hold unread: wakes dropped beyond
// it are read as a gap.
constexpr int WAKE_PENDING_MSGS = 64;
constexpr int WAKE_PENDING_BYTES = 64 * 1024;
// A lost server is noticed after PING_MS * MAX_PINGS_OUT without an answer.
constexpr int64_t PING_MS = 2000;
constexpr int MAX_PINGS_OUT = 2;
constexpr int64_t RECONNECT_WAIT_MS = 250;
// The benchmark baseline's ordered consumer: its idle heartbeat, and how
// long the server keeps it once nobody listens.
constexpr int64_t HEARTBEAT_NS = 1000LL * 1000 * 1000;
constexpr int64_t INACTIVE_NS = 5000LL * 1000 * 1000;
// What a listener may hold unread before the server's extra beats drop.
constexpr int LISTEN_PENDING_MSGS = 256;
constexpr int LISTEN_PENDING_BYTES = 256 * 1024;
// Handles are int16_t: a load generator holding thousands of games' readers
// in one process may use the whole range.
constexpr int MAX_HANDLES = 32767;

uint64_t now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
}

void say(char* out, int size, const std::string& text) {
  if (out && size > 0) std::snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
}

// The library's words for a failure: the detailed last error when it has one.
std::string reason_of(natsStatus s) {
  natsStatus last = NATS_OK;
  const char* text = nats_GetLastError(&last);
  std::string reason = (text && *text) ? text : natsStatus_GetText(s);
  // Without the library's "(file.c:123): " in front.
  if (!reason.empty() && reason[0] == '(') {
    const size_t end = reason.find("): ");
    if (end != std::string::npos) reason.erase(0, end + 3);
  }
  return reason;
}

// Why a TCP connection to url's host and port cannot be made (within
// wait_ms), in the system's words: "connection refused", "connection timed
// out", ...; empty when it can.
std::string tcp_reason(const std::string& url, uint32_t wait_ms) {
  std::string rest = url;
  const size_t scheme = rest.find("://");
  if (scheme != std::string::npos) rest.erase(0, scheme + 3);
  const size_t at = rest.rfind('@');
  if (at != std::string::npos) rest.erase(0, at + 1);
  std::string host = rest, port = "4222";
  const size_t colon = rest.rfind(':');
  if (colon != std::string::npos && rest.find(']', colon) == std::string::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int looked = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (looked != 0) return gai_strerror(looked);
  std::string reason = "connection timed out";
  for (addrinfo* a = found; a; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int err = connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
    if (err == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      err = ETIMEDOUT;
      if (poll(&p, 1, static_cast<int>(wait_ms)) == 1) {
        socklen_t len = sizeof err;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      }
    }
    close(fd);
    if (err == 0) {
      reason.clear();
      break;
    }
    reason = std::strerror(err);
  }
  freeaddrinfo(found);
  for (char& c : reason) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return reason;
}

struct Outcome {
  BrokerSent sent = BROKER_PENDING;
  uint64_t seq = 0;
  std::string reason;
};

struct Job {
  uint32_t ticket = 0;
  std::string subject, msg_id, payload;
  uint64_t expected = 0;
};

struct Link {
  natsConnection* nc = nullptr;
  jsCtx* js = nullptr;
  std::thread worker;
  std::mutex lock;
  std::condition_variable wake;  // the worker: a job or closing
  std::condition_variable done;  // callers: an outcome
  std::deque<Job> jobs;
  std::map<uint32_t, Outcome> outcomes;
  uint32_t next_ticket = 1;
  bool closing = false;
  // Per subject: the stream sequences of the log's messages, in order.
  std::map<std::string, std::vector<uint64_t>> logs;
};

struct Reader {
  int16_t link = BROKER_NONE;
  Link* owner = nullptr;
  natsSubscription* wake = nullptr;     // the subject's publications: something may be new
  natsSubscription* answers = nullptr;  // the direct gets' answers, on inbox.<ask>
  natsStatistics* stats = nullptr;      // the link's reconnections, to ask again after one
  std::string subject, inbox, request;
  uint64_t from_seq = 1;
  uint64_t count = 0;        // the log's number of the last message delivered
  uint64_t last_stream = 0;  // its stream sequence
  uint64_t asked = 0;        // the number of the get in flight (0: none)
  uint64_t asks = 0;         // gets made so far
  uint64_t asked_at = 0;
  uint64_t ask_at = 0;       // when to ask next while none is in flight
  uint64_t named = 0;        // the last stream sequence a wake named
  uint64_t named_at = 0;     // when
  uint64_t quick_until = 0;  // a miss of a named message before this is asked again soon
  uint64_t quick_ms = QUICK_FIRST_MS;
  bool draining = true;      // reading on until a miss (at the start, after a reconnection)
  uint64_t reconnects = 0;
};

struct Listener {
  int16_t link = BROKER_NONE;
  natsSubscription* sub = nullptr;
};

// The tables outlive the program's end: a link left open then keeps its
// threads running until the process is gone, instead of being torn down
// under them by the static destructors.
std::mutex& tables = *new std::mutex;
std::vector<std::unique_ptr<Link>>& links = *new std::vector<std::unique_ptr<Link>>;
std::vector<std::unique_ptr<Reader>>& readers = *new std::vector<std::unique_ptr<Reader>>;
std::vector<std::unique_ptr<Listener>>& listeners = *new std::vector<std::unique_ptr<Listener>>;
std::once_flag opened;

template <typename T>
int16_t put(std::vector<std::unique_ptr<T>>& table, std::unique_ptr<T>& item) {
  // On failure the item stays the caller's.
  std::lock_guard<std::mutex> hold(tables);
  for (size_t i = 0; i < table.size(); ++i)
    if (!table[i]) {
      table[i] = std::move(item);
      return static_cast<int16_t>(i);
    }
  if (table.size() >= MAX_HANDLES) return BROKER_NONE;
  table.push_back(std::move(item));
  return static_cast<int16_t>(table.size() - 1);
}

template <typename T>
T* get(std::vector<std::unique_ptr<T>>& table, int16_t handle) {
  std::lock_guard<std::mutex> hold(tables);
  if (handle < 0 || static_cast<size_t>(handle) >= table.size()) return nullptr;
  return table[handle].get();
}

template <typename T>
std::unique_ptr<T> take(std::vector<std::unique_ptr<T>>& table, int16_t handle) {
  std::lock_guard<std::mutex> hold(tables);
  if (handle < 0 || static_cast<size_t>(handle) >= table.size()) return nullptr;
  return std::move(table[handle]);
}

std::vector<std::string> split_urls(const char* urls) {
  std::vector<std::string> out;
  std::string one;
  for (const char* p = urls; ; ++p) {
    if (*p == ',' || *p == '\0') {
      const size_t a = one.find_first_not_of(" \t");
      const size_t b = one.find_last_not_of(" \t");
      if (a != std::string::npos) out.push_back(one.substr(a, b - a + 1));
      one.clear();
      if (*p == '\0') break;
    } else {
      one += *p;
    }
  }
  return out;
}

// Whether a message waits in the subscription's queue.
bool queued(natsSubscription* sub) {
  int msgs = 0, bytes = 0;
  return natsSubscription_GetPending(sub, &msgs, &bytes) == NATS_OK && msgs > 0;
}

bool connected(const Link& l) { return natsConnection_Status(l.nc) == NATS_CONN_STATUS_CONNECTED; }

// The subject the stream republishes a log's stored messages on (the
// stream's setup maps LOG_PREFIX<game> there); a subject outside the
// games' is woken by its own publications.
constexpr const char* LOG_PREFIX = "maru.g.";
constexpr const char* WAKE_PREFIX = "maru.r.";
constexpr const char* WAKE_DEST = "maru.r.{{wildcard(1)}}";

std::string wake_subject(const std::string& subject) {
  const size_t n = std::strlen(LOG_PREFIX);
  if (subject.compare(0, n, LOG_PREFIX) != 0) return subject;
  return WAKE_PREFIX + subject.substr(n);
}

// --- the log's numbering -------------------------------------------------------

// Notes that the log's message number index has stream sequence stream.
void learn(Link& l, const std::string& subject, uint64_t index, uint64_t stream) {
  std::lock_guard<std::mutex> hold(l.lock);
  std::vector<uint64_t>& log = l.logs[subject];
  if (log.size() + 1 == index && (log.empty() || log.back() < stream)) log.push_back(stream);
}

// The stream sequence a direct get's answer carries (0: none).
uint64_t stored_seq(natsMsg* m) {
  const char* value = nullptr;
  if (natsMsgHeader_Get(m, "Nats-Sequence", &value) != NATS_OK || !value) return 0;
  return std::strtoull(value, nullptr, 10);
}

// A direct get of the stream sequence of one message of subject: its last
// (after 0), or its first after stream sequence after. 0 when there is none;
// false when the server could not say.
bool direct_get_seq(Link& l, const std::string& subject, bool last, uint64_t after, uint64_t& stream,
                    std::string& reason, int64_t wait_ms) {
  jsDirectGetMsgOptions o;
  jsDirectGetMsgOptions_Init(&o);
  if (last) {
    o.LastBySubject = subject.c_str();
  } else {
    o.Sequence = after + 1;
    o.NextBySubject = subject.c_str();
  }
  jsOptions jo;
  jsOptions_Init(&jo);
  jo.Wait = std::max<int64_t>(wait_ms, 1);
  natsMsg* m = nullptr;
  const natsStatus s = js_DirectGetMsg(&m, l.js, BROKER_STREAM, &jo, &o);
  stream = 0;
  if (s == NATS_NOT_FOUND) return true;
  if (s != NATS_OK) {
    reason = reason_of(s);
    return false;
  }
  stream = stored_seq(m);
  natsMsg_Destroy(m);
  if (stream == 0) {
    reason = "the server gave no sequence";
    return false;
  }
  return true;
}

// The stream sequence of the subject's last message (0: none). False when
// the server could not say.
bool last_stream_seq(Link& l, const std::string& subject, uint64_t& stream, std::string& reason,
                     int64_t wait_ms = ANSWER_WAIT_MS) {
  return direct_get_seq(l, subject, true, 0, stream, reason, wait_ms);
}

// An ordered consumer on subject, from the stream sequence after after.
natsStatus subscribe_ordered(Link& l, const std::string& subject, uint64_t after, natsSubscription** sub,
                             std::string& reason, int64_t wait_ms = ANSWER_WAIT_MS) {
  jsSubOptions so;
  jsSubOptions_Init(&so);
  so.Stream = BROKER_STREAM;
  so.Ordered = true;
  so.Config.Heartbeat = HEARTBEAT_NS;
  so.Config.InactiveThreshold = INACTIVE_NS;
  // A named consumer is created by the API subject that carries its filter,
  // the only consumer creation a player's permissions allow.
  unsigned char bytes[12] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return NATS_ERR;
  char name[2 * sizeof bytes + 2] = "r";
  for (size_t i = 0; i < sizeof bytes; ++i) std::snprintf(name + 1 + 2 * i, 3, "%02x", bytes[i]);
  so.Config.Name = name;
  if (after > 0) {
    so.Config.DeliverPolicy = js_DeliverByStartSequence;
    so.Config.OptStartSeq = after + 1;
  } else {
    so.Config.DeliverPolicy = js_DeliverAll;
  }
  jsOptions jo;
  jsOptions_Init(&jo);
  jo.Wait = wait_ms;
  jsErrCode code = static_cast<jsErrCode>(0);
  const natsStatus s = js_SubscribeSync(sub, l.js, subject.c_str(), &jo, &so, &code);
  if (s != NATS_OK) reason = reason_of(s);
  return s;
}

// Learns the subject's log at least up to stream sequence until (which is
// one of its messages), reading from where this link's knowledge ends.
bool learn_until(Link& l, const std::string& subject, uint64_t until, uint64_t deadline, std::string& reason) {
  uint64_t known = 0, after = 0;
  {
    std::lock_guard<std::mutex> hold(l.lock);
    const std::vector<uint64_t>& log = l.logs[subject];
    known = log.size();
    after = log.empty() ? 0 : log.back();
  }
  while (after < until) {
    const uint64_t now = now_ms();
    if (now >= deadline) {
      reason = "timeout";
      return false;
    }
    uint64_t stream = 0;
    if (!direct_get_seq(l, subject, false, after, stream, reason, static_cast<int64_t>(deadline - now))) return false;
    if (stream == 0) {
      reason = "the log ends before its message " + std::to_string(until);
      return false;
    }
    learn(l, subject, ++known, stream);
    after = stream;
  }
  return true;
}

// The log's number of stream sequence stream (0 when not known).
uint64_t index_of(Link& l, const std::string& subject, uint64_t stream) {
  std::lock_guard<std::mutex> hold(l.lock);
  const std::vector<uint64_t>& log = l.logs[subject];
  auto it = std::lower_bound(log.begin(), log.end(), stream);
  return (it != log.end() && *it == stream) ? static_cast<uint64_t>(it - log.begin()) + 1 : 0;
}

// The stream sequence of the log's message index (0 when the log is shorter).
bool stream_of(Link& l, const std::string& subject, uint64_t index, uint64_t deadline, uint64_t& stream,
               std::string& reason) {
  {
    std::lock_guard<std::mutex> hold(l.lock);
    const std::vector<uint64_t>& log = l.logs[subject];
    if (index <= log.size()) {
      stream = log[index - 1];
      return true;
    }
  }
  uint64_t last = 0;
  if (!last_stream_seq(l, subject, last, reason)) return false;
  if (last > 0 && !learn_until(l, subject, last, deadline, reason)) return false;
  std::lock_guard<std::mutex> hold(l.lock);
  const std::vector<uint64_t>& log = l.logs[subject];
  stream = index <= log.size() ? log[index - 1] : 0;
  return true;
}

// --- sending ---------------------------------------------------------------------

Outcome publish(Link& l, const Job& job) {
  Outcome out;
  out.sent = BROKER_FAILED;
  if (!connected(l)) {
    out.reason = "server lost";
    return out;
  }
  const uint64_t deadline = now_ms() + ANSWER_WAIT_MS;
  uint64_t expected_stream = 0;
  if (job.expected > 0) {
    if (!stream_of(l, job.subject, job.expected, deadline, expected_stream, out.reason)) return out;
    if (expected_stream == 0) {
      out.sent = BROKER_WRONG_LAST;
      out.reason = "the log is shorter than expected";
      return out;
    }
  }
  natsMsg* m = nullptr;
  natsStatus s = natsMsg_Create(&m, job.subject.c_str(), nullptr, job.payload.data(),
                                static_cast<int>(job.payload.size()));
  if (s == NATS_OK && !job.msg_id.empty()) s = natsMsgHeader_Set(m, "Nats-Msg-Id", job.msg_id.c_str());
  if (s == NATS_OK)
    s = natsMsgHeader_Set(m, "Nats-Expected-Last-Subject-Sequence", std::to_string(expected_stream).c_str());
  if (s != NATS_OK) {
    natsMsg_Destroy(m);
    out.reason = reason_of(s);
    return out;
  }
  jsPubOptions po;
  jsPubOptions_Init(&po);
  po.MaxWait = ANSWER_WAIT_MS;
  po.ExpectStream = BROKER_STREAM;
  jsPubAck* ack = nullptr;
  jsErrCode code = static_cast<jsErrCode>(0);
  s = js_PublishMsg(&ack, l.js, m, &po, &code);
  natsMsg_Destroy(m);
  if (s != NATS_OK) {
    if (code == JSStreamWrongLastSequenceErr) out.sent = BROKER_WRONG_LAST;
    out.reason = reason_of(s);
    return out;
  }
  const uint64_t stream = ack->Sequence;
  const bool duplicate = ack->Duplicate;
  jsPubAck_Destroy(ack);
  if (!duplicate) {
    learn(l, job.subject, job.expected + 1, stream);
    out.sent = BROKER_STORED;
    out.seq = job.expected + 1;
    return out;
  }
  // Stored before: its number in the log is found by reading up to it.
  uint64_t index = index_of(l, job.subject, stream);
  if (index == 0 && learn_until(l, job.subject, stream, deadline, out.reason))
    index = index_of(l, job.subject, stream);
  if (index == 0) {
    out.reason = "stored before, but not found in the log: " + out.reason;
    return out;
  }
  out.sent = BROKER_DUPLICATE;
  out.seq = index;
  return out;
}

void work(Link* l) {
  std::unique_lock<std::mutex> hold(l->lock);
  for (;;) {
    l->wake.wait(hold, [l] { return l->closing || !l->jobs.empty(); });
    if (l->closing) return;
    Job job = std::move(l->jobs.front());
    l->jobs.pop_front();
    hold.unlock();
    Outcome out = publish(*l, job);
    hold.lock();
    l->outcomes[job.ticket] = std::move(out);
    l->done.notify_all();
  }
}

void end_link(std::unique_ptr<Link> l) {
  {
    std::lock_guard<std::mutex> hold(l->lock);
    l->closing = true;
  }
  l->wake.notify_all();
  l->done.notify_all();
  // Closed first, so a publication the worker waits on ends at once.
  natsConnection_Close(l->nc);
  if (l->worker.joinable()) l->worker.join();
  jsCtx_Destroy(l->js);
  natsConnection_Destroy(l->nc);
}

bool is_tls_url(const std::string& url) {
  return url.size() > 6 && strncasecmp(url.c_str(), "tls://", 6) == 0;
}

// TLS when any server is a tls:// one (or when a nats:// one asks for it):
// the library checks the server's certificate against the system's trusted
// authorities (OpenSSL's SSL_CERT_FILE in their place, for a club's own)
// and the name in it against the host of the server's URL. verify false:
// encrypted but unchecked, for md-server's own connection to the
// nats-server it has just started on this machine.
natsStatus set_tls(natsOptions* o, const std::vector<std::string>& servers, bool verify) {
  natsStatus s = NATS_OK;
  if (std::any_of(servers.begin(), servers.end(), is_tls_url)) s = natsOptions_SetSecure(o, true);
  if (s == NATS_OK && !verify) s = natsOptions_SkipServerVerification(o, true);
  return s;
}

// send_asap: what is published goes out at once rather than with the
// library's next flush (up to a millisecond later), as a reader's direct
// gets need; off, the library's own behaviour (the benchmarks' baseline).
natsStatus connect(const std::vector<std::string>& servers, uint32_t wait_ms, const char* user, const char* password,
                   natsConnection** nc, bool verify = true, bool send_asap = false) {
  std::call_once(opened, [] { nats_Open(-1); });
  natsOptions* o = nullptr;
  natsStatus s = natsOptions_Create(&o);
  std::vector<const char*> list;
  for (const std::string& u : servers) list.push_back(u.c_str());
  if (s == NATS_OK) s = natsOptions_SetServers(o, list.data(), static_cast<int>(list.size()));
  if (s == NATS_OK) s = set_tls(o, servers, verify);
  // Each server gets its share of the wait; the list is tried in its order.
  const int64_t each = std::max<int64_t>(100, static_cast<int64_t>(wait_ms) / static_cast<int64_t>(list.size()));
  if (s == NATS_OK) s = natsOptions_SetTimeout(o, each);
  if (s == NATS_OK) s = natsOptions_SetNoRandomize(o, true);
  if (s == NATS_OK) s = natsOptions_SetMaxReconnect(o, -1);
  if (s == NATS_OK) s = natsOptions_SetReconnectWait(o, RECONNECT_WAIT_MS);
  if (s == NATS_OK) s = natsOptions_SetPingInterval(o, PING_MS);
  if (s == NATS_OK) s = natsOptions_SetMaxPingsOut(o, MAX_PINGS_OUT);
  if (s == NATS_OK && send_asap) s = natsOptions_SetSendAsap(o, true);
  if (s == NATS_OK && user) s = natsOptions_SetUserInfo(o, user, password);
  if (s == NATS_OK) s = natsConnection_Connect(nc, o);
  natsOptions_Destroy(o);
  return s;
}

}  // namespace

// --- the broker link ----------------------------------------------------------------

int16_t broker_open(const char* urls, uint32_t wait_ms, char* error, int size) {
  const std::vector<std::string> servers = split_urls(urls ? urls : "");
  if (servers.empty()) {
    say(error, size, "no server URL");
    return BROKER_NONE;
  }
  auto l = std::make_unique<Link>();
  // Most of the wait goes to the library; what is left, to finding out in
  // the system's words why no server could be reached.
  const uint64_t deadline = now_ms() + wait_ms;
  natsStatus s = connect(servers, wait_ms - wait_ms / 5, nullptr, nullptr, &l->nc, /*verify=*/true, /*send_asap=*/true);
  if (s != NATS_OK) {
    std::string reason = reason_of(s);
    if (s == NATS_NO_SERVER) {
      std::string why;
      for (const std::string& url : servers) {
        const uint64_t now = now_ms();
        const uint32_t left = now >= deadline ? 0 : static_cast<uint32_t>(deadline - now);
        std::string one = left ? tcp_reason(url, left / static_cast<uint32_t>(servers.size())) : "connection timed out";
        if (one.empty()) one = reason;  // reached, but not as a NATS server
        why += (why.empty() ? "" : "; ") + (servers.size() > 1 ? url + ": " : "") + one;
      }
      reason = why;
    }
    say(error, size, reason);
    natsConnection_Destroy(l->nc);
    return BROKER_NONE;
  }
  jsOptions jo;
  jsOptions_Init(&jo);
  jo.Wait = ANSWER_WAIT_MS;
  s = natsConnection_JetStream(&l->js, l->nc, &jo);
  if (s != NATS_OK) {
    say(error, size, reason_of(s));
    natsConnection_Destroy(l->nc);
    return BROKER_NONE;
  }
  Link* raw = l.get();
  raw->worker = std::thread(work, raw);
  const int16_t link = put(links, l);
  if (link == BROKER_NONE) {
    say(error, size, "too many links");
    end_link(std::move(l));
  }
  return link;
}

void broker_close(int16_t link) {
  std::unique_ptr<Link> l = take(links, link);
  if (!l) return;
  std::vector<std::unique_ptr<Listener>> gone;
  {
    std::lock_guard<std::mutex> hold(tables);
    for (auto& h : listeners)
      if (h && h->link == link) gone.push_back(std::move(h));
    // Readers stay, to say LOST once asked; their subscriptions go now.
    for (auto& r : readers)
      if (r && r->link == link) {
        natsSubscription_Destroy(r->wake);
        natsSubscription_Destroy(r->answers);
        r->wake = r->answers = nullptr;
        r->owner = nullptr;
      }
  }
  for (auto& h : gone) natsSubscription_Destroy(h->sub);
  end_link(std::move(l));
}

BrokerState broker_state(int16_t link) {
  Link* l = get(links, link);
  if (!l) return BROKER_CLOSED;
  switch (natsConnection_Status(l->nc)) {
    case NATS_CONN_STATUS_CONNECTED:
      return BROKER_CONNECTED;
    case NATS_CONN_STATUS_CLOSED:
      return BROKER_CLOSED;
    default:
      return BROKER_RECONNECTING;
  }
}

int16_t broker_follow(int16_t link, const char* subject, uint64_t from_seq, char* error, int size) {
  Link* l = get(links, link);
  if (!l) {
    say(error, size, "link closed");
    return BROKER_NONE;
  }
  if (!subject || !*subject) {
    say(error, size, "no subject");
    return BROKER_NONE;
  }
  if (!connected(*l)) {
    say(error, size, "server lost");
    return BROKER_NONE;
  }
  auto r = std::make_unique<Reader>();
  r->link = link;
  r->owner = l;
  r->subject = subject;
  r->from_seq = std::max<uint64_t>(from_seq, 1);
  // Where this link already knows the log, reading starts just before the
  // first message wanted; elsewhere from the log's start, counting.
  {
    std::lock_guard<std::mutex> hold(l->lock);
    const std::vector<uint64_t>& log = l->logs[r->subject];
    const uint64_t known = std::min<uint64_t>(log.size(), r->from_seq - 1);
    r->count = known;
    r->last_stream = known ? log[known - 1] : 0;
  }
  natsInbox* box = nullptr;
  natsStatus s = natsInbox_Create(&box);
  if (s == NATS_OK) r->inbox = box;
  natsInbox_Destroy(box);
  r->request = std::string("$JS.API.DIRECT.GET.") + BROKER_STREAM;
  if (s == NATS_OK) s = natsConnection_SubscribeSync(&r->wake, l->nc, wake_subject(r->subject).c_str());
  if (s == NATS_OK) s = natsSubscription_SetPendingLimits(r->wake, WAKE_PENDING_MSGS, WAKE_PENDING_BYTES);
  if (s == NATS_OK) s = natsConnection_SubscribeSync(&r->answers, l->nc, (r->inbox + ".*").c_str());
  if (s == NATS_OK) s = natsStatistics_Create(&r->stats);
  if (s == NATS_OK && natsConnection_GetStats(l->nc, r->stats) == NATS_OK)
    natsStatistics_GetCounts(r->stats, nullptr, nullptr, nullptr, nullptr, &r->reconnects);
  Reader* raw = r.get();
  const int16_t reader = s == NATS_OK ? put(readers, r) : BROKER_NONE;
  if (reader == BROKER_NONE) {
    say(error, size, s == NATS_OK ? "too many readers" : reason_of(s));
    natsSubscription_Destroy(raw->wake);
    natsSubscription_Destroy(raw->answers);
    natsStatistics_Destroy(raw->stats);
  }
  return reader;
}

namespace {

// Asks the server for the subject's first message after the last one given.
void ask(Reader& r, uint64_t now) {
  const std::string body =
      "{\"seq\":" + std::to_string(r.last_stream + 1) + ",\"next_by_subj\":\"" + r.subject + "\"}";
  const uint64_t number = ++r.asks;
  const std::string reply = r.inbox + "." + std::to_string(number);
  if (natsConnection_PublishRequest(r.owner->nc, r.request.c_str(), reply.c_str(), body.data(),
                                    static_cast<int>(body.size())) != NATS_OK) {
    r.ask_at = now + REFUSED_AGAIN_MS;
    return;
  }
  r.asked = number;
  r.asked_at = now;
}

// Unix milliseconds of a direct get's "Nats-Time-Stamp"; 0 when it cannot
// be read.
uint64_t stored_time_ms(natsMsg* m) {
  const char* value = nullptr;
  if (natsMsgHeader_Get(m, "Nats-Time-Stamp", &value) != NATS_OK || !value) return 0;
  return nats_time_stamp_ms(value);
}

enum class Answer { NONE, MESSAGE, SKIPPED };

// Takes one answer to the reader's gets: a stale one is dropped, a miss
// sets when to ask again, a stored message becomes the next one in message
// (SKIPPED when it lies before the first one wanted).
Answer take_answer(Reader& r, natsMsg* m, uint64_t now, BrokerMessage& message) {
  const char* subject = natsMsg_GetSubject(m);
  const size_t prefix = r.inbox.size() + 1;
  const uint64_t number =
      subject && std::strlen(subject) > prefix ? std::strtoull(subject + prefix, nullptr, 10) : 0;
  if (number == 0 || number != r.asked) {
    natsMsg_Destroy(m);
    return Answer::NONE;
  }
  r.asked = 0;
  const char* status = nullptr;
  if (natsMsgHeader_Get(m, "Status", &status) == NATS_OK && status && *status) {
    if (std::strcmp(status, "404") == 0) {
      // Nothing after the last one: at the poll again, unless a wake has
      // named a message still missing (at once when the wake came after the
      // question, else soon: the server asked has not stored it yet).
      r.draining = false;
      if (r.named > r.last_stream && now < r.quick_until) {
        if (r.named_at >= r.asked_at) {
          r.ask_at = now;
        } else {
          r.ask_at = now + r.quick_ms;
          r.quick_ms = std::min(r.quick_ms * 2, QUICK_MOST_MS);
        }
      } else {
        r.ask_at = now + POLL_MS;
      }
    } else {
      r.ask_at = now + REFUSED_AGAIN_MS;
    }
    natsMsg_Destroy(m);
    return Answer::NONE;
  }
  const uint64_t stream = stored_seq(m);
  const char* stored_subject = nullptr;
  const bool ours = natsMsgHeader_Get(m, "Nats-Subject", &stored_subject) == NATS_OK && stored_subject &&
                    r.subject == stored_subject;
  if (stream <= r.last_stream || !ours) {
    // Not an answer the server gives to this question: asked again later.
    r.ask_at = now + REFUSED_AGAIN_MS;
    natsMsg_Destroy(m);
    return Answer::NONE;
  }
  // The next is asked for at once while a wake has named one further on or
  // the reader reads on to the log's end; else the poll looks for more.
  r.ask_at = r.draining || r.named > stream ? now : now + POLL_MS;
  r.quick_ms = QUICK_FIRST_MS;
  r.last_stream = stream;
  ++r.count;
  learn(*r.owner, r.subject, r.count, stream);
  if (r.count < r.from_seq) {
    natsMsg_Destroy(m);
    return Answer::SKIPPED;
  }
  message.seq = r.count;
  message.time_ms = stored_time_ms(m);
  const char* data = natsMsg_GetData(m);
  message.payload.assign(data ? data : "", static_cast<size_t>(natsMsg_GetDataLength(m)));
  natsMsg_Destroy(m);
  return Answer::MESSAGE;
}

// Takes what woke the reader: a stored message's republished headers
// (nullptr: wakes were dropped). One already given or already heard of
// (another server's copy) is dropped; one whose previous message is the
// last one given, or one further on (a gap: wakes were missed), is read by
// asking for the message after the last one given, then on to it.
void take_wake(Reader& r, natsMsg* m, uint64_t now) {
  uint64_t stream = 0, previous = 0;
  bool named = false;
  if (m) {
    const char* value = nullptr;
    stream = stored_seq(m);
    named = stream > 0 && natsMsgHeader_Get(m, "Nats-Last-Sequence", &value) == NATS_OK && value;
    if (named) previous = std::strtoull(value, nullptr, 10);
    natsMsg_Destroy(m);
  }
  if (!named) {
    // No sequence to go by: read on to the log's end.
    r.draining = true;
    if (!r.asked) r.ask_at = std::min(r.ask_at, now);
    return;
  }
  if (stream <= r.last_stream || stream <= r.named || previous >= stream) return;
  r.named = stream;
  r.named_at = now;
  r.quick_until = now + QUICK_FOR_MS;
  r.quick_ms = QUICK_FIRST_MS;
  if (!r.asked) r.ask_at = std::min(r.ask_at, now);
}

}  // namespace

BrokerRead broker_next(int16_t reader, uint32_t wait_ms, BrokerMessage& message) {
  Reader* r = get(readers, reader);
  if (!r || !r->owner || !r->wake) return BROKER_LOST;
  const uint64_t deadline = now_ms() + wait_ms;
  for (;;) {
    uint64_t now = now_ms();
    // What has come in already, without waiting.
    while (queued(r->answers)) {
      natsMsg* m = nullptr;
      if (natsSubscription_NextMsg(&m, r->answers, 1) != NATS_OK) break;
      if (take_answer(*r, m, now, message) == Answer::MESSAGE) return BROKER_MESSAGE;
    }
    while (queued(r->wake)) {
      natsMsg* m = nullptr;
      const natsStatus s = natsSubscription_NextMsg(&m, r->wake, 1);
      if (s == NATS_OK) take_wake(*r, m, now);
      else if (s == NATS_SLOW_CONSUMER) take_wake(*r, nullptr, now);  // wakes dropped: still a wake
      else break;
    }
    if (natsConnection_GetStats(r->owner->nc, r->stats) == NATS_OK) {
      uint64_t reconnects = r->reconnects;
      natsStatistics_GetCounts(r->stats, nullptr, nullptr, nullptr, nullptr, &reconnects);
      if (reconnects != r->reconnects) {
        // A get in flight went to a server that may be gone, and wakes were
        // missed while away: asked again now, as after a wake.
        r->reconnects = reconnects;
        r->asked = 0;
        r->ask_at = now;
        r->draining = true;
      }
    }
    if (r->asked && now >= r->asked_at + ASK_WAIT_MS) {
      r->asked = 0;
      r->ask_at = now;
    }
    if (!r->asked && now >= r->ask_at && connected(*r->owner)) ask(*r, now);
    if (!r->asked && now >= r->ask_at) r->ask_at = now + REFUSED_AGAIN_MS;  // not connected
    if (now >= deadline) return BROKER_NOTHING;
    // Waited on what matters now: the answer in flight, or else a wake
    // until it is time to ask again. NextMsg's shortest wait is 1 ms.
    natsMsg* m = nullptr;
    if (r->asked) {
      const uint64_t until = std::min(deadline, r->asked_at + ASK_WAIT_MS);
      const natsStatus s =
          natsSubscription_NextMsg(&m, r->answers, std::max<int64_t>(static_cast<int64_t>(until - now), 1));
      if (s == NATS_OK && take_answer(*r, m, now_ms(), message) == Answer::MESSAGE) return BROKER_MESSAGE;
      if (s == NATS_CONNECTION_CLOSED || s == NATS_INVALID_SUBSCRIPTION) return BROKER_LOST;
    } else {
      const uint64_t until = std::min(deadline, r->ask_at);
      const natsStatus s =
          natsSubscription_NextMsg(&m, r->wake, std::max<int64_t>(static_cast<int64_t>(until - now), 1));
      if (s == NATS_OK || s == NATS_SLOW_CONSUMER) take_wake(*r, m, now_ms());
      if (s == NATS_CONNECTION_CLOSED || s == NATS_INVALID_SUBSCRIPTION) return BROKER_LOST;
    }
  }
}

void broker_unfollow(int16_t reader) {
  std::unique_ptr<Reader> r = take(readers, reader);
  if (!r) return;
  natsSubscription_Destroy(r->wake);
  natsSubscription_Destroy(r->answers);
  natsStatistics_Destroy(r->stats);
}

uint32_t broker_send(int16_t link, const char* subject, const char* msg_id, uint64_t expected_last_seq,
                     const std::string& payload) {
  Link* l = get(links, link);
  if (!l) return 0;
  std::lock_guard<std::mutex> hold(l->lock);
  const uint32_t ticket = l->next_ticket++;
  if (l->next_ticket == 0) l->next_ticket = 1;
  if (!subject || !*subject) {
    l->outcomes[ticket] = Outcome{BROKER_FAILED, 0, "no subject"};
    return ticket;
  }
  l->jobs.push_back(Job{ticket, subject, msg_id ? msg_id : "", payload, expected_last_seq});
  l->wake.notify_all();
  return ticket;
}

BrokerSent broker_sent(int16_t link, uint32_t ticket, uint32_t wait_ms, uint64_t& seq, char* reason, int size) {
  Link* l = get(links, link);
  if (!l) {
    say(reason, size, "link closed");
    return BROKER_FAILED;
  }
  std::unique_lock<std::mutex> hold(l->lock);
  const bool known = l->outcomes.count(ticket) ||
                     std::any_of(l->jobs.begin(), l->jobs.end(), [ticket](const Job& j) { return j.ticket == ticket; });
  if (!known && ticket >= l->next_ticket) {
    say(reason, size, "no such ticket");
    return BROKER_FAILED;
  }
  l->done.wait_for(hold, std::chrono::milliseconds(wait_ms), [&] { return l->outcomes.count(ticket) > 0; });
  auto it = l->outcomes.find(ticket);
  if (it == l->outcomes.end()) return BROKER_PENDING;
  const Outcome out = std::move(it->second);
  l->outcomes.erase(it);
  seq = out.seq;
  say(reason, size, out.reason);
  return out.sent;
}

bool broker_last_seq(int16_t link, const char* subject, uint32_t wait_ms, uint64_t& seq, char* reason, int size) {
  Link* l = get(links, link);
  if (!l || !subject || !*subject) {
    say(reason, size, l ? "no subject" : "link closed");
    return false;
  }
  if (!connected(*l)) {
    say(reason, size, "server lost");
    return false;
  }
  const uint64_t deadline = now_ms() + wait_ms;
  std::string why;
  uint64_t last = 0;
  if (!last_stream_seq(*l, subject, last, why, wait_ms)) {
    say(reason, size, why);
    return false;
  }
  if (last == 0) {
    seq = 0;
    return true;
  }
  if (!learn_until(*l, subject, last, deadline, why)) {
    say(reason, size, why);
    return false;
  }
  seq = index_of(*l, subject, last);
  return seq > 0;
}

bool broker_beat(int16_t link, const char* subject, const std::string& payload) {
  Link* l = get(links, link);
  if (!l || !subject || !*subject || !connected(*l)) return false;
  return natsConnection_Publish(l->nc, subject, payload.data(), static_cast<int>(payload.size())) == NATS_OK;
}

int16_t broker_listen(int16_t link, const char* subject) {
  Link* l = get(links, link);
  if (!l || !subject || !*subject) return BROKER_NONE;
  auto h = std::make_unique<Listener>();
  h->link = link;
  if (natsConnection_SubscribeSync(&h->sub, l->nc, subject) != NATS_OK) return BROKER_NONE;
  natsSubscription_SetPendingLimits(h->sub, LISTEN_PENDING_MSGS, LISTEN_PENDING_BYTES);
  natsSubscription* sub = h->sub;
  const int16_t listener = put(listeners, h);
  if (listener == BROKER_NONE) natsSubscription_Destroy(sub);
  return listener;
}

bool broker_heard(int16_t listener, uint32_t wait_ms, std::string& payload) {
  Listener* h = get(listeners, listener);
  if (!h || !h->sub) return false;
  const uint64_t deadline = now_ms() + wait_ms;
  for (;;) {
    const uint64_t now = now_ms();
    const int64_t left = now >= deadline ? 0 : static_cast<int64_t>(deadline - now);
    if (left == 0 && !queued(h->sub)) return false;
    natsMsg* m = nullptr;
    const natsStatus s = natsSubscription_NextMsg(&m, h->sub, std::max<int64_t>(left, 1));
    if (s == NATS_OK) {
      const char* data = natsMsg_GetData(m);
      payload.assign(data ? data : "", static_cast<size_t>(natsMsg_GetDataLength(m)));
      natsMsg_Destroy(m);
      return true;
    }
    // A slow-consumer notice is not a beat: look again while time is left.
    if (s != NATS_SLOW_CONSUMER || left == 0) return false;
  }
}

void broker_unlisten(int16_t listener) {
  std::unique_ptr<Listener> h = take(listeners, listener);
  if (!h) return;
  natsSubscription_Unsubscribe(h->sub);
  natsSubscription_Destroy(h->sub);
}

uint64_t broker_clock_ms() { return now_ms(); }

// --- the server's administrator -------------------------------------------------------

bool broker_admin_setup(const char* url, const char* user, const char* password, const BrokerStreamSettings& settings,
                        uint32_t wait_ms, char* error, int size, bool check_certificate) {
  say(error, size, "");
  natsConnection* nc = nullptr;
  natsStatus s = connect(split_urls(url ? url : ""), wait_ms, user, password, &nc, check_certificate);
  if (s != NATS_OK) {
    say(error, size, reason_of(s));
    natsConnection_Destroy(nc);
    return false;
  }
  jsOptions jo;
  jsOptions_Init(&jo);
  jo.Wait = std::max<int64_t>(wait_ms, 1000);
  jsCtx* js = nullptr;
  s = natsConnection_JetStream(&js, nc, &jo);
  jsStreamConfig cfg;
  jsStreamConfig_Init(&cfg);
  const char* subjects[] = {settings.subjects};
  cfg.Name = BROKER_STREAM;
  cfg.Subjects = subjects;
  cfg.SubjectsLen = 1;
  cfg.Storage = js_FileStorage;
  cfg.Retention = js_LimitsPolicy;
  cfg.MaxMsgsPerSubject = settings.max_msgs_per_subject > 0 ? settings.max_msgs_per_subject : -1;
  cfg.MaxMsgSize = settings.max_msg_size > 0 ? settings.max_msg_size : -1;
  cfg.Duplicates = settings.duplicate_window_ms * 1000 * 1000;
  cfg.Replicas = std::max<int64_t>(1, settings.replicas);
  // A full log refuses new messages rather than dropping its first ones.
  cfg.Discard = js_DiscardNew;
  cfg.DiscardNewPerSubject = true;
  cfg.AllowDirect = true;
  // Each stored message's headers, on its game's wake subject.
  jsRePublish rp;
  jsRePublish_Init(&rp);
  rp.Source = settings.subjects;
  rp.Destination = WAKE_DEST;
  rp.HeadersOnly = true;
  cfg.RePublish = &rp;
  cfg.DenyDelete = true;
  cfg.DenyPurge = true;
  jsErrCode code = static_cast<jsErrCode>(0);
  jsStreamInfo* si = nullptr;
  if (s == NATS_OK) {
    // Given these settings when it is there (a restart), made when it is not.
    s = js_UpdateStream(&si, js, &cfg, &jo, &code);
    if (s != NATS_OK && code == JSStreamNotFoundErr) s = js_AddStream(&si, js, &cfg, &jo, &code);
  }
  if (s != NATS_OK && code != JSStreamNotFoundErr) {
    // nats-server 2.9 never changes a stream's republication: a stream made
    // without it keeps serving, its readers woken only by their poll.
    jsStreamInfo* old = nullptr;
    if (js_GetStreamInfo(&old, js, BROKER_STREAM, &jo, nullptr) == NATS_OK && old && old->Config &&
        !old->Config->RePublish) {
      cfg.RePublish = nullptr;
      jsStreamInfo_Destroy(si);
      si = nullptr;
      s = js_UpdateStream(&si, js, &cfg, &jo, &code);
      if (s == NATS_OK)
        say(error, size,
            "the games' stream was made without its readers' wake, which this nats-server cannot add: "
            "readers look for new moves once a second");
    }
    jsStreamInfo_Destroy(old);
  }
  if (s != NATS_OK) say(error, size, reason_of(s));
  jsStreamInfo_Destroy(si);
  jsCtx_Destroy(js);
  natsConnection_Close(nc);
  natsConnection_Destroy(nc);
  return s == NATS_OK;
}

// --- probes -------------------------------------------------------------------------

namespace {

// The server's refusal since the probe began, if any.
bool refused(natsConnection* nc, std::string& answer) {
  const char* text = nullptr;
  const natsStatus s = natsConnection_GetLastError(nc, &text);
  if (s == NATS_OK || !text || !std::strstr(text, "ermission")) return false;
  answer = std::string("refused: ") + text;
  return true;
}

// A connection for one probe, so that one refusal never shows in the next.
natsConnection* probe_connection(int16_t link) {
  Link* l = get(links, link);
  if (!l) return nullptr;
  const char* url = nullptr;
  char buffer[512] = "";
  if (natsConnection_GetConnectedUrl(l->nc, buffer, sizeof buffer) != NATS_OK) return nullptr;
  url = buffer;
  natsConnection* nc = nullptr;
  if (connect(split_urls(url), 2000, nullptr, nullptr, &nc) != NATS_OK) {
    natsConnection_Destroy(nc);
    return nullptr;
  }
  return nc;
}

void end_probe(natsConnection* nc) {
  natsConnection_Close(nc);
  natsConnection_Destroy(nc);
}

}  // namespace

bool broker_probe_request(int16_t link, const char* subject, const std::string& body, uint32_t wait_ms,
                          std::string& answer) {
  natsConnection* nc = probe_connection(link);
  if (!nc) {
    answer = "no connection";
    return false;
  }
  // The request by hand: a refusal comes before the answer to a flush, so
  // it is known after one round trip instead of at the end of the wait.
  char inbox[128] = "";
  natsInbox* box = nullptr;
  natsStatus s = natsInbox_Create(&box);
  if (s == NATS_OK) std::snprintf(inbox, sizeof inbox, "%s", box);
  natsInbox_Destroy(box);
  natsSubscription* sub = nullptr;
  if (s == NATS_OK) s = natsConnection_SubscribeSync(&sub, nc, inbox);
  if (s == NATS_OK)
    s = natsConnection_PublishRequest(nc, subject, inbox, body.data(), static_cast<int>(body.size()));
  if (s == NATS_OK) s = natsConnection_FlushTimeout(nc, static_cast<int64_t>(wait_ms));
  natsMsg* reply = nullptr;
  bool ok = false;
  if (s == NATS_OK && refused(nc, answer)) {
    natsSubscription_Destroy(sub);
    end_probe(nc);
    return false;
  }
  if (s == NATS_OK) s = natsSubscription_NextMsg(&reply, sub, static_cast<int64_t>(wait_ms));
  natsSubscription_Destroy(sub);
  if (s == NATS_OK) {
    const char* data = natsMsg_GetData(reply);
    answer.assign(data ? data : "", static_cast<size_t>(natsMsg_GetDataLength(reply)));
    ok = true;
  } else if (!refused(nc, answer)) {
    answer = s == NATS_TIMEOUT ? "timeout" : reason_of(s);
  }
  natsMsg_Destroy(reply);
  end_probe(nc);
  return ok;
}

bool broker_probe_subscribe(int16_t link, const char* subject, uint32_t wait_ms, std::string& answer) {
  natsConnection* nc = probe_connection(link);
  if (!nc) {
    answer = "no connection";
    return false;
  }
  natsSubscription* sub = nullptr;
  natsStatus s = natsConnection_SubscribeSync(&sub, nc, subject);
  // The server refuses after the fact: a round trip brings its word back.
  if (s == NATS_OK) s = natsConnection_FlushTimeout(nc, static_cast<int64_t>(wait_ms));
  if (s == NATS_OK) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  bool ok = false;
  if (refused(nc, answer)) {
    ok = false;
  } else if (s == NATS_OK) {
    answer = "allowed";
    ok = true;
  } else {
    answer = reason_of(s);
  }
  natsSubscription_Destroy(sub);
  end_probe(nc);
  return ok;
}

bool broker_probe_publish(int16_t link, const char* subject, const std::string& body, uint32_t wait_ms,
                          std::string& answer) {
  natsConnection* nc = probe_connection(link);
  if (!nc) {
    answer = "no connection";
    return false;
  }
  natsStatus s = natsConnection_Publish(nc, subject, body.data(), static_cast<int>(body.size()));
  if (s == NATS_OK) s = natsConnection_FlushTimeout(nc, static_cast<int64_t>(wait_ms));
  if (s == NATS_OK) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  bool ok = false;
  if (refused(nc, answer)) {
    ok = false;
  } else if (s == NATS_OK && natsConnection_Status(nc) == NATS_CONN_STATUS_CONNECTED) {
    answer = "allowed";
    ok = true;
  } else {
    answer = reason_of(s);
  }
  end_probe(nc);
  return ok;
}

// --- the library alone ------------------------------------------------------------------

namespace {
struct RawSession {
  natsConnection* nc = nullptr;
  jsCtx* js = nullptr;
  natsSubscription* sub = nullptr;
  std::string subject;
  uint64_t last = 0;  // stream sequence of the subject's last message
  uint64_t sent = 0;
};
std::vector<std::unique_ptr<RawSession>>& raw_sessions = *new std::vector<std::unique_ptr<RawSession>>;
}  // namespace

int broker_raw_open(const char* url, const char* subject, char* error, int size) {
  auto r = std::make_unique<RawSession>();
  r->subject = subject;
  natsStatus s = connect(split_urls(url), 5000, nullptr, nullptr, &r->nc);
  jsOptions jo;
  jsOptions_Init(&jo);
  jo.Wait = ANSWER_WAIT_MS;
  if (s == NATS_OK) s = natsConnection_JetStream(&r->js, r->nc, &jo);
  Link probe;
  probe.nc = r->nc;
  probe.js = r->js;
  std::string reason;
  if (s == NATS_OK && !last_stream_seq(probe, r->subject, r->last, reason)) s = NATS_ERR;
  if (s == NATS_OK) s = subscribe_ordered(probe, r->subject, r->last, &r->sub, reason);
  probe.nc = nullptr;
  probe.js = nullptr;
  if (s != NATS_OK) {
    say(error, size, reason.empty() ? reason_of(s) : reason);
    natsSubscription_Destroy(r->sub);
    jsCtx_Destroy(r->js);
    natsConnection_Destroy(r->nc);
    return -1;
  }
  std::lock_guard<std::mutex> hold(tables);
  raw_sessions.push_back(std::move(r));
  return static_cast<int>(raw_sessions.size() - 1);
}

bool broker_raw_round_trip(int raw, const std::string& payload) {
  RawSession* r = nullptr;
  {
    std::lock_guard<std::mutex> hold(tables);
    if (raw < 0 || static_cast<size_t>(raw) >= raw_sessions.size()) return false;
    r = raw_sessions[raw].get();
  }
  if (!r) return false;
  natsMsg* m = nullptr;
  const std::string id = r->subject + "-" + std::to_string(++r->sent) + "-" + std::to_string(now_ms());
  natsStatus s = natsMsg_Create(&m, r->subject.c_str(), nullptr, payload.data(), static_cast<int>(payload.size()));
  if (s == NATS_OK) s = natsMsgHeader_Set(m, "Nats-Msg-Id", id.c_str());
  if (s == NATS_OK) s = natsMsgHeader_Set(m, "Nats-Expected-Last-Subject-Sequence", std::to_string(r->last).c_str());
  jsPubAck* ack = nullptr;
  jsPubOptions po;
  jsPubOptions_Init(&po);
  po.MaxWait = ANSWER_WAIT_MS;
  if (s == NATS_OK) s = js_PublishMsg(&ack, r->js, m, &po, nullptr);
  natsMsg_Destroy(m);
  if (s != NATS_OK) return false;
  const uint64_t stored = ack->Sequence;
  jsPubAck_Destroy(ack);
  while (r->last < stored) {
    natsMsg* got = nullptr;
    if (natsSubscription_NextMsg(&got, r->sub, ANSWER_WAIT_MS) != NATS_OK) return false;
    jsMsgMetaData* meta = nullptr;
    if (natsMsg_GetMetaData(&meta, got) == NATS_OK) {
      r->last = std::max(r->last, meta->Sequence.Stream);
      jsMsgMetaData_Destroy(meta);
    }
    natsMsg_Destroy(got);
  }
  return true;
}

void broker_raw_close(int raw) {
  std::unique_ptr<RawSession> r;
  {
    std::lock_guard<std::mutex> hold(tables);
    if (raw < 0 || static_cast<size_t>(raw) >= raw_sessions.size()) return;
    r = std::move(raw_sessions[raw]);
  }
  if (!r) return;
  natsSubscription_Destroy(r->sub);
  natsConnection_Close(r->nc);
  jsCtx_Destroy(r->js);
  natsConnection_Destroy(r->nc);
}
