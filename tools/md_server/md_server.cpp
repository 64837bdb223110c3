// md-server: runs Debian's nats-server in the foreground with Maru-do's
// configuration, sets up the stream that holds the games, and says on one
// line where players connect. SIGTERM or SIGINT end it and nats-server with
// it; nats-server ends too if md-server is killed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/broker_link.h"
#include "platform/posix/broker_admin.h"
#include "server_config.h"

// Comparing as string_view checks the characters at compile time, not two pointers, so a change of
// BROKER_STREAM alone stops the build here.
static_assert(std::string_view(BROKER_STREAM) == "MARU_GAMES", "the players' permissions name the stream");

// POSIX leaves this declaration to the program; main copies the variables from it to build
// nats-server's own environment.
extern char** environ;

namespace {

// Limits the whole start-up loop in main, over all its attempts; when it runs out, nats-server is
// stopped and the exit code is 1.
constexpr uint32_t READY_WAIT_MS = 20000;
// A cluster's server waits for the others to start too.
constexpr uint32_t CLUSTER_READY_WAIT_MS = 300000;
// Used twice by stop, after SIGTERM and again after SIGKILL, so stopping can take about 20 seconds
// at worst.
constexpr uint32_t STOP_WAIT_MS = 10000;

void usage(FILE* out) {
  std::fprintf(out,
               "Usage: md-server [--listen=HOST:PORT] [--websocket=HOST:PORT|off] [--store=DIR]\n"
               "                 [--cluster=NAME --cluster-listen=HOST:PORT --routes=nats-route://HOST:PORT,...\n"
               "                  --cluster-secret=FILE]\n"
               "                 [--tls-cert=FILE --tls-key=FILE [--tls-ca=FILE]]\n"
               "Runs the message server Maru-do's online games are played through.\n"
               "  --listen=HOST:PORT     where the window's players connect (default 127.0.0.1:4222)\n"
               "  --websocket=HOST:PORT  where the page's players connect (default 127.0.0.1:4223; off: none)\n"
               "  --store=DIR            the folder of the stored games\n"
               "                         (default $XDG_STATE_HOME/maru-do/server)\n"
               "  --max-connections=N    players' connections at once (default 20000)\n"
               "  --cluster=NAME         one of a cluster of servers keeping each game on three of them\n"
               "  --cluster-listen=HOST:PORT  where this server listens for the cluster's others\n"
               "  --routes=URL,...       the others' nats-route://HOST:PORT (this one's may be among them)\n"
               "  --cluster-secret=FILE  the secret the cluster's servers share (the same file on each,\n"
               "                         readable by its owner only); needed unless --tls-ca is given\n"
               "  --tls-cert=FILE        TLS on every port with this certificate (chain, PEM)...\n"
               "  --tls-key=FILE         ...and its key (PEM); players then use tls:// and wss://\n"
               "  --tls-ca=FILE          a cluster's routes must show a certificate signed by this CA\n"
               "Each option may also be given as --option VALUE.\n");
}

// A relative XDG_STATE_HOME is passed over, as an empty one is. Without a usable HOME the result
// is relative to the working folder ("./.local/state/maru-do/server"); main makes it absolute
// later. It is computed before the options are read, so --store replaces it.
std::string default_store() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state == '/') return std::string(state) + "/maru-do/server";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/state/maru-do/server";
}

// nats-server: MARU_NATS_SERVER when set, else PATH, else Debian's folders
// (a user's PATH often lacks /usr/sbin, where Debian puts it).
std::string find_nats_server() {
  // A chosen path that can't be run gives "" and not a search of PATH, so a mistyped setting
  // doesn't quietly start a different nats-server.
  const char* chosen = std::getenv("MARU_NATS_SERVER");
  if (chosen && *chosen) return access(chosen, X_OK) == 0 ? chosen : "";
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Appended, so the user's own folders win. With PATH unset the text starts with a colon, and the
  // empty entry this makes is skipped below.
  path += ":/usr/sbin:/usr/bin:/sbin:/bin";
  size_t start = 0;
  // The last entry has no colon after it: end becomes the text's size and start one more, which
  // ends the loop. For "/a:/b" (size 5) the entries are 0 to 2 and 3 to 5, then start is 6.
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    if (!dir.empty()) {
      const std::string candidate = dir + "/nats-server";
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return "";
}

// Gives "m" and 48 hex digits, 49 characters made from 24 random bytes, or "" when the system
// yields no random bytes; the caller must check for that.
std::string random_password() {
  unsigned char bytes[24];
  size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom may be interrupted or deliver fewer bytes than asked for, so each round asks for
    // the rest, from got on.
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "";
    got += static_cast<size_t>(n);
  }
  static const char hex[] = "0123456789abcdef";
  // nats-server reads the variable as a value of its configuration: a
  // leading letter keeps it a string.
  std::string out = "m";
  for (unsigned char b : bytes) {
    // High half first: the byte 0x3f becomes "3" and then "f".
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

// The last lines of nats-server's log, to show why it stopped.
void show_log_tail(const std::string& log_file) {
  std::ifstream in(log_file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
    // Dropping the oldest line at the sixth keeps memory small however long the log is. A log that
    // can't be opened gives no lines and prints nothing.
    if (lines.size() > 5) lines.erase(lines.begin());
  }
  for (const std::string& line : lines) std::fprintf(stderr, "  %s\n", line.c_str());
}

// Waits for the child at most wait_ms; true when it has ended.
bool reap(pid_t child, uint32_t wait_ms, int& status) {
  // Polls every 20 ms. The child is looked at before the clock, so one that has already ended is
  // noticed even when the time is up.
  const uint64_t deadline = broker_clock_ms() + wait_ms;
  for (;;) {
    const pid_t got = waitpid(child, &status, WNOHANG);
    if (got == child) return true;
    // An error other than an interruption, such as ECHILD, means there is no child left to wait
    // for. It counts as ended, and status is then not filled in.
    if (got < 0 && errno != EINTR) return true;
    if (broker_clock_ms() >= deadline) return false;
    usleep(20000);
  }
}

// SIGTERM lets nats-server shut down by itself; SIGKILL, which can't be caught, follows only if it
// is still running after the wait. Blocks the caller until then.
void stop(pid_t child) {
  int status = 0;
  kill(child, SIGTERM);
  if (!reap(child, STOP_WAIT_MS, status)) {
    kill(child, SIGKILL);
    reap(child, STOP_WAIT_MS, status);
  }
}

}  // namespace

// Exit codes: 0 after an ending signal, --help or --version; 1 when nats-server can't be started,
// isn't ready in time or stops by itself; 2 for options that can't be used.
int main(int argc, char** argv) {
  ServerOptions options;
  options.store = default_store();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // --name=VALUE, or --name VALUE.
    bool missing = false;
    // True means that arg is this option, even if its value is missing; missing tells that apart,
    // so the user isn't told the option is unknown. The two-word form also moves i past the value.
    // The "=" in the prefix keeps "--cluster" from taking "--cluster-listen=...".
    auto value = [&](const char* name, std::string& into) {
      if (arg == name) {
        if (i + 1 >= argc) {
          missing = true;
          return true;
        }
        into = argv[++i];
        return true;
      }
      const std::string prefix = std::string(name) + "=";
      if (arg.rfind(prefix, 0) != 0) return false;
      into = arg.substr(prefix.size());
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("md-server %s\n", MARU_VERSION);
      return 0;
    }
    std::string count;
    if (value("--max-connections", count)) {
      char* end = nullptr;
      // end stops at the first character that is no digit, so "20k" is refused by the test of
      // *end. A number too large for long comes back as LONG_MAX and fails the upper limit.
      options.max_connections = std::strtol(count.c_str(), &end, 10);
      if (missing || count.empty() || *end || options.max_connections < 1 || options.max_connections > 1000000) {
        std::fprintf(stderr, "md-server: not a number of connections: %s\n", count.c_str());
        return 2;
      }
      continue;
    }
    // The first option that matches ends the chain, so at most one field is set for each argument;
    // the block runs only when none matched.
    if (!value("--listen", options.listen) && !value("--websocket", options.websocket) &&
        !value("--store", options.store) && !value("--cluster", options.cluster) &&
        !value("--cluster-listen", options.cluster_listen) && !value("--routes", options.routes) &&
        !value("--cluster-secret", options.cluster_secret) &&
        !value("--tls-cert", options.tls_cert) && !value("--tls-key", options.tls_key) &&
        !value("--tls-ca", options.tls_ca)) {
      std::fprintf(stderr, "md-server: unknown option %s\n", arg.c_str());
      usage(stderr);
      return 2;
    }
    if (missing) {
      std::fprintf(stderr, "md-server: %s needs a value\n", arg.c_str());
      return 2;
    }
  }
  std::string reason;
  if (!valid_host_port(options.listen, reason) ||
      (options.websocket != "off" && !valid_host_port(options.websocket, reason)) ||
      !valid_cluster(options, reason) || !valid_tls(options, reason) || !read_cluster_secret(options, reason)) {
    std::fprintf(stderr, "md-server: %s\n", reason.c_str());
    return 2;
  }
  // The folder's path goes into the configuration text through server_config, where a quote,
  // backslash or line break could end or alter a quoted string.
  if (options.store.empty() || options.store.find_first_of("\"\\\n") != std::string::npos) {
    std::fprintf(stderr, "md-server: unusable store folder \"%s\"\n", options.store.c_str());
    return 2;
  }

  if (!options.cluster.empty()) {
    // Unique in the cluster and the same at each start (the cluster knows
    // its members by name): this machine's name and the cluster port.
    char host[256] = "";
    // The last byte is held back and the buffer starts as zeros, so the name stays terminated even
    // if it is cut.
    gethostname(host, sizeof host - 1);
    std::string name = std::string("maru-do-") + host + "-" + options.cluster_listen.substr(options.cluster_listen.rfind(':') + 1);
    for (char& ch : name)
      if (ch == '"' || ch == '\\' || ch == ' ' || ch == '\n') ch = '_';
    options.server_name = name;
  }

  const std::string nats_server = find_nats_server();
  if (nats_server.empty()) {
    std::fprintf(stderr, "md-server needs Debian's nats-server: apt install nats-server\n");
    return 1;
  }

  std::error_code ec;
  std::filesystem::create_directories(options.store, ec);
  if (ec) {
    std::fprintf(stderr, "md-server: can't make %s: %s\n", options.store.c_str(), ec.message().c_str());
    return 1;
  }
  // Started in /srv, "./games/" becomes "/srv/games/", and the next line drops the slash so that
  // the file names added below have just one.
  options.store = std::filesystem::absolute(options.store).lexically_normal().string();
  if (!options.store.empty() && options.store.back() == '/') options.store.pop_back();
  // Applies to a folder that already existed too, whatever permissions it had.
  chmod(options.store.c_str(), 0700);
  const std::string config_file = options.store + "/md-server.conf";
  const std::string log_file = options.store + "/nats-server.log";
  {
    // Written anew from the options at each start, so changes made to the file by hand don't last.
    const int fd = open(config_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string text = server_config(options, log_file);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      std::fprintf(stderr, "md-server: can't write %s: %s\n", config_file.c_str(), std::strerror(errno));
      if (fd >= 0) close(fd);
      return 1;
    }
    close(fd);
  }

  const std::string password = random_password();
  if (password.empty()) {
    std::fprintf(stderr, "md-server: no random bytes for the administrator's password\n");
    return 1;
  }
  // The passwords reach nats-server in its environment only (none of the
  // same names taken from ours).
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, SERVER_ADMIN_PASSWORD_VARIABLE, std::strlen(SERVER_ADMIN_PASSWORD_VARIABLE)) != 0 &&
        std::strncmp(*e, SERVER_ROUTE_URL_VARIABLE, std::strlen(SERVER_ROUTE_URL_VARIABLE)) != 0)
      env_text.emplace_back(*e);
  env_text.push_back(std::string(SERVER_ADMIN_PASSWORD_VARIABLE) + "=" + password);
  for (std::string& e : route_environment(options)) env_text.push_back(std::move(e));
  // These pointers lead into the strings of env_text, so it must be complete before they are taken
  // and must not change until execve. The null pointer marks the end of the list for execve.
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);

  // A closed terminal or pipe makes a write fail, not end us.
  signal(SIGPIPE, SIG_IGN);
  // The signals that end us are taken by sigwait, not by handlers.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGHUP);
  sigaddset(&ending, SIGCHLD);
  // Blocked before the fork, so a child that ends at once leaves its SIGCHLD pending for sigwait.
  // An ending signal that arrives during start-up is likewise held until the loop at the end of
  // main.
  sigprocmask(SIG_BLOCK, &ending, nullptr);

  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "md-server: can't start nats-server: %s\n", std::strerror(errno));
    return 1;
  }
  if (child == 0) {
    // nats-server ends with us, even if we are killed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If md-server died between fork and prctl, no death signal would come any more; a changed
    // parent shows that case. _exit leaves out the exit handlers and output buffers copied from
    // the parent.
    if (getppid() != parent) _exit(1);
    sigset_t none;
    sigemptyset(&none);
    // A blocked mask and ignored signals survive execve. Without this reset nats-server would
    // start with SIGTERM blocked, and stop would have to wait and kill it.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      // Standard error stays open for the message below and for nats-server's own; standard output
      // is left to the line that md-server prints.
      dup2(devnull, STDIN_FILENO);
      dup2(devnull, STDOUT_FILENO);
    }
    char* args[] = {const_cast<char*>(nats_server.c_str()), const_cast<char*>("-c"),
                    const_cast<char*>(config_file.c_str()), nullptr};
    execve(nats_server.c_str(), args, env.data());
    // Reached only when execve failed. The parent learns of it through waitpid in its start-up
    // loop.
    std::fprintf(stderr, "md-server: can't run %s: %s\n", nats_server.c_str(), std::strerror(errno));
    _exit(127);
  }

  // Ready when the administrator can set up the games' stream.
  BrokerStreamSettings settings;
  // In NATS subjects "*" stands for exactly one token: maru.g.abc belongs to the stream,
  // maru.g.a.b does not.
  settings.subjects = "maru.g.*";
  settings.max_msgs_per_subject = SERVER_MAX_MSGS_PER_GAME;
  settings.max_msg_size = SERVER_MAX_PAYLOAD;
  settings.duplicate_window_ms = SERVER_DUPLICATE_WINDOW_MS;
  // In a cluster the stream can be made once the cluster has a leader and
  // three servers: until then the setup fails and is tried again.
  if (!options.cluster.empty()) settings.replicas = SERVER_CLUSTER_REPLICAS;
  const bool tls = !options.tls_cert.empty();
  const std::string url = local_url(tls ? "tls" : "nats", options.listen);
  const uint64_t deadline = broker_clock_ms() + (options.cluster.empty() ? READY_WAIT_MS : CLUSTER_READY_WAIT_MS);
  char error[256] = "";
  bool ready = false;
  while (!ready) {
    int status = 0;
    // Looked at before each attempt, so a nats-server that gave up at once is reported with its
    // log right away and not after the full wait.
    if (waitpid(child, &status, WNOHANG) == child) {
      std::fprintf(stderr, "md-server: nats-server stopped at its start (its log, %s):\n", log_file.c_str());
      show_log_tail(log_file);
      return 1;
    }
    if (broker_clock_ms() >= deadline) {
      std::fprintf(stderr, "md-server: nats-server not ready on %s: %s\n", url.c_str(), error);
      stop(child);
      return 1;
    }
    ready = broker_admin_setup(url.c_str(), SERVER_ADMIN_USER, password.c_str(), settings, 2000, error, sizeof error,
                               /*check_certificate=*/false);
    if (!ready) usleep(100000);
  }
  if (*error) std::fprintf(stderr, "md-server: %s\n", error);
  std::string line = "Maru-do server: " + url + " (window)";
  if (options.websocket != "off") line += ", " + local_url(tls ? "wss" : "ws", options.websocket) + " (page)";
  if (!options.cluster.empty()) line += ", cluster " + options.cluster;
  std::printf("%s\n", line.c_str());
  // Output to a pipe or file is buffered in full, so without the flush a program waiting for this
  // line would not see it while main sits in sigwait.
  std::fflush(stdout);

  for (;;) {
    int sig = 0;
    if (sigwait(&ending, &sig) != 0) continue;
    if (sig == SIGCHLD) {
      int status = 0;
      const pid_t got = waitpid(child, &status, WNOHANG);
      // SIGCHLD also comes when the child is only paused or resumed; waitpid then returns 0 and
      // the wait goes on.
      if (got != child) continue;
      std::fprintf(stderr, "md-server: nats-server stopped (its log, %s):\n", log_file.c_str());
      show_log_tail(log_file);
      return 1;
    }
    // SIGTERM, SIGINT and SIGHUP all arrive here. No handler is running, so ordinary calls that
    // wait are allowed.
    stop(child);
    return 0;
  }
}
