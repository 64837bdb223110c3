// The broker link in the page: the NATS clients for the browser, bundled as
// online/online.js (its MaruOnline object does the work). The bundle is
// loaded by the first broker_open, so a page that never plays online never
// loads it. Waits hand control back to the browser, like the backend's.
#include <emscripten.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/broker_link.h"

namespace {

// Loads the bundle once; an empty string when it is there, else why not.
EM_ASYNC_JS(void, page_online_load, (char* error, int size), {
  if (!globalThis.MaruOnline) {
    // Success and failure both settle the promise, and the C++ caller stays suspended until then.
    // A failed load turns into text in error, and because MaruOnline is still absent, the next
    // call adds a new script element and tries again.
    try {
      await new Promise(function(resolve, reject) {
        var script = document.createElement('script');
        script.src = 'online/online.js';
        script.onload = resolve;
        script.onerror = function() { reject(new Error("the online script online/online.js did not load")); };
        document.head.appendChild(script);
      });
    } catch (err) {
      stringToUTF8(err.message, error, size);
      return;
    }
  }
  if (!globalThis.MaruOnline) stringToUTF8("the online script online/online.js did not load", error, size);
});

// A number is the link's handle; any other result is text, copied to error, and gives -1. The wait
// is at least 100 ms, and the timer runs 250 ms longer, so open's own answer normally wins the
// race: wait_ms 50 gives open 100 ms and the timer 350.
EM_ASYNC_JS(int, page_broker_open, (const char* urls, int wait_ms, char* error, int size), {
  var wait = Math.max(100, wait_ms);
  var opened = await Promise.race([
    MaruOnline.open(UTF8ToString(urls), wait),
    new Promise(function(resolve) { setTimeout(function() { resolve('connection timed out'); }, wait + 250); })
  ]);
  if (typeof opened === 'number') return opened;
  stringToUTF8(String(opened), error, size);
  return -1;
});
EM_JS(void, page_broker_close, (int link), { MaruOnline.close(link); });
EM_JS(int, page_broker_state, (int link), { return MaruOnline.state(link); });

EM_ASYNC_JS(int, page_broker_follow, (int link, const char* subject, double from_seq, char* error, int size), {
  var got = await MaruOnline.follow(link, UTF8ToString(subject), from_seq);
  if (typeof got === 'number') return got;
  stringToUTF8(String(got), error, size);
  return -1;
});
// The result as broker_next reads it: 0 or more is the size of the waiting message, -2 means the
// reader is lost, any other negative number means nothing yet.
EM_JS(int, page_broker_peek, (int reader), { return MaruOnline.peek(reader); });
// Takes the next message into bytes (its size known from peek); its seq and
// time go to numbers[0] and numbers[1].
EM_JS(void, page_broker_take, (int reader, char* bytes, double* numbers), {
  var m = MaruOnline.take(reader);
  if (!m) return;
  HEAPU8.set(m.payload, bytes);
  HEAPF64[numbers >> 3] = m.seq;
  HEAPF64[(numbers >> 3) + 1] = m.time;
});
// Suspends the C++ caller until the promise settles, which lets the browser run its events. The
// caller must look again afterwards, since returning does not say whether a message came.
EM_ASYNC_JS(void, page_broker_wait_next, (int reader, int ms), { await MaruOnline.waitNext(reader, ms); });
EM_JS(void, page_broker_unfollow, (int reader), { MaruOnline.unfollow(reader); });

// slice copies the payload out of the wasm heap, so the caller's string may change or go once this
// returns.
EM_JS(int, page_broker_send, (int link, const char* subject, const char* msg_id, double expected,
                              const char* payload, int length), {
  return MaruOnline.send(link, UTF8ToString(subject), UTF8ToString(msg_id), expected,
                         HEAPU8.slice(payload, payload + length));
});
// The ticket's outcome: the BrokerSent value, with seq in numbers[0] and
// the reason in reason; 0 while pending.
EM_JS(int, page_broker_outcome, (int link, int ticket, double* numbers, char* reason, int size), {
  var out = MaruOnline.outcome(link, ticket >>> 0);
  if (!out) return 0;
  HEAPF64[numbers >> 3] = out.seq;
  stringToUTF8(out.reason ? String(out.reason) : "", reason, size);
  return out.sent;
});
EM_ASYNC_JS(void, page_broker_wait_outcome, (int link, int ms), { await MaruOnline.waitOutcome(link, ms); });

EM_ASYNC_JS(int, page_broker_last_seq, (int link, const char* subject, int wait_ms, double* numbers, char* reason,
                                        int size), {
  var got = await MaruOnline.lastSeq(link, UTF8ToString(subject), wait_ms);
  if (typeof got.seq === 'number') {
    // numbers is a byte address and HEAPF64 counts in doubles of 8 bytes, hence the shift: address
    // 64 is element 8. The caller's array outlives the await because its frame is only suspended.
    HEAPF64[numbers >> 3] = got.seq;
    return 1;
  }
  stringToUTF8(String(got.reason), reason, size);
  return 0;
});

EM_JS(int, page_broker_beat, (int link, const char* subject, const char* payload, int length), {
  return MaruOnline.beat(link, UTF8ToString(subject), HEAPU8.slice(payload, payload + length)) ? 1 : 0;
});
EM_JS(int, page_broker_listen, (int link, const char* subject), { return MaruOnline.listen(link, UTF8ToString(subject)); });
// The next beat's size (-1 for none); the beat itself goes to bytes when
// bytes is given, and is taken.
EM_JS(int, page_broker_heard, (int listener, char* bytes, int size), {
  var beat = MaruOnline.heard(listener);
  if (!beat) return -1;
  if (beat.length > size) return -1;
  HEAPU8.set(beat, bytes);
  return beat.length;
});
EM_ASYNC_JS(void, page_broker_wait_heard, (int listener, int ms), { await MaruOnline.waitHeard(listener, ms); });
EM_JS(void, page_broker_unlisten, (int listener), { MaruOnline.unlisten(listener); });

// Beats are short; a longer one is not ours and is dropped.
constexpr int MAX_BEAT = 4096;

// A null out or a size of 0 writes nothing, so callers can pass both when they want no reason.
// Longer text is cut and still terminated: size 5 turns "link closed" into "link". The "%s" keeps
// percent signs in the text from being read as a format.
void say(char* out, int size, const std::string& text) {
  if (out && size > 0) std::snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
}

// Only success is remembered; after a failure the next call tries to load again. The first call
// may suspend, so any broker function that gets this far can hand control to the browser.
bool loaded(char* error, int size) {
  static bool ok = false;
  if (ok) return true;
  char why[200] = "";
  page_online_load(why, sizeof why);
  ok = why[0] == '\0';
  if (!ok) say(error, size, why);
  return ok;
}

// The range is checked before narrowing, since 32768 would otherwise wrap to a negative handle.
int16_t handle_of(int id) { return id < 0 || id > 0x7FFF ? BROKER_NONE : static_cast<int16_t>(id); }

// The comparison comes before the subtraction because the values are unsigned: with deadline 1000
// and now 1200 the difference would wrap to a huge wait instead of 0.
uint32_t left_of(uint64_t deadline) {
  const uint64_t now = broker_clock_ms();
  return now >= deadline ? 0 : static_cast<uint32_t>(deadline - now);
}

}  // namespace

int16_t broker_open(const char* urls, uint32_t wait_ms, char* error, int size) {
  say(error, size, "");
  if (!urls || !*urls) {
    say(error, size, "no server URL");
    return BROKER_NONE;
  }
  if (!loaded(error, size)) return BROKER_NONE;
  return handle_of(page_broker_open(urls, static_cast<int>(wait_ms), error, size));
}

void broker_close(int16_t link) {
  // The sign is tested first, so closing an invalid handle never loads the bundle.
  if (link >= 0 && loaded(nullptr, 0)) page_broker_close(link);
}

BrokerState broker_state(int16_t link) {
  if (link < 0 || !loaded(nullptr, 0)) return BROKER_CLOSED;
  const int state = page_broker_state(link);
  return state > 0 ? BROKER_CONNECTED : state == 0 ? BROKER_RECONNECTING : BROKER_CLOSED;
}

int16_t broker_follow(int16_t link, const char* subject, uint64_t from_seq, char* error, int size) {
  say(error, size, "");
  if (link < 0 || !loaded(error, size)) {
    say(error, size, "link closed");
    return BROKER_NONE;
  }
  if (!subject || !*subject) {
    say(error, size, "no subject");
    return BROKER_NONE;
  }
  // The sequence number crosses to JavaScript as a double, which is exact up to 2^53.
  return handle_of(page_broker_follow(link, subject, static_cast<double>(from_seq), error, size));
}

// Looks before it checks the time, so wait_ms 0 still takes a message that is already there. The
// deadline is fixed once, so waking early several times does not lengthen the total wait.
BrokerRead broker_next(int16_t reader, uint32_t wait_ms, BrokerMessage& message) {
  if (reader < 0 || !loaded(nullptr, 0)) return BROKER_LOST;
  const uint64_t deadline = broker_clock_ms() + wait_ms;
  for (;;) {
    const int length = page_broker_peek(reader);
    if (length == -2) return BROKER_LOST;
    if (length >= 0) {
      // The extra byte keeps the buffer non-empty for a message of length 0; it never reaches the
      // payload. Nothing suspends between peek and take, so the size still fits the message taken.
      std::vector<char> bytes(static_cast<size_t>(length) + 1);
      double numbers[2] = {0, 0};
      page_broker_take(reader, bytes.data(), numbers);
      message.seq = static_cast<uint64_t>(numbers[0]);
      message.time_ms = static_cast<uint64_t>(numbers[1]);
      message.payload.assign(bytes.data(), static_cast<size_t>(length));
      return BROKER_MESSAGE;
    }
    const uint32_t left = left_of(deadline);
    if (left == 0) return BROKER_NOTHING;
    page_broker_wait_next(reader, static_cast<int>(left));
  }
}

void broker_unfollow(int16_t reader) {
  if (reader >= 0 && loaded(nullptr, 0)) page_broker_unfollow(reader);
}

uint32_t broker_send(int16_t link, const char* subject, const char* msg_id, uint64_t expected_last_seq,
                     const std::string& payload) {
  if (link < 0 || !loaded(nullptr, 0)) return 0;
  const int ticket = page_broker_send(link, subject ? subject : "", msg_id ? msg_id : "",
                                      static_cast<double>(expected_last_seq), payload.data(),
                                      static_cast<int>(payload.size()));
  // The ticket keeps its 32 bits through the signed int: 3000000000 travels as -1294967296, and
  // >>> 0 in page_broker_outcome restores it. 0 is what an invalid link returns.
  return static_cast<uint32_t>(ticket);
}

// seq is written only once the outcome is settled; on BROKER_PENDING it keeps its old value, and
// the caller may ask again with the same ticket.
BrokerSent broker_sent(int16_t link, uint32_t ticket, uint32_t wait_ms, uint64_t& seq, char* reason, int size) {
  if (link < 0 || !loaded(reason, size)) {
    say(reason, size, "link closed");
    return BROKER_FAILED;
  }
  const uint64_t deadline = broker_clock_ms() + wait_ms;
  for (;;) {
    double numbers[1] = {0};
    char why[200] = "";
    const int sent = page_broker_outcome(link, static_cast<int>(ticket), numbers, why, sizeof why);
    // This relies on BROKER_PENDING being 0, the value page_broker_outcome gives while there is no
    // outcome.
    if (sent != BROKER_PENDING) {
      seq = static_cast<uint64_t>(numbers[0]);
      say(reason, size, why);
      return static_cast<BrokerSent>(sent);
    }
    const uint32_t left = left_of(deadline);
    if (left == 0) return BROKER_PENDING;
    page_broker_wait_outcome(link, static_cast<int>(left));
  }
}

bool broker_last_seq(int16_t link, const char* subject, uint32_t wait_ms, uint64_t& seq, char* reason, int size) {
  if (link < 0 || !loaded(reason, size)) {
    say(reason, size, "link closed");
    return false;
  }
  if (!subject || !*subject) {
    say(reason, size, "no subject");
    return false;
  }
  double numbers[1] = {0};
  // The whole wait happens inside this one call, so no deadline loop is needed. seq changes only
  // on success.
  if (!page_broker_last_seq(link, subject, static_cast<int>(wait_ms), numbers, reason, size)) return false;
  seq = static_cast<uint64_t>(numbers[0]);
  return true;
}

bool broker_beat(int16_t link, const char* subject, const std::string& payload) {
  if (link < 0 || !subject || !*subject || !loaded(nullptr, 0)) return false;
  return page_broker_beat(link, subject, payload.data(), static_cast<int>(payload.size())) != 0;
}

int16_t broker_listen(int16_t link, const char* subject) {
  if (link < 0 || !subject || !*subject || !loaded(nullptr, 0)) return BROKER_NONE;
  return handle_of(page_broker_listen(link, subject));
}

bool broker_heard(int16_t listener, uint32_t wait_ms, std::string& payload) {
  if (listener < 0 || !loaded(nullptr, 0)) return false;
  const uint64_t deadline = broker_clock_ms() + wait_ms;
  for (;;) {
    char bytes[MAX_BEAT];
    // A beat over MAX_BEAT gives -1 just like no beat, so the loop goes on waiting for the next
    // one until the deadline.
    const int length = page_broker_heard(listener, bytes, sizeof bytes);
    if (length >= 0) {
      payload.assign(bytes, static_cast<size_t>(length));
      return true;
    }
    const uint32_t left = left_of(deadline);
    if (left == 0) return false;
    page_broker_wait_heard(listener, static_cast<int>(left));
  }
}

void broker_unlisten(int16_t listener) {
  if (listener >= 0 && loaded(nullptr, 0)) page_broker_unlisten(listener);
}

// Fractions of a millisecond are dropped. In a page this clock does not count from the calendar
// epoch, so its values serve for deadlines and differences, not for comparing with a message's
// time_ms.
uint64_t broker_clock_ms() { return static_cast<uint64_t>(emscripten_get_now()); }
