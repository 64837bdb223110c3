// The peer-process service in the page: a peer is a Web Worker of the page
// (machine.js keeps them), started by the name the page carries it under.
// The page has no processes and no PATH; a name it does not carry fails as
// a missing program would. Waiting for a line hands control back to the
// browser, like the backend's waits.
#include <emscripten.h>

#include <cstring>

#include "platform/peer_process.h"

namespace {

// The peer's number, or -1 with the reason written to error.
EM_JS(int, page_peer_start, (const char* name, char* error, int size), {
  var started = Module.maruPeerStart(UTF8ToString(name));
  if (typeof started === 'number') return started;
  stringToUTF8(String(started), error, size);
  return -1;
});
EM_JS(int, page_peer_write, (int peer, const char* text), { return Module.maruPeerWrite(peer, UTF8ToString(text)); });
EM_JS(int, page_peer_take, (int peer, char* line, int size), { return Module.maruPeerTake(peer, line, size); });
EM_ASYNC_JS(void, page_peer_wait, (int peer, int ms), { await Module.maruPeerWait(peer, ms); });
EM_JS(void, page_peer_end, (int peer), { Module.maruPeerEnd(peer); });

}  // namespace

int16_t peer_start(const char* const* argv, char* error, int size) {
  if (size > 0) error[0] = '\0';
  if (!argv || !argv[0]) {
    if (size > 0) std::strncpy(error, "no program given", static_cast<size_t>(size - 1))[size - 1] = '\0';
    return PEER_NONE;
  }
  // The engine's arguments mean nothing to a worker: the page's engines take none.
  const int peer = page_peer_start(argv[0], error, size);
  return peer < 0 || peer > 0x7FFF ? PEER_NONE : static_cast<int16_t>(peer);
}

bool peer_write_line(int16_t peer, const char* text) { return peer >= 0 && page_peer_write(peer, text) != 0; }

PeerRead peer_read_line(int16_t peer, uint32_t wait_ms, char* line, int size) {
  if (peer < 0 || size <= 0) return PEER_ENDED;
  const uint64_t deadline = peer_clock_ms() + wait_ms;
  for (;;) {
    const int taken = page_peer_take(peer, line, size);
    if (taken > 0) return PEER_LINE;
    if (taken < 0) return PEER_ENDED;
    const uint64_t now = peer_clock_ms();
    if (now >= deadline) return PEER_TIMEOUT;
    page_peer_wait(peer, static_cast<int>(deadline - now));
  }
}

void peer_end(int16_t peer, uint32_t /*grace_ms*/) {
  if (peer >= 0) page_peer_end(peer);
}

uint64_t peer_clock_ms() { return static_cast<uint64_t>(emscripten_get_now()); }
