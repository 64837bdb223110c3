// The peer-process service on POSIX systems: posix_spawnp with two pipes,
// standard error to /dev/null, SIGPIPE held off around every write, poll()
// waits in real time. Each peer leads a process group of its own; the
// group is killed at the end, and also when a signal (SIGTERM, SIGINT,
// SIGHUP, SIGQUIT) ends this program, so nothing it started is left.
#include "platform/peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {
constexpr int MAX_PEERS = 4;
// What a read takes from the pipe at a time.
constexpr size_t READ_CHUNK = 64 * 1024;

struct Peer {
  bool used = false;
  pid_t pid = -1;         // also its process group's id
  int to_peer = -1;       // its standard input
  int from_peer = -1;     // its standard output
  bool ended = false;     // its output is closed
  bool dropping = false;  // the rest of an over-long line is being dropped
  std::string buffer;     // bytes read; those before head are handed out
  size_t head = 0;        // where the next line starts
  size_t scanned = 0;     // up to here no line end follows head
};

Peer peers[MAX_PEERS];

// The process groups to kill when a signal ends this program, as the
// handler may read them: 0 for none.
volatile sig_atomic_t groups[MAX_PEERS];

// The signals that end a program and may be handled; while a peer is
// started they are held, so none comes between the start and its group's
// entry in groups.
constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : ENDING_SIGNALS) sigaddset(&set, s);
  return set;
}

// Kills each peer's whole group and waits for the peer; then the signal
// goes on as it would have without us.
void on_ending_signal(int signal_number) {
  const int saved_errno = errno;
  for (int i = 0; i < MAX_PEERS; ++i) {
    const pid_t group = groups[i];
    if (group <= 0) continue;
    kill(-group, SIGKILL);
    while (waitpid(group, nullptr, 0) < 0 && errno == EINTR) {
    }
    groups[i] = 0;
  }
  errno = saved_errno;
  signal(signal_number, SIG_DFL);
  raise(signal_number);  // delivered as the handler returns
}

// Once, at the first start: the ending signals this program leaves at
// their default get the handler (one the program or a library set, or an
// ignored signal, is left alone).
void watch_ending_signals() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  for (int s : ENDING_SIGNALS) {
    struct sigaction now {};
    if (sigaction(s, nullptr, &now) != 0) continue;
    if ((now.sa_flags & SA_SIGINFO) != 0 || now.sa_handler != SIG_DFL) continue;
    struct sigaction handler {};
    handler.sa_handler = on_ending_signal;
    sigfillset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    sigaction(s, &handler, nullptr);
  }
}

void set_error(char* error, int size, const char* text) {
  if (error != nullptr && size > 0) std::snprintf(error, static_cast<size_t>(size), "%s", text);
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

Peer* peer_of(int16_t handle) {
  if (handle < 0 || handle >= MAX_PEERS || !peers[handle].used) return nullptr;
  return &peers[handle];
}

// Copies the bytes from head to end (without a '\r' before it) into line.
void hand_out(Peer& p, size_t end, char* line, int size) {
  size_t length = end - p.head;
  if (length > 0 && p.buffer[p.head + length - 1] == '\r') --length;
  if (size > 0) {
    const size_t kept = std::min(length, static_cast<size_t>(size - 1));
    std::memcpy(line, p.buffer.data() + p.head, kept);
    line[kept] = '\0';
  }
}

// A complete line out of the buffer into line: PEER_LINE; PEER_TOO_LONG
// when the bytes without a line end pass the limit (they are dropped, and
// the rest of that line as it comes); PEER_TIMEOUT when no line is there.
// Each byte is looked at once.
PeerRead take_line(Peer& p, char* line, int size) {
  const size_t from = std::max(p.head, p.scanned);
  const void* found = std::memchr(p.buffer.data() + from, '\n', p.buffer.size() - from);
  if (found == nullptr) {
    p.scanned = p.buffer.size();
    if (p.buffer.size() - p.head <= PEER_LINE_LIMIT) return PEER_TIMEOUT;
    p.buffer.clear();
    p.head = p.scanned = 0;
    p.dropping = true;
    return PEER_TOO_LONG;
  }
  const size_t end = static_cast<size_t>(static_cast<const char*>(found) - p.buffer.data());
  const bool too_long = end - p.head > PEER_LINE_LIMIT;
  if (!too_long) hand_out(p, end, line, size);
  p.head = p.scanned = end + 1;
  return too_long ? PEER_TOO_LONG : PEER_LINE;
}

// One read of what the pipe holds now: true when bytes came. The buffer
// keeps only the line not yet ended, so it never holds much more than the
// line limit and a chunk.
bool read_some(Peer& p) {
  p.buffer.erase(0, p.head);
  p.scanned -= std::min(p.scanned, p.head);
  p.head = 0;
  const size_t before = p.buffer.size();
  p.buffer.resize(before + READ_CHUNK);
  ssize_t n;
  do {
    n = read(p.from_peer, p.buffer.data() + before, READ_CHUNK);
  } while (n < 0 && errno == EINTR);
  p.buffer.resize(before + static_cast<size_t>(std::max<ssize_t>(n, 0)));
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) p.ended = true;
  if (n <= 0) return false;
  if (p.dropping) {
    const void* found = std::memchr(p.buffer.data() + before, '\n', static_cast<size_t>(n));
    if (found == nullptr) {
      p.buffer.resize(before);
    } else {
      p.buffer.erase(before, static_cast<size_t>(static_cast<const char*>(found) - (p.buffer.data() + before)) + 1);
      p.dropping = false;
    }
    p.scanned = before;
  }
  return true;
}

void sleep_ms(uint32_t ms) {
  timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}
}  // namespace

uint64_t peer_clock_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
}

// The program to run: a name without '/' is looked up on PATH, and then in
// the folders Debian installs games into (/usr/games is on a desktop user's
// PATH but not on root's, and fairy-stockfish lives there).
namespace {
std::string program_path(const char* name) {
  if (std::strchr(name, '/')) return name;
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  folders += ":/usr/games:/usr/local/games";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate(folders, start, end - start);
    if (candidate.empty()) candidate.push_back('.');
    candidate.push_back('/');
    candidate.append(name);
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return name;  // posix_spawnp then gives the system's reason
}
}  // namespace

int16_t peer_start(const char* const* argv, char* error, int size) {
  if (argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0') {
    set_error(error, size, "no program named");
    return PEER_NONE;
  }
  int16_t handle = PEER_NONE;
  for (int16_t i = 0; i < MAX_PEERS; ++i)
    if (!peers[i].used) {
      handle = i;
      break;
    }
  if (handle == PEER_NONE) {
    set_error(error, size, "too many programs running");
    return PEER_NONE;
  }

  int in_pipe[2], out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0) {
    set_error(error, size, std::strerror(errno));
    return PEER_NONE;
  }
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    set_error(error, size, std::strerror(errno));
    close(in_pipe[0]);
    close(in_pipe[1]);
    return PEER_NONE;
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Nothing else of ours (open files, the window's sockets) reaches it.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
  // It starts with the default signal handling and nothing blocked, whatever
  // this program does with SIGPIPE.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Its own process group: a Ctrl+C typed at our terminal is ours to handle.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  watch_ending_signals();
  const sigset_t ending = ending_signals();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  pid_t pid = -1;
  const std::string program = program_path(argv[0]);
  const int failed = posix_spawnp(&pid, program.c_str(), &actions, &attributes, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (failed == 0) groups[handle] = pid;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (failed != 0) {
    set_error(error, size, std::strerror(failed));
    close(in_pipe[1]);
    close(out_pipe[0]);
    return PEER_NONE;
  }
  fcntl(out_pipe[0], F_SETFL, fcntl(out_pipe[0], F_GETFL) | O_NONBLOCK);

  Peer& p = peers[handle];
  p = Peer{};
  p.used = true;
  p.pid = pid;
  p.to_peer = in_pipe[1];
  p.from_peer = out_pipe[0];
  return handle;
}

bool peer_write_line(int16_t handle, const char* text) {
  Peer* p = peer_of(handle);
  if (p == nullptr || p->to_peer < 0) return false;
  std::string bytes(text);
  bytes += '\n';

  // SIGPIPE is held off while writing: a peer that has gone gives EPIPE,
  // and the signal it raised is taken back before it is let through.
  sigset_t pipe_only, before;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &before);

  bool ok = true;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(p->to_peer, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      ok = false;
      break;
    }
  }
  if (!ok && !was_pending) {
    const timespec zero{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &zero) == -1 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!ok) close_fd(p->to_peer);
  return ok;
}

PeerRead peer_read_line(int16_t handle, uint32_t wait_ms, char* line, int size) {
  Peer* p = peer_of(handle);
  if (p == nullptr) return PEER_ENDED;
  const uint64_t deadline = peer_clock_ms() + wait_ms;
  for (;;) {
    const PeerRead taken = take_line(*p, line, size);
    if (taken != PEER_TIMEOUT) return taken;
    if (p->ended) break;
    if (read_some(*p) || p->ended) continue;
    const uint64_t now = peer_clock_ms();
    if (now >= deadline) return PEER_TIMEOUT;
    pollfd fd{p->from_peer, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(std::min<uint64_t>(deadline - now, INT32_MAX))) < 0 && errno != EINTR)
      p->ended = true;
  }
  // Its last words without a line end still count as a line.
  if (p->head < p->buffer.size() && !p->dropping) {
    hand_out(*p, p->buffer.size(), line, size);
    p->head = p->scanned = p->buffer.size();
    return PEER_LINE;
  }
  return PEER_ENDED;
}

void peer_end(int16_t handle, uint32_t grace_ms) {
  Peer* p = peer_of(handle);
  if (p == nullptr) return;
  close_fd(p->to_peer);
  // It may end by itself within the grace; it is looked at without being
  // waited for, so its id stays its own until the group is killed.
  const uint64_t deadline = peer_clock_ms() + grace_ms;
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(p->pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno != EINTR) break;
    if (info.si_pid != 0 || peer_clock_ms() >= deadline) break;
    sleep_ms(2);
  }
  // Whatever it started in its group (a helper, a child's child) goes with it.
  kill(-p->pid, SIGKILL);
  groups[handle] = 0;
  int status = 0;
  while (waitpid(p->pid, &status, 0) < 0 && errno == EINTR) {
  }
  close_fd(p->from_peer);
  *p = Peer{};
}
