// A scripted UCI engine for md's engine tests. It logs every line it is
// sent and answers each `go` with the next word of its script:
//   a move ("a4a5"), "(none)" or "0000"   bestmove with it
//   exit                                  ends at once, no answer
//   garbage                               a line of control bytes
//   nonsense                              "bestmove" with no move in it
//   silent                                no answer until stop (then bestmove 0000)
//   deaf                                  no answer at all, stop included
//   late:MOVE                             bestmove MOVE after half a second
//   flood                                 info lines without end, no answer
//   flood16:MOVE                          16 MiB of info lines, then bestmove MOVE
//   longline                              a line of 100 KiB, then bestmove a4a5
// With the script used up it passes ("bestmove (none)"). It also writes to
// its standard error, which must never reach md's.
// --start=exit ends at once; --start=flood answers uci with info lines
// without end; --start=slow:MS waits MS milliseconds before its uciok.
// --fork=FILE starts a child and a grandchild that share its pipes and
// sleep for ever, all three ignoring SIGTERM, SIGINT, SIGHUP and SIGQUIT,
// and writes the three process ids to FILE, one a line.
//
//   fake-engine --log=FILE [--script=FILE] [--variants=LIST] [--start=...] [--fork=FILE]
//   fake-engine --log=FILE --split --cho=COMMAND --han=COMMAND
// --split hands each position to one of two real engines by the side to
// move (each COMMAND split at blanks), so md can play one engine against
// another through a single --engine.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/peer_process.h"

namespace {
std::ofstream log_file;
std::vector<std::string> script;
std::size_t next_answer = 0;

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

void say(const std::string& text) { std::cout << text << '\n' << std::flush; }

const std::string INFO = "info depth 1 score cp 0 nodes 1 pv a4a5\n";

// Writes info lines: whole lines up to at least bytes, or without end (0).
void flood(std::size_t bytes) {
  std::string block;
  while (block.size() < 64 * 1024) block += INFO;
  for (std::size_t done = 0; bytes == 0 || done < bytes; done += block.size())
    std::cout.write(block.data(), static_cast<std::streamsize>(block.size()));
  std::cout.flush();
}

void sleep_ms(long ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}

// The child and grandchild of --fork.
void fork_family(const std::string& file) {
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) signal(s, SIG_IGN);
  int ids[2];
  if (pipe(ids) != 0) return;
  const pid_t child = fork();
  if (child == 0) {
    const pid_t grandchild = fork();
    if (grandchild == 0)
      for (;;) pause();
    const int g = static_cast<int>(grandchild);
    if (write(ids[1], &g, sizeof g) != sizeof g) _exit(1);
    for (;;) pause();
  }
  int grandchild = 0;
  if (read(ids[0], &grandchild, sizeof grandchild) != sizeof grandchild) return;
  std::ofstream(file) << getpid() << '\n' << child << '\n' << grandchild << '\n';
}

std::string value_of(int argc, char** argv, const std::string& name) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.compare(0, name.size() + 1, name + "=") == 0) return a.substr(name.size() + 1);
  }
  return "";
}

bool has_flag(int argc, char** argv, const std::string& name) {
  for (int i = 1; i < argc; ++i)
    if (argv[i] == name) return true;
  return false;
}

// --- the split: two engines behind one -------------------------------------
struct Peer {
  int16_t handle = PEER_NONE;
  std::vector<std::string> words;
};

bool start_peer(Peer& p, const std::string& command) {
  p.words = words_of(command);
  std::vector<const char*> argv;
  for (const std::string& w : p.words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  char error[200];
  p.handle = peer_start(argv.data(), error, sizeof error);
  return p.handle != PEER_NONE;
}

// Sends line and, when wanted is not empty, reads until a line that starts
// with it; returns that line ("" when the peer ended or was silent 60 s).
std::string talk(Peer& p, const std::string& line, const std::string& wanted) {
  peer_write_line(p.handle, line.c_str());
  if (wanted.empty()) return "";
  char got[8192];
  for (;;) {
    const PeerRead r = peer_read_line(p.handle, 60000, got, sizeof got);
    if (r != PEER_LINE) return "";
    const std::string text = got;
    if (text.compare(0, wanted.size(), wanted) == 0) return text;
  }
}

int run_split(const std::string& cho, const std::string& han) {
  Peer peers[2];
  if (!start_peer(peers[0], cho) || !start_peer(peers[1], han)) return 2;
  std::string line;
  while (std::getline(std::cin, line)) {
    log_file << line << '\n' << std::flush;
    const std::vector<std::string> w = words_of(line);
    if (w.empty()) continue;
    if (w[0] == "uci") {
      for (Peer& p : peers) talk(p, "uci", "uciok");
      say("id name split");
      say("option name UCI_Variant type combo default janggicasual var janggi var janggicasual");
      say("uciok");
    } else if (w[0] == "isready") {
      for (Peer& p : peers) talk(p, "isready", "readyok");
      say("readyok");
    } else if (w[0] == "setoption" || w[0] == "ucinewgame") {
      for (Peer& p : peers) talk(p, line, "");
    } else if (w[0] == "position") {
      // position fen PLACEMENT SIDE ... moves M...: the side to move after them.
      std::size_t moves = 0;
      bool counting = false;
      for (const std::string& word : w) {
        if (counting) ++moves;
        if (word == "moves") counting = true;
      }
      const bool cho_first = w.size() > 3 && w[3] == "w";
      const bool cho_to_move = (moves % 2 == 0) == cho_first;
      Peer& p = peers[cho_to_move ? 0 : 1];
      talk(p, line, "");
      log_file << "# to " << (cho_to_move ? "cho" : "han") << '\n' << std::flush;
      // The go that follows goes to the same engine.
      std::string go;
      if (!std::getline(std::cin, go)) break;
      log_file << go << '\n' << std::flush;
      const std::string best = talk(p, go, "bestmove");
      if (best.empty()) return 3;
      say(best);
    } else if (w[0] == "quit") {
      break;
    }
  }
  for (Peer& p : peers) {
    peer_write_line(p.handle, "quit");
    peer_end(p.handle, 2000);
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  std::fprintf(stderr, "fake engine: this is standard error, never to be seen\n");
  log_file.open(value_of(argc, argv, "--log"), std::ios::app);
  if (has_flag(argc, argv, "--split")) return run_split(value_of(argc, argv, "--cho"), value_of(argc, argv, "--han"));
  const std::string start = value_of(argc, argv, "--start");
  if (start == "exit") return 0;
  if (!value_of(argc, argv, "--fork").empty()) fork_family(value_of(argc, argv, "--fork"));

  std::ifstream script_file(value_of(argc, argv, "--script"));
  for (std::string word; script_file >> word;) script.push_back(word);
  std::string variants = value_of(argc, argv, "--variants");
  if (variants.empty()) variants = "janggi,janggicasual";
  for (char& c : variants)
    if (c == ',') c = ' ';

  say("fake engine 1.0, a banner before anything is asked");
  bool held = false;  // a silent answer waits for stop
  std::string line;
  while (std::getline(std::cin, line)) {
    log_file << line << '\n' << std::flush;
    const std::vector<std::string> w = words_of(line);
    if (w.empty()) continue;
    if (w[0] == "uci") {
      if (start == "flood") flood(0);
      if (start.compare(0, 5, "slow:") == 0) sleep_ms(std::atol(start.c_str() + 5));
      say("id name fake engine");
      std::string option = "option name UCI_Variant type combo default janggi";
      for (const std::string& v : words_of(variants)) option += " var " + v;
      say(option);
      say("option name Hash type spin default 16 min 1 max 1024");
      say("uciok");
    } else if (w[0] == "isready") {
      say("readyok");
    } else if (w[0] == "go") {
      const std::string answer = next_answer < script.size() ? script[next_answer] : "(none)";
      ++next_answer;
      say("info depth 1 score cp 0 pv e1e1");
      if (answer == "exit") return 0;
      if (answer == "garbage") {
        std::cout << "\x01\x02\x7f garbage\n" << std::flush;
      } else if (answer == "nonsense") {
        say("bestmove");
      } else if (answer == "silent") {
        held = true;
      } else if (answer == "deaf") {
        // Nothing, ever.
      } else if (answer == "flood") {
        flood(0);
      } else if (answer.compare(0, 8, "flood16:") == 0) {
        flood(16u << 20);
        say("bestmove " + answer.substr(8));
      } else if (answer == "longline") {
        say("info string " + std::string(100 * 1024, 'x'));
        say("bestmove a4a5");
      } else if (answer.compare(0, 5, "late:") == 0) {
        const timespec half{0, 500 * 1000 * 1000};
        nanosleep(&half, nullptr);
        say("bestmove " + answer.substr(5));
      } else {
        say("bestmove " + answer);
      }
    } else if (w[0] == "stop") {
      if (held) say("bestmove 0000");
      held = false;
    } else if (w[0] == "quit") {
      return 0;
    }
  }
  return 0;
}
