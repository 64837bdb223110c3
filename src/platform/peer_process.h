// A program beside this one that talks in lines of text (a UCI engine): it
// is started from its argument words without a shell, its standard input is
// written a line at a time, its standard output read a line at a time with a
// time limit, and its standard error goes nowhere. The desktop builds run a
// process (pipes, the process and all it started ended and waited for at the
// end, also when a signal ends this program); the web page runs a Web
// Worker of the page in its place.
//
// Times here are real milliseconds, not the backend's clock: a peer thinks
// in real time also when the program runs headless.
#pragma once
#include <cstddef>
#include <cstdint>

// A peer's handle; PEER_NONE for none.
constexpr int16_t PEER_NONE = -1;

// Starts argv[0] (looked up on PATH when it holds no '/') with the argument
// words argv[1..] (argv ends with a null pointer). On failure returns
// PEER_NONE with the reason in error (size bytes, cut to fit), e.g. "No such
// file or directory".
int16_t peer_start(const char* const* argv, char* error, int size);

// Writes text and a newline; false when the peer has ended or its input is
// closed (nothing is raised, no signal ends this program).
bool peer_write_line(int16_t peer, const char* text);

// The longest line a peer may write, without its end.
constexpr size_t PEER_LINE_LIMIT = 64 * 1024;

enum PeerRead : int8_t {
  PEER_LINE = 1,      // a line is in line (without its end), cut to size - 1 bytes
  PEER_TIMEOUT = 0,   // nothing complete within wait_ms
  PEER_ENDED = -1,    // the peer closed its output or ended
  PEER_TOO_LONG = -2, // a line passed PEER_LINE_LIMIT: the peer's fault (the
                      // line is dropped to its end; the peer still runs)
};
// Waits at most wait_ms real milliseconds (0: only looks) for the next line.
// Reading costs time in proportion to the bytes, and what is kept of them
// stays within about the line limit, however much the peer writes; a peer
// that writes without end gives a line at every call, so the caller's own
// time limits must be looked at between lines.
PeerRead peer_read_line(int16_t peer, uint32_t wait_ms, char* line, int size);

// Ends the peer: closes its input, gives it grace_ms to end by itself, then
// kills it and whatever it started; always waits for it, so no process is
// left behind. The handle is then free.
void peer_end(int16_t peer, uint32_t grace_ms);

// Real milliseconds from a fixed point, for the caller's own time limits.
uint64_t peer_clock_ms();
