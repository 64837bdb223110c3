// A UCI engine as the computer's side, through the real md: the dialogue a
// scripted engine logs, its moves made as a person's would be (the same
// board, record and sounds), each way an engine can fail (the built-in
// computer plays on, the record stays whole), the options refused before
// the window opens, a whole game against Debian's Fairy-Stockfish replayed
// by Fairy-Stockfish's own rules, and md's --help and --version.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <algorithm>
#include <chrono>

#include "game_files.h"
#include "../process_running.h"

extern char** environ;

namespace {
using namespace game_files;

const std::string FAKE = BIN + "/fake-engine";
const std::string FAIRY = "/usr/games/fairy-stockfish";
// Offsets of the options in MARU.INI.
constexpr int SLIDE = 116, SOUND_OFF = 117, CHO_PLAYER = 120, HAN_PLAYER = 121;
// The setup the program writes when there is none, as the engine reads it.
const std::string START_FEN = "rnba1anbr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ANBR w - - 0 1";
const Mode& VGA_MODE = MODES[9];

// A folder with the MARU.INI the program writes, some bytes changed.
struct EngineFolder {
  TempFolder folder;
  explicit EngineFolder(const std::vector<std::pair<int, uint8_t>>& changes) {
    EXPECT_EQ(run_md(folder.path(), {"VGA"}, "q y").code, 0);
    std::string ini = slurp(folder.path() / "MARU.INI");
    EXPECT_EQ(ini.size(), 124u);
    for (auto [offset, value] : changes) ini[offset] = static_cast<char>(value);
    std::ofstream(folder.path() / "MARU.INI", std::ios::binary) << ini;
  }
  const fs::path& path() const { return folder.path(); }
  std::string file(const std::string& name) const { return slurp(folder.path() / name); }
  Picture shot(const std::string& name) const {
    Picture p;
    EXPECT_TRUE(read_png(folder.path() / name, p)) << name;
    return p;
  }
  RunResult run(const std::vector<std::string>& args, const std::string& keys) const {
    std::vector<std::string> all = args;
    all.push_back("VGA");
    return run_md(folder.path(), all, keys, BIN + "/md", "MARU_SOUND_LOG=sound.log");
  }
};

// The scripted engine of a folder, with its answers.
std::string fake_engine(const EngineFolder& s, const std::string& answers) {
  std::ofstream(s.path() / "answers.txt") << answers << "\n";
  return quoted(FAKE) + " --log=engine.log --script=answers.txt";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<uint32_t> board_area(const Picture& p) {
  const Mode& m = VGA_MODE;
  std::vector<uint32_t> out;
  for (int y = 0; y < m.board_bottom() - 2; ++y)
    for (int x = m.column_x(0) - m.square_width / 2; x <= m.column_x(8) + m.square_width / 2; ++x)
      out.push_back(p.at(x, y));
  return out;
}

// The tones of a sound log without their start times (the engine's
// thinking passes virtual time at its own rate).
std::vector<std::string> tones(const fs::path& log) {
  std::vector<std::string> out;
  std::ifstream in(log);
  long start = 0, frequency = 0, length = 0;
  while (in >> start >> frequency >> length) out.push_back(std::to_string(frequency) + "/" + std::to_string(length));
  return out;
}

int moves_in(const std::string& gam) {
  return gam.size() < 118 ? -1 : static_cast<unsigned char>(gam[116]) + 256 * static_cast<unsigned char>(gam[117]) - 1;
}

// The game file's moves (3 bytes each) as text, for messages.
std::string move_bytes_of(const std::string& gam, int count) {
  return gam.size() < 118 + 3u * count ? std::string() : gam.substr(118, 3u * count);
}

bool have_fairy_stockfish() { return access(FAIRY.c_str(), X_OK) == 0; }

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

// The whole dialogue of two games: the engine plays CHO, a person HAN, with
// a pass each way and a capture; the person stops the game while the engine
// thinks, a new game starts with ucinewgame, and leaving says quit. The
// same moves typed by two persons give the same board, record and sounds.
TEST(EnginePlays, TheDialogueAndMovesMadeAsAPersonsAre) {
  EngineFolder engine({{SLIDE, 0}, {CHO_PLAYER, 0}, {HAN_PLAYER, 1}});
  // CHO a4a5, HAN passes, CHO a5a6, HAN's zol takes it, CHO passes, HAN's
  // horse b10c8; the engine is then silent until the person stops it.
  const std::vector<Move> han = {PASS, {0, 6, 0, 5, 0}, {1, 9, 2, 7, 0}};
  const std::string han_keys = "p " + move_keys({han[1]}) + " " + move_keys({han[2]});
  const RunResult r =
      engine.run({"--engine=" + fake_engine(engine, "a4a5 a5a6 (none) silent"), "--engine-option=Hash=16",
                  "--engine-option", "Skill Level=3", "--engine-go", "movetime 200"},
                 "n " + han_keys + " sleep:30 t shot:stopped.png s " + typed("game") + " Enter n t q y");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "") << "the engine's standard error never shows";
  const std::string F = "position fen " + START_FEN;
  const std::vector<std::string> expected = {
      "uci",
      "setoption name UCI_Variant value janggicasual",
      "setoption name Hash value 16",
      "setoption name Skill Level value 3",
      "isready",
      "ucinewgame",
      "isready",
      F,
      "go movetime 200",
      F + " moves a4a5 e9e9",
      "go movetime 200",
      F + " moves a4a5 e9e9 a5a6 a7a6",
      "go movetime 200",
      F + " moves a4a5 e9e9 a5a6 a7a6 e2e2 b10c8",
      "go movetime 200",
      "stop",
      "ucinewgame",
      "isready",
      F,
      "go movetime 200",
      "quit",
  };
  EXPECT_EQ(lines_of(engine.file("engine.log")), expected);

  // Two persons type the same moves.
  EngineFolder persons({{SLIDE, 0}, {CHO_PLAYER, 1}, {HAN_PLAYER, 1}});
  const std::vector<Move> cho = {{0, 3, 0, 4, 0}, {0, 4, 0, 5, 0}, PASS};
  const std::string keys = "n " + move_keys({cho[0]}) + " p " + move_keys({cho[1]}) + " " + move_keys({han[1]}) +
                           " p " + move_keys({han[2]}) + " t shot:stopped.png s " + typed("game") + " Enter q y";
  ASSERT_EQ(persons.run({}, keys).code, 0);
  const std::string saved = engine.file("game.gam");
  EXPECT_EQ(moves_in(saved), 6);
  EXPECT_EQ(saved, persons.file("game.gam")) << "the same record, check marks and captures";
  EXPECT_TRUE(board_area(engine.shot("stopped.png")) == board_area(persons.shot("stopped.png")));
  const std::vector<std::string> sounds = tones(engine.path() / "sound.log");
  EXPECT_FALSE(sounds.empty());
  EXPECT_EQ(sounds, tones(persons.path() / "sound.log"));
}

// The keys the computer's turn takes, typed while the engine thinks: the
// capture view shows at once and the answer is played when it closes; Esc
// in the playing menu stops the game, and the answer to stop is dropped.
TEST(EnginePlays, KeysWhileItThinks) {
  struct Case {
    const char* name;
    const char* keys;
    int moves;
    bool stopped;
    bool box;  // the capture view's "Empty Data !" box, else the menu open on Capture View
  };
  const Case cases[] = {
      {"the capture view", "n sleep:5 c shot:view.png Esc t", 1, false, true},
      {"Esc in the playing menu", "n sleep:5 F10 shot:view.png Esc", 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFolder s({{SLIDE, 0}, {SOUND_OFF, 1}, {CHO_PLAYER, 0}, {HAN_PLAYER, 1}});
    const RunResult r =
        s.run({"--engine=" + fake_engine(s, "late:a4a5")}, std::string(c.keys) + " s " + typed("game") + " Enter q y");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(moves_in(s.file("game.gam")), c.moves);
    const std::vector<std::string> log = lines_of(s.file("engine.log"));
    EXPECT_EQ(std::count(log.begin(), log.end(), "stop"), c.stopped ? 1 : 0);
    EXPECT_EQ(log.back(), "quit");
    // What the key opened stood on the screen while the engine thought.
    const Picture view = s.shot("view.png");
    const bool box = view.count(150, 200, 380, 270, BLACK) > 3000;
    const bool menu_frame = view.count(540, 273, 629, 273, WHITE) == 90 && view.count(540, 292, 629, 292, WHITE) == 90;
    EXPECT_EQ(box, c.box);
    EXPECT_EQ(menu_frame, !c.box);
  }
}

// An engine that fails at move 3 is ended, a box says so, and the built-in
// computer plays both sides on; the record keeps the engine's moves and the
// game goes on to a stop, a save and a clean end.
TEST(EngineFails, TheComputerPlaysOnAndNothingIsLost) {
  struct Case {
    const char* name;
    const char* third;  // the engine's answer at move 3
    const char* go;
    const char* reason;
  };
  const Case cases[] = {
      {"exits", "exit", "movetime 100", "it ended"},
      {"writes control bytes", "garbage", "movetime 100", "it wrote something unreadable"},
      {"a bestmove without a move", "nonsense", "movetime 100", "it wrote something unreadable"},
      {"an illegal move", "a1a10", "movetime 100", "it answered a1a10, which this position does not allow"},
      {"a pass as a square without its king", "e5e5", "movetime 100",
       "it answered e5e5, which this position does not allow"},
      {"silent past its time", "deaf", "movetime 50", "no answer within 5 s"},
      // Given up at its limit however much it writes meanwhile.
      {"info lines without end", "flood", "movetime 50", "no answer within 5 s"},
      {"a line past the limit", "longline", "movetime 100", "it wrote a line longer than 64 KiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFolder s({{SLIDE, 0}, {SOUND_OFF, 1}, {CHO_PLAYER, 0}, {HAN_PLAYER, 0}});
    const std::string engine = fake_engine(s, std::string("a4a5 a7a6 ") + c.third);
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = s.run({"--engine=" + engine, "--engine-go=" + std::string(c.go)},
                              "n shot:box.png Enter sleep:12 F10 t shot:stopped.png s " + typed("game") + " Enter q y");
    // The limit, with room for a slow machine: a limit, not a speed.
    EXPECT_LT(seconds_since(start), 25.0);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "md: the engine [" + engine + "] failed: " + c.reason + "; the computer plays on.\n");
    // The box stands over the middle of the board.
    const Picture box = s.shot("box.png");
    EXPECT_GT(box.count(100, 200, 400, 260, WHITE), 300);
    EXPECT_GT(box.count(100, 200, 400, 260, BLACK), 3000);
    // No more was asked of it after the failure, and it was not told to quit.
    const std::vector<std::string> log = lines_of(s.file("engine.log"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "go " + std::string(c.go));
    int asked = 0;
    for (const std::string& line : log) asked += line.compare(0, 3, "go ") == 0;
    EXPECT_EQ(asked, 3);
    // The engine's two moves, then the built-in computer's, every one of
    // them a move of the game's rules (md-kibo checks each).
    const std::string saved = s.file("game.gam");
    EXPECT_GT(moves_in(saved), 4);
    EXPECT_EQ(move_bytes_of(saved, 2), std::string("\x03\x04\x00\x06\x05\x00", 6));
    const std::string convert =
        "cd " + quoted(s.path().string()) + " && " + quoted(BIN + "/md-kibo") + " game.gam game.pgn >/dev/null 2>&1";
    EXPECT_EQ(std::system(convert.c_str()), 0);
  }
}

// Stopping a thinking engine that never answers stop: it is given up after
// 5 s, and the game still stops.
TEST(EngineFails, AStopWithoutAnAnswer) {
  EngineFolder s({{SLIDE, 0}, {SOUND_OFF, 1}, {CHO_PLAYER, 0}, {HAN_PLAYER, 1}});
  const std::string engine = fake_engine(s, "deaf");
  const RunResult r = s.run({"--engine=" + engine, "--engine-go=depth 30"}, "n sleep:20 t Enter q y");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err,
            "md: the engine [" + engine + "] failed: no bestmove after stop within 5 s; the computer plays on.\n");
  EXPECT_EQ(lines_of(s.file("engine.log")).back(), "stop");
}

// An engine that runs but fails its opening dialogue is found out while the
// main menu shows: the engine's first turn gets the box a failing engine
// gets, and the built-in computer plays. One silent or writing without end
// is given up 10 s after it started.
TEST(EngineFails, TheOpeningDialogueWhileTheMenuShows) {
  struct Case {
    const char* name;
    std::string engine;  // after the scripted engine's command; "cat": cat itself
    std::vector<std::string> options;
    std::string reason;
    bool timed;
  };
  const Case cases[] = {
      {"it ends at once", " --start=exit", {}, "it ended before its uciok", false},
      {"without the variant", " --variants=chess,xiangqi", {}, "it offers no UCI_Variant janggicasual", false},
      {"without the variant the options name",
       " --variants=janggi",
       {"--engine-option=UCI_Variant=janggicasual"},
       "it offers no UCI_Variant janggicasual",
       false},
      {"cat: no uciok", "cat", {}, "no uciok within 10 s", true},
      {"info lines without end", " --start=flood", {}, "no uciok within 10 s", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFolder s({{SLIDE, 0}, {SOUND_OFF, 1}, {CHO_PLAYER, 0}, {HAN_PLAYER, 1}});
    const std::string engine = c.engine == "cat" ? "cat" : fake_engine(s, "a4a5") + c.engine;
    std::vector<std::string> args = c.options;
    args.push_back("--engine=" + engine);
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = s.run(args, "shot:menu.png n shot:box.png Enter t s " + typed("game") + " Enter q y");
    const double took = seconds_since(start);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "md: the engine [" + engine + "] failed: " + c.reason + "; the computer plays on.\n");
    EXPECT_TRUE(fs::exists(s.path() / "menu.png"));
    const Picture box = s.shot("box.png");
    EXPECT_GT(box.count(100, 200, 400, 260, WHITE), 300);
    EXPECT_GT(box.count(100, 200, 400, 260, BLACK), 3000);
    EXPECT_EQ(moves_in(s.file("game.gam")), 1) << "the built-in computer's move";
    if (c.timed) {
      EXPECT_GT(took, 9.5);
      EXPECT_LT(took, 30.0);
    }
  }
}

// The main menu comes at once, whatever the engine is doing; a move asked
// of it before it is ready waits for it, and is its own.
TEST(EnginePlays, TheMenuComesBeforeTheEngineIsReady) {
  struct Case {
    const char* name;
    std::string engine;  // after the scripted engine's command; "cat": cat itself
  };
  for (const Case& c : {Case{"cat, that never answers", "cat"}, Case{"one slow to answer uci", " --start=slow:4000"}}) {
    SCOPED_TRACE(c.name);
    EngineFolder s({{SLIDE, 0}, {SOUND_OFF, 1}});
    const std::string engine = c.engine == "cat" ? "cat" : fake_engine(s, "a4a5") + c.engine;
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = s.run({"--engine=" + engine}, "shot:menu.png q y");
    EXPECT_LT(seconds_since(start), 3.5);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(s.path() / "menu.png"));
  }

  EngineFolder s({{SLIDE, 0}, {SOUND_OFF, 1}, {CHO_PLAYER, 0}, {HAN_PLAYER, 1}});
  const auto start = std::chrono::steady_clock::now();
  const RunResult r = s.run({"--engine=" + fake_engine(s, "a4a5") + " --start=slow:3000", "--engine-go=movetime 100"},
                            "n t s " + typed("game") + " Enter q y");
  EXPECT_GT(seconds_since(start), 2.9) << "the move waited for the engine";
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string saved = s.file("game.gam");
  EXPECT_EQ(moves_in(saved), 1);
  EXPECT_EQ(move_bytes_of(saved, 1), std::string("\x03\x04\x00", 3)) << "a4a5, the engine's";
  const std::vector<std::string> log = lines_of(s.file("engine.log"));
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], "uci");
  EXPECT_EQ(log.back(), "quit");
}

// 16 MiB of info lines before the answer: read within the answer's limit
// (6 s), and the answer is played.
TEST(EnginePlays, AFloodBeforeTheAnswerIsReadInTime) {
  EngineFolder s({{SLIDE, 0}, {SOUND_OFF, 1}, {CHO_PLAYER, 0}, {HAN_PLAYER, 1}});
  const auto start = std::chrono::steady_clock::now();
  const RunResult r = s.run({"--engine=" + fake_engine(s, "flood16:a4a5"), "--engine-go=movetime 1000"},
                            "n t s " + typed("game") + " Enter q y");
  EXPECT_LT(seconds_since(start), 6.0);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(move_bytes_of(s.file("game.gam"), 1), std::string("\x03\x04\x00", 3));
}

namespace {
// The engine, its child and its grandchild, as --fork wrote them; waits a
// while for the file.
std::vector<pid_t> family_of(const fs::path& file) {
  std::vector<pid_t> ids;
  for (int i = 0; i < 1000 && ids.size() < 3; ++i) {
    ids.clear();
    std::ifstream in(file);
    for (long id = 0; in >> id;) ids.push_back(static_cast<pid_t>(id));
    if (ids.size() < 3) usleep(10000);
  }
  return ids;
}

// Checks that none of them runs (each is given a moment to go), then makes
// sure of it.
void expect_all_gone(const std::vector<pid_t>& ids) {
  for (pid_t id : ids) {
    for (int i = 0; i < 300 && running(id); ++i) usleep(10000);
    EXPECT_FALSE(running(id)) << "process " << id << " was left behind";
    kill(id, SIGKILL);
  }
}
}  // namespace

// An engine that starts a child and a grandchild on its pipes, all deaf to
// the ending signals: none of them is left when the program ends, by Quit
// or by a signal while the engine thinks.
TEST(EngineProcesses, NothingIsLeftBehind) {
  {
    SCOPED_TRACE("Quit");
    EngineFolder s({{SLIDE, 0}, {SOUND_OFF, 1}});
    const RunResult r = s.run({"--engine=" + fake_engine(s, "a4a5") + " --fork=family.txt"}, "q y");
    EXPECT_EQ(r.code, 0) << r.err;
    const std::vector<pid_t> family = family_of(s.path() / "family.txt");
    ASSERT_EQ(family.size(), 3u);
    expect_all_gone(family);
  }
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal_number));
    EngineFolder s({{SLIDE, 0}, {SOUND_OFF, 1}, {CHO_PLAYER, 0}, {HAN_PLAYER, 1}});
    std::ofstream(s.path() / "keys.txt") << "n t q y\n";
    const std::string command = "cd " + quoted(s.path().string()) +
                                " && MARU_VIDEO=headless MARU_KEYS=keys.txt exec " + quoted(BIN + "/md") +
                                " --engine=" + quoted(fake_engine(s, "deaf") + " --fork=family.txt") +
                                " --engine-go=depth\\ 30 VGA >out.txt 2>err.txt";
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t md = -1;
    ASSERT_EQ(posix_spawn(&md, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    const std::vector<pid_t> family = family_of(s.path() / "family.txt");
    // The engine has been asked for a move: the program waits for it.
    bool asked = false;
    for (int i = 0; i < 1000 && !asked; ++i) {
      const std::vector<std::string> log = lines_of(s.file("engine.log"));
      asked = std::find(log.begin(), log.end(), "go depth 30") != log.end();
      if (!asked) usleep(10000);
    }
    EXPECT_TRUE(asked);
    kill(md, signal_number);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 1000 && (ended = waitpid(md, &status, WNOHANG)) == 0; ++i) usleep(10000);
    if (ended == 0) {
      kill(md, SIGKILL);
      waitpid(md, &status, 0);
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "the signal ended it, status " << status;
    ASSERT_EQ(family.size(), 3u);
    expect_all_gone(family);
  }
}

// What is refused before the window opens: exit 1, a message, no screen.
TEST(EngineOptions, RefusedBeforeTheWindowOpens) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  TempFolder t;
  std::ofstream(t.path() / "answers.txt") << "\n";
  const std::string fake = quoted(FAKE) + " --log=engine.log";
  // Each case ends with the adapter, but for the option that lacks its value.
  const Case cases[] = {
      {{"--engine=no-such-engine-here --fast"},
       "Maru-do can't start the engine [no-such-engine-here --fast]: No such file or directory\n"},
      {{"--engine='open"}, "md: --engine: an open ' quote\nTry md --help.\n"},
      {{"--engine="}, "md: --engine: no program named\nTry md --help.\n"},
      {{"--engine", "VGA"}, "Maru-do can't start the engine [VGA]: No such file or directory\n"},
      {{"--engine=x", "--engine-go=movetime"},
       "md: --engine-go movetime: movetime takes a whole number\nTry md --help.\n"},
      {{"--engine=x", "--engine-option=Hash"}, "md: --engine-option Hash: not NAME=VALUE\nTry md --help.\n"},
      {{"--engine-go=depth 1"}, "md: --engine-option and --engine-go need --engine or --level\nTry md --help.\n"},
      {{"--fast"}, "md: unknown option --fast\nTry md --help.\n"},
      {{"--help=me"}, "md: --help takes no value\nTry md --help.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = c.args;
    args.push_back("VGA");
    const RunResult r = run_md(t.path(), args, "shot:screen.png q y");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(t.path() / "screen.png")) << "the program never waited for a key";
  }
  const RunResult lacking = run_md(t.path(), {"--engine"}, "shot:screen.png q y");
  EXPECT_EQ(lacking.code, 1);
  EXPECT_EQ(lacking.err, "md: --engine needs a value\nTry md --help.\n");
  // The old rules of the adapter argument stand after the options.
  EXPECT_EQ(run_md(t.path(), {"--engine=" + fake, "?"}, "").out, USAGE);
  EXPECT_EQ(run_md(t.path(), {"EGA?", "--engine=whatever"}, "").out, USAGE);
  EXPECT_EQ(run_md(t.path(), {"--what?"}, "").out, USAGE);
  const RunResult unknown = run_md(t.path(), {"--engine=" + fake, "EGB"}, "q y");
  EXPECT_EQ(unknown.code, 1);
  EXPECT_EQ(lines_of(slurp(t.path() / "engine.log")).back(), "quit") << "the engine is not left behind";
}

TEST(CommandLine, HelpAndVersionOnStandardOutput) {
  TempFolder t;
  const RunResult version = run_md(t.path(), {"--version"}, "");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "md (Maru-do) " MARU_VERSION "\n");
  EXPECT_EQ(version.err, "");
  const RunResult help = run_md(t.path(), {"--help"}, "");
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.err, "");
  for (const std::string& word : std::initializer_list<std::string>{"Usage: md",
                           "detect",
                           "CGA,",
                           "CGALO",
                           "MCGA,",
                           "MCGALO",
                           "EGA",
                           "HERC",
                           "PC3270",
                           "ATT",
                           "VGA",
                           "--engine=COMMAND",
                           "--engine-option=NAME=VALUE",
                           "--engine-go=ARGS",
                           "movetime 1000",
                           "--help",
                           "--version",
                           "F10",
                           "Esc",
                           "Enter",
                           "two digits",
                           "MARU.INI",
                           "*.GAM",
                           "PRN.TXT",
                           ".BIT",
                           "right click",
                           "long press",
                           "The manual: man -l " + fs::path(BIN).parent_path().string() + "/dist/md.6\n",
                           "README: " + std::string(MARU_SOURCE_DIR) + "/README.md\n"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  for (const std::string& line : lines_of(help.out)) EXPECT_LE(line.size(), 80u) << line;
  // Options come before the adapter; after it nothing is read.
  EXPECT_EQ(run_md(t.path(), {"--version", "EGA"}, "").out, version.out);
  EXPECT_EQ(run_md(t.path(), {"EGA", "--version"}, "q y").out, BANNER);
}

namespace {
// A whole game, Fairy-Stockfish on one side and md-engine's UCI mode (the
// built-in computer's choice) on the other, behind one --engine.
struct FairyGame {
  EngineFolder s{{{SLIDE, 0}, {SOUND_OFF, 1}, {CHO_PLAYER, 0}, {HAN_PLAYER, 0}}};
  RunResult result;
  explicit FairyGame(bool fairy_is_cho) {
    const std::string fairy = FAIRY, ours = BIN + "/md-engine uci";
    const std::string engine = quoted(FAKE) + " --log=engine.log --split " +
                               quoted("--cho=" + (fairy_is_cho ? fairy : ours)) + " " +
                               quoted("--han=" + (fairy_is_cho ? ours : fairy));
    // To the end, the win box closed with Esc; saved; loaded, replayed to
    // the end and saved again.
    // md-engine's Seed fixed (Fairy-Stockfish, told it too, ignores it):
    // the two sides then play the same game every run. With the Seed taken
    // from the clock some pairings repeat moves for ever, and a game
    // without a draw rule never ends.
    result = s.run({"--engine=" + engine, "--engine-option=Seed=" + std::to_string(fairy_is_cho ? 3 : 4),
                    "--engine-go=depth 1"},
                   "n shot:win.png Esc shot:end.png s " + typed("game") +
                       " Enter l Enter Enter r d 0 Enter a t y shot:replayed.png s " + typed("again") + " Enter q y");
  }
};
}  // namespace

// Fairy-Stockfish itself behind --engine: its first move reaches the board.
TEST(EnginePlays, FairyStockfishAnswersItself) {
  if (!have_fairy_stockfish()) GTEST_SKIP() << FAIRY << " is not installed";
  EngineFolder s({{SLIDE, 0}, {CHO_PLAYER, 0}, {HAN_PLAYER, 1}});
  const RunResult r = s.run({"--engine", FAIRY, "--engine-go=movetime 100"}, "n shot:answered.png t q y");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EngineFolder persons({{SLIDE, 0}, {CHO_PLAYER, 1}, {HAN_PLAYER, 1}});
  ASSERT_EQ(persons.run({}, "n t shot:start.png q y").code, 0);
  EXPECT_FALSE(board_area(s.shot("answered.png")) == board_area(persons.shot("start.png")));
  EXPECT_EQ(tones(s.path() / "sound.log").size(), 1u) << "one move, sounded";
}

TEST(EnginePlays, AWholeGameAgainstFairyStockfishOnEachSide) {
  if (!have_fairy_stockfish()) GTEST_SKIP() << FAIRY << " is not installed";
  const std::string peer = MARU_SOURCE_DIR "/tests/kibo/peer";
  const bool have_ffish =
      std::system(("command -v node >/dev/null && test -d '" + peer + "/node_modules/ffish'").c_str()) == 0;
  for (bool fairy_is_cho : {true, false}) {
    SCOPED_TRACE(fairy_is_cho ? "Fairy-Stockfish plays CHO" : "Fairy-Stockfish plays HAN");
    FairyGame g(fairy_is_cho);
    ASSERT_EQ(g.result.code, 0) << g.result.err;
    EXPECT_EQ(g.result.err, "");
    const std::string saved = g.s.file("game.gam");
    ASSERT_GT(moves_in(saved), 10);
    EXPECT_EQ(g.s.file("again.gam"), saved) << "the replay went through the same moves";
    EXPECT_TRUE(board_area(g.s.shot("replayed.png")) == board_area(g.s.shot("end.png")));
    // It ended with a win: the keys waited for the box.
    EXPECT_GT(g.s.shot("win.png").count(100, 200, 400, 260, BLACK), 3000);

    // Fairy-Stockfish's own rules take every move.
    const std::string convert =
        "cd " + quoted(g.s.path().string()) + " && " + quoted(BIN + "/md-kibo") + " game.gam game.pgn >/dev/null 2>&1";
    ASSERT_EQ(std::system(convert.c_str()), 0);
    if (!have_ffish) continue;
    const std::string out = (g.s.path() / "ffish.txt").string();
    ASSERT_EQ(std::system(("cd '" + peer + "' && node read_pgn.js " + quoted((g.s.path() / "game.pgn").string()) +
                           " >" + quoted(out) + " 2>/dev/null")
                              .c_str()),
              0);
    // Every move but, perhaps, the last: the game lets a side make a move
    // that leaves its own king attacked, and that side loses at once;
    // Fairy-Stockfish's rules have no such move. Only the built-in side
    // makes one.
    const std::string replayed = slurp(out);
    const int n = moves_in(saved);
    if (replayed.compare(0, 8, "ILLEGAL ") == 0) {
      EXPECT_EQ(replayed.substr(8, replayed.find(' ', 8) - 8), std::to_string(n - 1)) << replayed;
      const bool last_is_cho = n % 2 == 1;
      EXPECT_NE(last_is_cho, fairy_is_cho) << "Fairy-Stockfish's own move refused: " << replayed;
    } else {
      EXPECT_EQ(replayed.substr(0, replayed.find(' ')), std::to_string(n)) << replayed;
    }
  }
  if (!have_ffish) GTEST_SKIP() << "node or the ffish package is not installed: the moves were not replayed by ffish";
}
