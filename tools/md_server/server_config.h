// md-server's options and the nats-server configuration made from them.
#pragma once
#include <string>
#include <vector>

struct ServerOptions {
  std::string listen = "127.0.0.1:4222";     // players' window clients
  std::string websocket = "127.0.0.1:4223";  // the page's clients; "off" for none
  std::string store;                         // the folder of the stored logs
  long max_connections = 20000;              // clients at once
  // A cluster: its name (empty: this server alone), where this server
  // listens for the others, and the others' route URLs
  // (nats-route://HOST:PORT, comma-separated; this server's own may be
  // among them).
  std::string cluster;
  std::string cluster_listen;
  std::string routes;
  // The file of the secret the cluster's servers share (the same on each);
  // route_password is made from it by read_cluster_secret. Each route is
  // held to it, both ways.
  std::string cluster_secret;
  std::string route_password;
  std::string server_name = "maru-do";  // unique within a cluster
  // TLS: the server's certificate (chain) and key files, for the players'
  // port, the page's port and, in a cluster, the routes; empty: plain.
  // tls_ca: the certificate(s) a route's other end must be signed by
  // (empty: the system's).
  std::string tls_cert;
  std::string tls_key;
  std::string tls_ca;
};

// How many servers of a cluster keep each game's log.
constexpr int SERVER_CLUSTER_REPLICAS = 3;

// The limits every player connection gets, and those of the games' stream.
// A message: headers and payload. The largest a client sends is a log
// message (a 512-byte line sealed is 746 bytes, with its id and expected
// sequence under 900) or a consumer's creation (under 1 KiB of JSON).
constexpr int SERVER_MAX_PAYLOAD = 2048;
constexpr int SERVER_MAX_SUBSCRIPTIONS = 64;        // per connection
// Bytes queued for a connection that does not read; past them, or when one
// write to it stays blocked for SERVER_WRITE_DEADLINE, the server cuts it.
// A reader catching up a whole log gets it in one burst: the limit holds a
// full log of the largest log messages (5000 of under 900 bytes with their
// headers); at 1 MiB the server cut such readers on a busy machine.
constexpr int SERVER_MAX_PENDING = 8 * 1024 * 1024;
constexpr const char* SERVER_WRITE_DEADLINE = "2s";
constexpr int SERVER_MAX_CONSUMERS = 20000;         // readers of the stream at once
constexpr long SERVER_MAX_MSGS_PER_GAME = 5000;
constexpr long SERVER_DUPLICATE_WINDOW_MS = 10L * 60 * 1000;
// The administrator's name; its password comes from this environment
// variable, made afresh for each run and never written down.
constexpr const char* SERVER_ADMIN_USER = "md-server";
constexpr const char* SERVER_ADMIN_PASSWORD_VARIABLE = "MARU_ADMIN_PASSWORD";
// The name a cluster's servers give each other; the password (made from the
// cluster's secret) and each route's URL with it reach nats-server in these
// environment variables (MARU_ROUTE_1, MARU_ROUTE_2, ...), never written
// down.
constexpr const char* SERVER_ROUTE_USER = "maru-route";
constexpr const char* SERVER_ROUTE_PASSWORD_VARIABLE = "MARU_ROUTE_PASSWORD";
constexpr const char* SERVER_ROUTE_URL_VARIABLE = "MARU_ROUTE_";
// The longest cluster secret taken.
constexpr size_t SERVER_CLUSTER_SECRET_MAX = 1024;

// Checks HOST:PORT (a port of 1 to 65535; the host not empty); false with
// the reason.
bool valid_host_port(const std::string& text, std::string& reason);

// The URL a client on this machine reaches a HOST:PORT listener by
// (a wildcard host is reached on loopback).
std::string local_url(const std::string& scheme, const std::string& host_port);

// Checks a cluster's options: a name of letters, digits, '-' and '_';
// --cluster-listen a HOST:PORT; each route nats-route://HOST:PORT. False
// with the reason.
bool valid_cluster(const ServerOptions& options, std::string& reason);

// The route URLs of --routes, in order.
std::vector<std::string> route_list(const std::string& routes);

// Reads the cluster's secret file into route_password: a regular file that
// only its owner may read or change, of at most SERVER_CLUSTER_SECRET_MAX
// bytes, not empty once trailing blanks and line ends are left out. Then
// checks that a cluster's routes are held to something: the secret, or
// TLS with --tls-ca. False with the reason.
bool read_cluster_secret(ServerOptions& options, std::string& reason);

// What nats-server's environment gets for the routes' credentials
// (VARIABLE=value each; none without a secret).
std::vector<std::string> route_environment(const ServerOptions& options);

// Checks the TLS options: the certificate and key both or neither, a CA
// only with them, each a file this process can read (made absolute in
// place). False with the reason.
bool valid_tls(ServerOptions& options, std::string& reason);

// The nats-server configuration file's text for these options; log_file is
// where nats-server writes its log.
std::string server_config(const ServerOptions& options, const std::string& log_file);
