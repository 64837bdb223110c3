// The server side of the broker link, for md-server: the name of the stream
// that holds every game's log, and setting that stream up as the server's
// administrator. Implemented beside the libnats backend (the one place that
// speaks libnats).
#pragma once
#include <cstdint>
#include <string>

// The stream the game logs live in; the link reads and writes through it.
constexpr const char* BROKER_STREAM = "MARU_GAMES";

struct BrokerStreamSettings {
  const char* subjects = "maru.g.*";  // the subjects of the games' logs
  int64_t max_msgs_per_subject = 0;   // a game's log is refused more than this
  int32_t max_msg_size = 0;           // bytes
  int64_t duplicate_window_ms = 0;    // how long a message id is remembered
  int64_t replicas = 1;               // servers of a cluster that keep it
};

// Connects to url as user/password and creates the stream (or brings an
// existing one to these settings), waiting at most wait_ms in all. False with the
// reason in error. A tls:// url is encrypted; its certificate is checked
// unless check_certificate is false (md-server reaching the nats-server it
// started, on this machine, by an address the certificate need not name).
bool broker_admin_setup(const char* url, const char* user, const char* password, const BrokerStreamSettings& settings,
                        uint32_t wait_ms, char* error, int size, bool check_certificate = true);

// --- probes, for the server's tests ------------------------------------------
// What a player's connection may do is checked by trying it: a request on
// subject (its reply's data in answer), or a subscription. A refusal by the
// server gives false and answer "refused: " and the server's words; no
// answer within wait_ms gives false and "timeout".
bool broker_probe_request(int16_t link, const char* subject, const std::string& body, uint32_t wait_ms,
                          std::string& answer);
bool broker_probe_subscribe(int16_t link, const char* subject, uint32_t wait_ms, std::string& answer);
// A plain publication (not JetStream's), flushed; false with the reason.
bool broker_probe_publish(int16_t link, const char* subject, const std::string& body, uint32_t wait_ms,
                          std::string& answer);

// --- the library alone, for the benchmarks ------------------------------------
// The same round trip as the link's, straight on libnats: one publication
// with a message id and the expected last subject sequence, then the ordered
// consumer's delivery of it. The baseline the link's round trip is weighed
// against. A session's handle, or -1 with the reason.
int broker_raw_open(const char* url, const char* subject, char* error, int size);
bool broker_raw_round_trip(int raw, const std::string& payload);
void broker_raw_close(int raw);
