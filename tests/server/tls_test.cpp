// md-server with TLS, against certificates the test makes with openssl: a
// club's own authority and a server certificate for 127.0.0.1 and
// localhost. Two headless md programs play a game over tls://; a client
// that does not trust the certificate, or finds another name in it, is
// refused before the window with the reason; a plain-text client gets
// nothing from the TLS port; md-server refuses certificate files it cannot
// read; and the key stays where the operator keeps it.
#include <gtest/gtest.h>
#include <spawn.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "server_fixture.h"

namespace fs = std::filesystem;
using server_test::clock_ms;
using server_test::TestServer;

namespace {

const std::string BIN = MARU_BIN_DIR;

bool installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A folder of its own, removed at the end.
struct TempFolder {
  TempFolder() {
    char dir[] = "/tmp/maru_tls_XXXXXX";
    if (mkdtemp(dir)) path = dir;
  }
  ~TempFolder() {
    if (!path.empty()) fs::remove_all(path);
  }
  fs::path path;
};

// The certificates: an authority (ca.crt) and the server's certificate
// signed by it (NAME.crt, NAME.key) for the given names; another
// authority nobody's certificate comes from (stranger.crt).
class Certificates {
 public:
  bool make() {
    return authority("ca") && authority("stranger") && server("server", "IP:127.0.0.1,DNS:localhost") &&
           server("elsewhere", "DNS:elsewhere.example") && server("intruder", "IP:127.0.0.1", "stranger");
  }
  std::string file(const std::string& name) const { return (folder_.path / name).string(); }

 private:
  bool openssl(const std::string& words) {
    return std::system(("cd " + quoted(folder_.path.string()) + " && openssl " + words + " >/dev/null 2>&1").c_str()) ==
           0;
  }
  bool authority(const std::string& name) {
    return openssl("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj '/CN=" + name +
                   " club authority' -keyout " + name + ".key -out " + name + ".crt");
  }
  bool server(const std::string& name, const std::string& names, const std::string& by = "ca") {
    std::ofstream(folder_.path / (name + ".ext")) << "subjectAltName=" << names << "\n";
    return openssl("req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj '/CN=" + name + "' -keyout " + name +
                   ".key -out " + name + ".csr") &&
           openssl("x509 -req -days 2 -in " + name + ".csr -CA " + by + ".crt -CAkey " + by + ".key -CAcreateserial -extfile " + name +
                   ".ext -out " + name + ".crt");
  }
  TempFolder folder_;
};

// A headless md in its own folder with its key script; env: words put
// before it (VARIABLE=value).
class Md {
 public:
  Md(const fs::path& folder, const std::string& env, const std::vector<std::string>& args, const std::string& keys)
      : folder_(folder) {
    fs::create_directories(folder);
    std::ofstream(folder / "keys.txt") << keys << "\n";
    std::string command = "cd " + quoted(folder.string()) + " && exec env " + env +
                          " MARU_VIDEO=headless MARU_KEYS=keys.txt MARU_FINAL_SHOT=final.png " + quoted(BIN + "/md");
    for (const std::string& a : args) command += ' ' + quoted(a);
    command += " >out.txt 2>err.txt";
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = -1;
  }
  ~Md() { wait(0); }
  Md(const Md&) = delete;
  Md& operator=(const Md&) = delete;
  // Its exit code, waiting at most wait_ms (then it is killed: -1).
  int wait(uint32_t wait_ms) {
    if (pid_ <= 0) return code_;
    const uint64_t deadline = clock_ms() + wait_ms;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (clock_ms() >= deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return code_ = -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    return code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string out() const { return slurp(folder_ / "out.txt"); }
  std::string err() const { return slurp(folder_ / "err.txt"); }
  bool window_opened() const { return fs::exists(folder_ / "final.png"); }

 private:
  fs::path folder_;
  pid_t pid_ = -1;
  int code_ = -1;
};

// The code the host printed, waiting at most wait_ms for it.
std::string printed_code(const Md& host, uint32_t wait_ms) {
  const std::regex line("^Game code: ([0-9A-Z]{5}-[0-9A-Z]{5})\n");
  const uint64_t deadline = clock_ms() + wait_ms;
  for (;;) {
    std::smatch m;
    const std::string out = host.out();
    if (std::regex_search(out, m, line)) return m[1];
    if (clock_ms() >= deadline) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Runs md-server with these words to its end (it must end by itself:
// wrong options); its exit code and what it printed.
int md_server_refusal(const std::vector<std::string>& words, std::string& printed) {
  std::string command = quoted(BIN + "/md-server");
  for (const std::string& w : words) command += ' ' + quoted(w);
  FILE* p = popen(("timeout 20 " + command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buffer[512];
  printed.clear();
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) printed.append(buffer, n);
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installed("nats-server")) GTEST_SKIP() << "nats-server is not installed";
    if (!installed("openssl")) GTEST_SKIP() << "openssl is not installed";
    ASSERT_TRUE(certificates.make());
  }
  // md-server on free loopback ports, TLS with the certificate NAME.crt.
  void start(TestServer& server, const std::string& name) {
    server.extra = {"--tls-cert=" + certificates.file(name + ".crt"), "--tls-key", certificates.file(name + ".key")};
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
  }
  std::string tls_url(const TestServer& server, const std::string& host = "127.0.0.1") const {
    return "tls://" + host + ":" + std::to_string(server.port());
  }
  std::string trusting_the_club() const { return "SSL_CERT_FILE=" + quoted(certificates.file("ca.crt")); }

  Certificates certificates;
  TempFolder folders;
};

}  // namespace

TEST_F(TlsTest, TwoMdsPlayAGameOverTls) {
  TestServer server(BIN + "/md-server");
  start(server, "server");
  const std::string ws = server.ws_url();
  EXPECT_EQ(server.printed(), "Maru-do server: " + tls_url(server) + " (window), wss" + ws.substr(2) + " (page)\n");

  // HAN passes four times, the last time in check, and loses; CHO's middle
  // soldier walks up and gives check. One by the address, one by the name.
  Md host(folders.path / "h", trusting_the_club(), {"--host", "--server=" + tls_url(server)},
          "p p p p\nEsc\ns h a n Enter\nq y");
  const std::string code = printed_code(host, 15000);
  ASSERT_FALSE(code.empty()) << host.err();
  Md joiner(folders.path / "j", trusting_the_club(), {"--join=" + code, "--server", tls_url(server, "localhost")},
            "4 4 4 5\n4 5 4 6\n4 6 4 7\n4 7 4 8\nEsc\ns c h o Enter\nq y");
  EXPECT_EQ(joiner.wait(60000), 0) << joiner.err();
  EXPECT_EQ(host.wait(20000), 0) << host.err();
  const std::string han = slurp(folders.path / "h" / "han.gam"), cho = slurp(folders.path / "j" / "cho.gam");
  EXPECT_EQ(han.size(), 208u + 3 * 8);
  EXPECT_EQ(han, cho);

  // The key was named to nats-server, never copied: nothing of it is in
  // the store (configuration, log, stored games).
  const std::string key = slurp(certificates.file("server.key"));
  const size_t body = key.find('\n') + 1;
  const std::string middle = key.substr(body, 40);
  ASSERT_EQ(middle.size(), 40u);
  for (const auto& entry : fs::recursive_directory_iterator(server.store()))
    if (entry.is_regular_file()) {
      EXPECT_EQ(slurp(entry.path()).find(middle), std::string::npos) << entry.path();
    }
  EXPECT_NE(slurp(fs::path(server.store()) / "md-server.conf").find(certificates.file("server.key")),
            std::string::npos);
}

TEST_F(TlsTest, AClientThatCannotTrustTheServerIsRefusedBeforeTheWindow) {
  TestServer server(BIN + "/md-server"), elsewhere(BIN + "/md-server");
  start(server, "server");
  start(elsewhere, "elsewhere");
  struct Case {
    std::string env, url, reason;
  };
  const Case cases[] = {
      // The system's authorities know nothing of the club's.
      {"", tls_url(server), "unable to get local issuer certificate"},
      {"SSL_CERT_FILE=" + quoted(certificates.file("stranger.crt")), tls_url(server),
       "unable to get local issuer certificate"},
      // Trusted, but made out to another name.
      {trusting_the_club(), tls_url(elsewhere), "IP address mismatch"},
      {trusting_the_club(), tls_url(elsewhere, "localhost"), "hostname mismatch"},
      // nats:// to a TLS port goes over TLS all the same, just as checked.
      {"", "nats://127.0.0.1:" + std::to_string(server.port()), "unable to get local issuer certificate"},
      {trusting_the_club(), "nats://localhost:" + std::to_string(elsewhere.port()), "hostname mismatch"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env + " " + c.url);
    Md md(folders.path / std::to_string(n++), c.env, {"--host", "--server=" + c.url}, "");
    EXPECT_EQ(md.wait(15000), 1);
    const std::string said = "Maru-do can't reach the server " + c.url + ": ";
    EXPECT_EQ(md.err().rfind(said, 0), 0u) << md.err();
    EXPECT_NE(md.err().find(c.reason), std::string::npos) << md.err();
    EXPECT_EQ(md.out(), "");
    EXPECT_FALSE(md.window_opened());
  }
}

TEST_F(TlsTest, APlainTextClientGetsNothingFromTheTlsPort) {
  TestServer server(BIN + "/md-server");
  start(server, "server");
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(server.port()));
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The server's first words say TLS is a must; a client that goes on in
  // plain text is cut off without an answer.
  std::string heard;
  const auto hear = [&](uint32_t wait_ms) {
    const uint64_t deadline = clock_ms() + wait_ms;
    while (clock_ms() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[1024];
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) return false;  // closed
      heard.append(buffer, static_cast<size_t>(got));
    }
    return true;
  };
  hear(1000);
  EXPECT_NE(heard.find("\"tls_required\":true"), std::string::npos) << heard;
  const std::string words = "CONNECT {\"verbose\":false}\r\nSUB maru.p.x 1\r\nPING\r\n";
  ASSERT_EQ(write(fd, words.data(), words.size()), static_cast<ssize_t>(words.size()));
  heard.clear();
  EXPECT_FALSE(hear(5000)) << "still open";
  EXPECT_EQ(heard.find("PONG"), std::string::npos) << heard;
  close(fd);
}

TEST_F(TlsTest, MdServerRefusesCertificateFilesItCannotUse) {
  TempFolder store;
  const std::string cert = certificates.file("server.crt"), key = certificates.file("server.key");
  const std::string missing = (store.path / "missing.pem").string();
  struct Case {
    std::vector<std::string> words;
    std::string said;
  };
  const Case cases[] = {
      {{"--tls-cert=" + cert}, "md-server: --tls-cert=FILE and --tls-key=FILE go together\n"},
      {{"--tls-ca=" + cert}, "md-server: --tls-ca needs --tls-cert and --tls-key\n"},
      {{"--tls-cert=" + missing, "--tls-key=" + key},
       "md-server: can't read the certificate " + missing + ": No such file or directory\n"},
      {{"--tls-cert=" + cert, "--tls-key=" + store.path.string()},
       "md-server: the key " + store.path.string() + " is not a file\n"},
      {{"--tls-cert", cert, "--tls-key"}, "md-server: --tls-key needs a value\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::vector<std::string> words = {"--store=" + store.path.string()};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::string printed;
    EXPECT_EQ(md_server_refusal(words, printed), 2);
    EXPECT_EQ(printed, c.said);
  }
}

// Three servers of a cluster whose routes hold each other to the club's
// authority (and to its secret) form it (each is ready only once the
// games' stream is on all three); a fourth with a certificate of another
// authority, and a fifth in plain text, are turned away though they know
// the secret (a member would be ready at once, the stream being there).
TEST_F(TlsTest, AClustersRoutesTakeOnlyTheClubsServers) {
  std::vector<int> ports;
  std::string routes;
  for (int i = 0; i < 5; ++i) {
    ports.push_back(server_test::free_port());
    if (i >= 3) continue;
    routes += (routes.empty() ? "" : ",") + std::string("nats-route://127.0.0.1:") + std::to_string(ports[i]);
  }
  std::vector<std::unique_ptr<TestServer>> servers;
  std::string error;
  server_test::SecretFile secret("the club's secret\n");
  for (int i = 0; i < 5; ++i) {
    const std::string name = i < 3 ? "server" : "intruder";
    servers.push_back(std::make_unique<TestServer>(BIN + "/md-server"));
    servers[i]->extra = {"--websocket=off", "--cluster=club", "--cluster-listen=127.0.0.1:" + std::to_string(ports[i]),
                         "--routes=" + routes, secret.option()};
    // The last speaks plain text.
    if (i < 4)
      servers[i]->extra.insert(servers[i]->extra.end(),
                               {"--tls-cert=" + certificates.file(name + ".crt"),
                                "--tls-key=" + certificates.file(name + ".key"), "--tls-ca=" + certificates.file("ca.crt")});
    if (i < 3) {
      ASSERT_TRUE(servers[i]->launch(error)) << error;
    }
  }
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(servers[i]->wait_ready(error, 120000)) << error;
    EXPECT_EQ(servers[i]->printed(), "Maru-do server: " + tls_url(*servers[i]) + " (window), cluster club\n");
  }
  // Not of the cluster, they find no leader to set the stream up with.
  for (int i : {3, 4}) ASSERT_TRUE(servers[i]->launch(error)) << error;
  for (int i : {3, 4}) {
    EXPECT_FALSE(servers[i]->wait_ready(error, 8000)) << i << ": " << servers[i]->printed();
    EXPECT_EQ(servers[i]->printed(), "") << i;  // running all the while, not refused
  }
  // The club's three still keep the games: a game is hosted.
  Md host(folders.path / "h", trusting_the_club(), {"--host", "--server=" + tls_url(*servers[1])}, "q y");
  EXPECT_FALSE(printed_code(host, 15000).empty()) << host.err();
}
