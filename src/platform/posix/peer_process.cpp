// The peer-process service on POSIX systems: posix_spawnp with two pipes,
// standard error to /dev/null, SIGPIPE held off around every write, poll()
// waits in real time, and every process waited for.
#include "platform/peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {
constexpr int MAX_PEERS = 4;
// What a read takes from the pipe at a time.
constexpr size_t READ_CHUNK = 4096;
// A line longer than this is cut, and the rest of it dropped, so a peer
// that writes without end cannot fill our memory.
constexpr size_t MAX_LINE = 64 * 1024;

struct Peer {
  bool used = false;
  pid_t pid = -1;
  int to_peer = -1;       // its standard input
  int from_peer = -1;     // its standard output
  bool ended = false;     // its output is closed
  bool dropping = false;  // the rest of an over-long line is being dropped
  size_t open_line = 0;   // bytes of the line not yet ended
  std::string buffer;     // bytes read, not yet handed out as lines
};

Peer peers[MAX_PEERS];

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

// A complete line out of the buffer into line; false when none is there.
bool take_line(Peer& p, char* line, int size) {
  const size_t end = p.buffer.find('\n');
  if (end == std::string::npos) return false;
  size_t length = end;
  if (length > 0 && p.buffer[length - 1] == '\r') --length;
  const size_t kept = size > 0 ? std::min(length, static_cast<size_t>(size - 1)) : 0;
  if (size > 0) {
    std::memcpy(line, p.buffer.data(), kept);
    line[kept] = '\0';
  }
  p.buffer.erase(0, end + 1);
  return true;
}

// Reads what the pipe holds now into the buffer.
void read_available(Peer& p) {
  char chunk[READ_CHUNK];
  for (;;) {
    const ssize_t n = read(p.from_peer, chunk, sizeof chunk);
    if (n > 0) {
      for (ssize_t i = 0; i < n; ++i) {
        const char c = chunk[i];
        if (c == '\n') {
          if (p.dropping) p.dropping = false;
          p.buffer += '\n';
          p.open_line = 0;
          continue;
        }
        if (p.dropping) continue;
        p.buffer += c;
        // An over-long line ends here; what follows of it is dropped.
        if (++p.open_line >= MAX_LINE) p.dropping = true;
      }
      if (static_cast<size_t>(n) < sizeof chunk) return;
      continue;
    }
    if (n == 0) {
      p.ended = true;
      return;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) p.ended = true;
    return;
  }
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

  pid_t pid = -1;
  const std::string program = program_path(argv[0]);
  const int failed = posix_spawnp(&pid, program.c_str(), &actions, &attributes, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(in_pipe[0]);
  close(out_pipe[1]);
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
  if (take_line(*p, line, size)) return PEER_LINE;
  const uint64_t deadline = peer_clock_ms() + wait_ms;
  while (!p->ended) {
    read_available(*p);
    if (take_line(*p, line, size)) return PEER_LINE;
    if (p->ended) break;
    const uint64_t now = peer_clock_ms();
    if (now >= deadline) return PEER_TIMEOUT;
    pollfd fd{p->from_peer, POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(deadline - now));
    if (ready < 0 && errno != EINTR) {
      p->ended = true;
      break;
    }
    if (ready == 0) {
      read_available(*p);
      if (take_line(*p, line, size)) return PEER_LINE;
      if (!p->ended) return PEER_TIMEOUT;
    }
  }
  // Its last words without a line end still count as a line.
  if (!p->buffer.empty()) {
    p->buffer += '\n';
    take_line(*p, line, size);
    return PEER_LINE;
  }
  return PEER_ENDED;
}

void peer_end(int16_t handle, uint32_t grace_ms) {
  Peer* p = peer_of(handle);
  if (p == nullptr) return;
  close_fd(p->to_peer);
  const uint64_t deadline = peer_clock_ms() + grace_ms;
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(p->pid, &status, WNOHANG)) == 0 && peer_clock_ms() < deadline) sleep_ms(2);
  if (done == 0) {
    kill(p->pid, SIGKILL);
    while (waitpid(p->pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  close_fd(p->from_peer);
  *p = Peer{};
}
