// The broker link: the connection to the message server that carries online
// games, as the peer process carries an engine. The server keeps each game
// as one ordered, stored log under a subject of its own (JetStream), and
// passes short-lived presence beats on another subject without storing them.
//
// Nothing here knows janggi or reads a payload: payloads are opaque bytes
// (the online client seals and opens them). Every call returns at once or
// within the wait it is given, so the program's drawing never stalls on the
// network; the link reconnects by itself and says so in its state.
//
// The desktop builds speak to nats-server through libnats; the web page
// through the @nats-io clients; the tests may link an in-memory fake that
// keeps the same promises (order, message ids, expected last sequence).
//
// Times here are real milliseconds, as for the peer process.
#pragma once
#include <cstdint>
#include <string>

// A link's handle; BROKER_NONE for none.
constexpr int16_t BROKER_NONE = -1;

// Connects to the first reachable of urls (comma-separated, e.g.
// "nats://127.0.0.1:4222,nats://10.0.0.2:4222"), waiting at most
// wait_ms. On failure returns BROKER_NONE with the reason in error (size
// bytes, cut to fit), e.g. "connection refused".
int16_t broker_open(const char* urls, uint32_t wait_ms, char* error, int size);

// Closes the link: what was sent and not yet acknowledged is given up (the
// caller resends it with the same message id after its next open).
void broker_close(int16_t link);

enum BrokerState : int8_t {
  BROKER_CONNECTED = 1,
  BROKER_RECONNECTING = 0,  // lost; trying again by itself
  BROKER_CLOSED = -1,       // given up for good (or never open)
};
BrokerState broker_state(int16_t link);

// --- the stored log --------------------------------------------------------

// One stored message of a log.
struct BrokerMessage {
  uint64_t seq = 0;      // its number in the subject's log: 1, 2, 3, ...
  uint64_t time_ms = 0;  // when the server stored it (Unix milliseconds)
  std::string payload;
};

// Starts reading subject's log from its first message with seq >= from_seq.
// Returns a reader handle, or BROKER_NONE with the reason.
int16_t broker_follow(int16_t link, const char* subject, uint64_t from_seq, char* error, int size);

enum BrokerRead : int8_t {
  BROKER_MESSAGE = 1,  // the next message in order is in message
  BROKER_NOTHING = 0,  // nothing new within wait_ms
  BROKER_LOST = -1,    // the reader is gone (link closed); follow again from the last seq + 1
};
// The next stored message, strictly in log order, without gaps or repeats
// (a reader that lost its place finds it again by itself, or says LOST).
BrokerRead broker_next(int16_t reader, uint32_t wait_ms, BrokerMessage& message);
void broker_unfollow(int16_t reader);

// Appends payload to subject's log, at most once: msg_id names the message
// for the server's duplicate window (a resend with the same id is never
// stored twice), and the server refuses it unless the subject's last stored
// seq is expected_last_seq (0: the log is empty). Returns a ticket at once;
// the outcome comes from broker_sent.
uint32_t broker_send(int16_t link, const char* subject, const char* msg_id, uint64_t expected_last_seq,
                     const std::string& payload);

enum BrokerSent : int8_t {
  BROKER_PENDING = 0,    // no answer yet
  BROKER_STORED = 1,     // stored now as seq
  BROKER_DUPLICATE = 2,  // stored before under the same id, as seq
  BROKER_WRONG_LAST = 3, // refused: the log had moved on; read it and decide again
  BROKER_FAILED = -1,    // no answer (lost link, time out, refused): reason says why; resend later
};
// The outcome of ticket, waiting at most wait_ms. An answer other than
// PENDING is given once; the ticket is then free.
BrokerSent broker_sent(int16_t link, uint32_t ticket, uint32_t wait_ms, uint64_t& seq, char* reason, int size);

// Looks at the subject's log without reading it: the seq of its last stored
// message (0 when empty). False (reason set) when the server could not say.
bool broker_last_seq(int16_t link, const char* subject, uint32_t wait_ms, uint64_t& seq, char* reason, int size);

// --- presence (not stored) -------------------------------------------------

// Sends payload on subject to whoever listens now; nothing is kept.
bool broker_beat(int16_t link, const char* subject, const std::string& payload);
// Listens on subject; returns a handle, or BROKER_NONE.
int16_t broker_listen(int16_t link, const char* subject);
// The next beat heard (oldest first), waiting at most wait_ms; false for none.
bool broker_heard(int16_t listener, uint32_t wait_ms, std::string& payload);
void broker_unlisten(int16_t listener);

// Real milliseconds from a fixed point (the same clock as peer_clock_ms).
uint64_t broker_clock_ms();
