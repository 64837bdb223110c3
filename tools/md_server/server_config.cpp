#include "server_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// A string as nats-server's configuration quotes it.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// What a player may publish: its games' logs and presence, the JetStream
// calls reading a log needs (the stream's direct get, by sequence and of a
// subject's last message; an ordered consumer filtered on one subject, as
// the benchmarks' baseline reads), and the flow-control answers of its
// consumers. Everything else of the JetStream API (stream list, names,
// info, create, update, delete, purge, message delete, consumer list,
// delete) is left out, so refused.
const char* const PLAYER_PUBLISH[] = {
    "maru.g.*",
    "maru.p.*",
    "$JS.API.CONSUMER.CREATE.MARU_GAMES.*.maru.g.*",
    "$JS.API.DIRECT.GET.MARU_GAMES",
    "$JS.API.DIRECT.GET.MARU_GAMES.maru.g.*",
    "$JS.FC.MARU_GAMES.>",
};
// What a player may listen to: replies to its own requests and its
// consumers' deliveries (inboxes), a game's stored messages as the stream
// republishes them (the window's reader's wake), a game's publications (the
// page's reader's wake), and presence. Only the stream publishes maru.r.
const char* const PLAYER_SUBSCRIBE[] = {
    "_INBOX.>",
    "maru.r.*",
    "maru.g.*",
    "maru.p.*",
};

template <size_t N>
std::string list(const char* const (&items)[N]) {
  std::string out = "[";
  for (size_t i = 0; i < N; ++i) out += (i ? ", " : "") + quoted(items[i]);
  return out + "]";
}

// The tls block of a listener (indent: its depth), or nothing when plain.
// Routes check the other end's certificate against the CA when there is one.
std::string tls_block(const ServerOptions& o, const std::string& indent, bool route) {
  if (o.tls_cert.empty()) return "";
  std::string c = indent + "tls {\n";
  c += indent + "  cert_file: " + quoted(o.tls_cert) + "\n";
  c += indent + "  key_file: " + quoted(o.tls_key) + "\n";
  if (route && !o.tls_ca.empty()) {
    c += indent + "  ca_file: " + quoted(o.tls_ca) + "\n";
    c += indent + "  verify: true\n";
  }
  // A phone on a slow network needs more than the default half second.
  c += indent + "  timeout: 3\n";
  return c + indent + "}\n";
}

}  // namespace

bool valid_tls(ServerOptions& o, std::string& reason) {
  if (o.tls_cert.empty() != o.tls_key.empty()) {
    reason = "--tls-cert=FILE and --tls-key=FILE go together";
    return false;
  }
  if (!o.tls_ca.empty() && o.tls_cert.empty()) {
    reason = "--tls-ca needs --tls-cert and --tls-key";
    return false;
  }
  struct File {
    const char* what;
    std::string* path;
  };
  for (File f : {File{"certificate", &o.tls_cert}, File{"key", &o.tls_key}, File{"CA", &o.tls_ca}}) {
    if (f.path->empty()) continue;
    if (f.path->find('\n') != std::string::npos) {
      reason = std::string("unusable ") + f.what + " file name";
      return false;
    }
    // Only opened, to say now rather than in nats-server's log that it
    // cannot be read; nothing of it is read here.
    const int fd = open(f.path->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      reason = std::string("can't read the ") + f.what + " " + *f.path + ": " + std::strerror(errno);
      return false;
    }
    close(fd);
    if (!std::filesystem::is_regular_file(*f.path)) {
      reason = std::string("the ") + f.what + " " + *f.path + " is not a file";
      return false;
    }
    // nats-server reads it from its configuration, which lives elsewhere.
    *f.path = std::filesystem::absolute(*f.path).lexically_normal().string();
  }
  return true;
}

bool valid_host_port(const std::string& text, std::string& reason) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
    reason = "expected HOST:PORT, got \"" + text + "\"";
    return false;
  }
  const std::string port = text.substr(colon + 1);
  if (port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5 ||
      std::atol(port.c_str()) < 1 || std::atol(port.c_str()) > 65535) {
    reason = "not a port: \"" + port + "\"";
    return false;
  }
  for (char c : text)
    if (c == '"' || c == '\\' || c == '\n' || c == ' ') {
      reason = "unexpected character in \"" + text + "\"";
      return false;
    }
  return true;
}

std::vector<std::string> route_list(const std::string& routes) {
  std::vector<std::string> out;
  if (routes.empty()) return out;
  size_t start = 0;
  while (start <= routes.size()) {
    size_t end = routes.find(',', start);
    if (end == std::string::npos) end = routes.size();
    out.push_back(routes.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool valid_cluster(const ServerOptions& o, std::string& reason) {
  if (o.cluster.empty()) {
    if (!o.cluster_listen.empty() || !o.routes.empty() || !o.cluster_secret.empty()) {
      reason = "--cluster-listen, --routes and --cluster-secret need --cluster=NAME";
      return false;
    }
    return true;
  }
  if (o.cluster.size() > 64 || o.cluster.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") !=
                                   std::string::npos) {
    reason = "a cluster's name is letters, digits, - and _: \"" + o.cluster + "\"";
    return false;
  }
  if (o.cluster_listen.empty()) {
    reason = "--cluster needs --cluster-listen=HOST:PORT";
    return false;
  }
  if (!valid_host_port(o.cluster_listen, reason)) return false;
  for (const std::string& route : route_list(o.routes)) {
    const std::string scheme = "nats-route://";
    if (route.rfind(scheme, 0) != 0) {
      reason = "a route is nats-route://HOST:PORT, got \"" + route + "\"";
      return false;
    }
    // The routes' credentials come from the secret, never from a command
    // line anyone on the machine can read.
    if (route.find('@') != std::string::npos) {
      reason = "a route is nats-route://HOST:PORT, without credentials (they come from --cluster-secret)";
      return false;
    }
    if (!valid_host_port(route.substr(scheme.size()), reason)) return false;
  }
  return true;
}

bool read_cluster_secret(ServerOptions& o, std::string& reason) {
  if (o.cluster.empty()) return true;
  if (o.cluster_secret.empty()) {
    if (!o.tls_ca.empty()) return true;
    reason =
        "a cluster's servers must know each other: give each the same --cluster-secret=FILE (a file only md-server's "
        "user can read), or TLS with --tls-ca=FILE";
    return false;
  }
  const std::string& file = o.cluster_secret;
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    reason = "can't read the cluster secret " + file + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    reason = "the cluster secret " + file + " is not a file";
    return false;
  }
  if (st.st_mode & 077) {
    close(fd);
    reason = "the cluster secret " + file + " may be read or changed by others than its owner (chmod 600 " + file + ")";
    return false;
  }
  std::string secret;
  char buffer[SERVER_CLUSTER_SECRET_MAX + 1];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = "can't read the cluster secret " + file + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    secret.append(buffer, static_cast<size_t>(n));
    if (secret.size() > SERVER_CLUSTER_SECRET_MAX) break;
  }
  close(fd);
  if (secret.size() > SERVER_CLUSTER_SECRET_MAX) {
    reason = "the cluster secret " + file + " is longer than " + std::to_string(SERVER_CLUSTER_SECRET_MAX) + " bytes";
    return false;
  }
  // echo's line end, or an editor's, is not part of it.
  while (!secret.empty() && std::strchr(" \t\r\n", secret.back())) secret.pop_back();
  if (secret.empty()) {
    reason = "the cluster secret " + file + " is empty";
    return false;
  }
  // Any bytes: in hex they need no quoting in nats-server's configuration
  // nor in a URL; the leading letter keeps the value a string there.
  static const char hex[] = "0123456789abcdef";
  o.route_password = "m";
  for (unsigned char b : secret) {
    o.route_password += hex[b >> 4];
    o.route_password += hex[b & 15];
  }
  std::fill(secret.begin(), secret.end(), '\0');
  return true;
}

std::vector<std::string> route_environment(const ServerOptions& o) {
  std::vector<std::string> env;
  if (o.cluster.empty() || o.route_password.empty()) return env;
  env.push_back(std::string(SERVER_ROUTE_PASSWORD_VARIABLE) + "=" + o.route_password);
  const std::string scheme = "nats-route://";
  int n = 0;
  for (const std::string& route : route_list(o.routes))
    env.push_back(std::string(SERVER_ROUTE_URL_VARIABLE) + std::to_string(++n) + "=" +
                  quoted(scheme + SERVER_ROUTE_USER + ":" + o.route_password + "@" + route.substr(scheme.size())));
  return env;
}

std::string local_url(const std::string& scheme, const std::string& host_port) {
  const size_t colon = host_port.rfind(':');
  std::string host = host_port.substr(0, colon);
  if (host == "0.0.0.0" || host == "[::]" || host == "::") host = "127.0.0.1";
  return scheme + "://" + host + host_port.substr(colon);
}

std::string server_config(const ServerOptions& o, const std::string& log_file) {
  std::string c;
  c += "# Made by md-server at each start from its options; changes here are lost.\n";
  c += "server_name: " + quoted(o.server_name) + "\n";
  c += "listen: " + quoted(o.listen) + "\n";
  c += "log_file: " + quoted(log_file) + "\n";
  c += "pid_file: " + quoted(o.store + "/nats-server.pid") + "\n";
  c += "max_payload: " + std::to_string(SERVER_MAX_PAYLOAD) + "\n";
  c += "max_connections: " + std::to_string(o.max_connections) + "\n";
  c += "max_subscriptions: " + std::to_string(SERVER_MAX_SUBSCRIPTIONS) + "\n";
  c += "max_pending: " + std::to_string(SERVER_MAX_PENDING) + "\n";
  c += "max_control_line: 1024\n";
  c += "write_deadline: " + quoted(SERVER_WRITE_DEADLINE) + "\n";
  c += tls_block(o, "", false);
  if (!o.cluster.empty()) {
    c += "cluster {\n";
    c += "  name: " + quoted(o.cluster) + "\n";
    c += "  listen: " + quoted(o.cluster_listen) + "\n";
    const std::vector<std::string> routes = route_list(o.routes);
    if (!o.route_password.empty()) {
      // Routes both ways carry the secret's password; it and the route
      // URLs holding it are in nats-server's environment only.
      c += "  authorization {\n";
      c += "    user: " + quoted(SERVER_ROUTE_USER) + "\n";
      c += "    password: $" + std::string(SERVER_ROUTE_PASSWORD_VARIABLE) + "\n";
      c += "  }\n";
    }
    if (!routes.empty()) {
      c += "  routes: [";
      for (size_t i = 0; i < routes.size(); ++i) {
        c += i ? ", " : "";
        c += o.route_password.empty() ? quoted(routes[i])
                                      : "$" + std::string(SERVER_ROUTE_URL_VARIABLE) + std::to_string(i + 1);
      }
      c += "]\n";
    }
    c += tls_block(o, "  ", true);
    c += "}\n";
  }
  c += "jetstream {\n";
  c += "  store_dir: " + quoted(o.store) + "\n";
  c += "  max_memory_store: 64MB\n";
  c += "  max_file_store: 8GB\n";
  c += "}\n";
  if (o.websocket != "off") {
    c += "websocket {\n";
    c += "  listen: " + quoted(o.websocket) + "\n";
    if (o.tls_cert.empty())
      c += "  no_tls: true\n";
    else
      c += tls_block(o, "  ", false);
    c += "}\n";
  }
  c += "accounts {\n";
  c += "  MARU: {\n";
  c += "    jetstream: { max_mem: 64MB, max_file: 8GB, max_consumers: " +
       std::to_string(SERVER_MAX_CONSUMERS) + " }\n";
  c += "    users: [\n";
  c += "      { user: " + quoted(SERVER_ADMIN_USER) + ", password: $" + SERVER_ADMIN_PASSWORD_VARIABLE + " }\n";
  c += "      { user: \"player\", permissions: {\n";
  c += "          publish: { allow: " + list(PLAYER_PUBLISH) + " }\n";
  c += "          subscribe: { allow: " + list(PLAYER_SUBSCRIBE) + " }\n";
  c += "      } }\n";
  c += "    ]\n";
  c += "  }\n";
  c += "}\n";
  c += "# Players connect without credentials.\n";
  c += "no_auth_user: \"player\"\n";
  return c;
}
