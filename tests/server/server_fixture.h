// A real message server for a test: md-server (and so Debian's nats-server
// with the project's configuration) on free loopback ports with a
// temporary store, waited for until it says it is ready, killed by PID and
// started again on the same store and ports. Every wait is bounded.
//
// Also a private network for a test (its own network namespace, loopback
// only) and a blackhole in it (nftables dropping the server's port), for
// tests of a lost connection that the client cannot tell from a slow one.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace server_test {

inline uint64_t clock_ms() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// A loopback port nobody listens on now.
inline int free_port() {
  // From below the kernel's range of ephemeral ports: a port that range gave
  // out could be taken as the local end of some other connection before the
  // server binds it. Random, so that tests running at the same time rarely
  // try the same one; a port in use now is passed over.
  static std::mt19937 pick(std::random_device{}() ^ static_cast<unsigned>(getpid()));
  for (int tries = 0; tries < 200; ++tries) {
    const int port = 20000 + static_cast<int>(pick() % 12000);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (free) return port;
  }
  return 0;
}

// Runs argv to its end (at most wait_ms) with its output discarded; its exit
// code, or -1.
inline int run(const std::vector<std::string>& words, uint32_t wait_ms = 10000) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (failed) return -1;
  const uint64_t deadline = clock_ms() + wait_ms;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (clock_ms() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TestServer {
 public:
  // md_server: the program to run; store: the folder (a fresh temporary one
  // when empty, removed at the end).
  explicit TestServer(std::string md_server, std::string store = "")
      : md_server_(std::move(md_server)), store_(std::move(store)) {
    if (store_.empty()) {
      char dir[] = "/tmp/maru_server_XXXXXX";
      if (mkdtemp(dir)) store_ = dir;
      own_store_ = true;
    }
    port_ = free_port();
    ws_port_ = free_port();
  }
  ~TestServer() {
    if (out_ >= 0) close(out_);
    stop(SIGTERM);
    if (own_store_ && !store_.empty()) std::filesystem::remove_all(store_);
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Starts md-server and waits (at most wait_ms) for its ready line; false
  // with the reason (and what it printed).
  bool start(std::string& error, uint32_t wait_ms = 20000) { return launch(error) && wait_ready(error, wait_ms); }

  // start's two halves, for servers that are ready only together (a
  // cluster): md-server started, then its ready line waited for.
  bool launch(std::string& error) {
    int out[2];
    if (pipe(out) != 0) {
      error = "no pipe";
      return false;
    }
    const std::string listen = "--listen=127.0.0.1:" + std::to_string(port_);
    const std::string ws = "--websocket=127.0.0.1:" + std::to_string(ws_port_);
    const std::string store = "--store=" + store_;
    std::vector<char*> argv = {const_cast<char*>(md_server_.c_str()), const_cast<char*>(listen.c_str()),
                               const_cast<char*>(ws.c_str()), const_cast<char*>(store.c_str())};
    for (std::string& word : extra) argv.push_back(word.data());
    argv.push_back(nullptr);
    // md-server ends with this process (and nats-server with it), even
    // when a test is killed at its time limit.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      close(out[0]);
      close(out[1]);
      execv(md_server_.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    if (pid_ < 0) {
      close(out[0]);
      pid_ = -1;
      error = std::string("can't start md-server: ") + std::strerror(errno);
      return false;
    }
    out_ = out[0];
    return true;
  }

  bool wait_ready(std::string& error, uint32_t wait_ms = 20000) {
    const int out[2] = {out_, -1};
    out_ = -1;
    if (out[0] < 0) {
      error = "md-server not started";
      return false;
    }
    printed_.clear();
    const uint64_t deadline = clock_ms() + wait_ms;
    bool ready = false;
    while (!ready && clock_ms() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::min<uint64_t>(100, deadline - clock_ms()))) <= 0) continue;
      char buffer[512];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      printed_.append(buffer, static_cast<size_t>(n));
      ready = printed_.find("Maru-do server: ") != std::string::npos && printed_.find('\n') != std::string::npos;
    }
    close(out[0]);
    if (!ready) {
      error = "md-server not ready: " + printed_;
      stop(SIGKILL);
      return false;
    }
    return true;
  }

  // More words for md-server (they win over the fixture's own).
  std::vector<std::string> extra;

  // nats-server's PID (from its pid file), or -1.
  pid_t nats_pid() const {
    std::ifstream in(store_ + "/nats-server.pid");
    long pid = -1;
    in >> pid;
    return static_cast<pid_t>(pid);
  }

  // Kills nats-server itself with sig (SIGKILL: no chance to write
  // anything more) and waits for md-server to end after it.
  void kill_nats(int sig) {
    const pid_t nats = nats_pid();
    if (nats > 0) kill(nats, sig);
    reap(10000);
  }

  // Ends md-server with sig (SIGTERM: cleanly, nats-server with it), waiting
  // at most 10 s before killing it.
  void stop(int sig) {
    if (pid_ <= 0) return;
    kill(pid_, sig);
    if (!reap(10000)) {
      kill(pid_, SIGKILL);
      reap(10000);
    }
  }

  std::string url() const { return "nats://127.0.0.1:" + std::to_string(port_); }
  std::string ws_url() const { return "ws://127.0.0.1:" + std::to_string(ws_port_); }
  int port() const { return port_; }
  const std::string& store() const { return store_; }
  const std::string& printed() const { return printed_; }
  pid_t pid() const { return pid_; }
  int exit_status() const { return exit_status_; }

 private:
  bool reap(uint32_t wait_ms) {
    if (pid_ <= 0) return true;
    const uint64_t deadline = clock_ms() + wait_ms;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (clock_ms() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    exit_status_ = status;
    pid_ = -1;
    return true;
  }

  std::string md_server_, store_;
  bool own_store_ = false;
  int port_ = 0, ws_port_ = 0;
  pid_t pid_ = -1;
  int out_ = -1;  // md-server's output, between launch and wait_ready
  int exit_status_ = 0;
  std::string printed_;
};

// A cluster's secret for a test: a file of its own (mode 0600) in a
// temporary folder, removed at the end.
class SecretFile {
 public:
  explicit SecretFile(const std::string& secret, unsigned mode = 0600) {
    char dir[] = "/tmp/maru_secret_XXXXXX";
    if (!mkdtemp(dir)) return;
    folder_ = dir;
    path_ = folder_ + "/cluster.secret";
    std::ofstream(path_) << secret;
    chmod(path_.c_str(), mode);
  }
  ~SecretFile() {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  SecretFile(const SecretFile&) = delete;
  SecretFile& operator=(const SecretFile&) = delete;
  const std::string& path() const { return path_; }
  std::string option() const { return "--cluster-secret=" + path_; }

 private:
  std::string folder_, path_;
};

// --- a private network ---------------------------------------------------------

// What a test run in a private network returns to be counted as skipped.
constexpr int SKIPPED = 77;
constexpr const char* PRIVATE_NETWORK_VARIABLE = "MARU_TEST_PRIVATE_NETWORK";

// True in the test that run_test_in_private_network started (the test
// skips itself elsewhere).
inline bool in_private_network() { return std::getenv(PRIVATE_NETWORK_VARIABLE) != nullptr; }

// Runs one test of this test program (test: a --gtest_filter pattern) as a
// new process in a network namespace of its own, with only its loopback,
// up, so that nftables rules touch nothing else; the namespace ends with
// it. A new process rather than a fork: the libraries' threads of this one
// would be missing in a forked child. Returns its exit code (0: passed),
// SKIPPED when no namespace or nft can be had here (why says which), or -1
// when it did not end within wait_ms (then it is killed).
inline int run_test_in_private_network(const std::string& test, std::string& why, uint32_t wait_ms = 120000) {
  int report[2];
  if (pipe(report) != 0) return -1;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    auto skip = [&](const char* reason) {
      (void)!write(report[1], reason, std::strlen(reason));
      _exit(SKIPPED);
    };
    if (unshare(CLONE_NEWNET) != 0) skip("no network namespace of our own here (unshare: not permitted)");
    if (run({"ip", "link", "set", "lo", "up"}) != 0) skip("ip link set lo up failed in the namespace");
    if (run({"nft", "list", "ruleset"}) != 0) skip("nft is missing or not permitted (apt install nftables)");
    close(report[1]);
    setenv(PRIVATE_NETWORK_VARIABLE, "1", 1);
    const std::string filter = "--gtest_filter=" + test;
    char self[] = "/proc/self/exe";
    char* argv[] = {self, const_cast<char*>(filter.c_str()), nullptr};
    execv(self, argv);
    _exit(127);
  }
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    return -1;
  }
  const uint64_t deadline = clock_ms() + wait_ms;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (clock_ms() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      close(report[0]);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  char buffer[256] = "";
  const ssize_t n = read(report[0], buffer, sizeof buffer - 1);
  if (n > 0) why.assign(buffer, static_cast<size_t>(n));
  close(report[0]);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Drops every TCP packet to or from port on this namespace's loopback while
// on: neither side hears a refusal, a reset or a close. In a private network
// only (run_test_in_private_network).
class Blackhole {
 public:
  explicit Blackhole(int port) : port_(port) {}
  ~Blackhole() { off(); }
  bool on() {
    if (on_) return true;
    const std::string p = std::to_string(port_);
    on_ = run({"nft", "add", "table", "inet", "maru_blackhole"}) == 0 &&
          run({"nft", "add", "chain", "inet", "maru_blackhole", "out",
               "{ type filter hook output priority 0; policy accept; }"}) == 0 &&
          run({"nft", "add", "rule", "inet", "maru_blackhole", "out", "tcp", "dport", p, "drop"}) == 0 &&
          run({"nft", "add", "rule", "inet", "maru_blackhole", "out", "tcp", "sport", p, "drop"}) == 0;
    return on_;
  }
  void off() {
    if (!on_) return;
    run({"nft", "delete", "table", "inet", "maru_blackhole"});
    on_ = false;
  }

 private:
  int port_;
  bool on_ = false;
};

}  // namespace server_test
