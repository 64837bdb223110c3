/*
 * Runs a UCI engine as a peer process and turns its answers into moves of this game. The settings
 * functions split and check the command-line texts. engine_start launches the program, and
 * engine_ready carries the opening dialogue on in short looks, through uciok and readyok.
 * engine_ask then sends the position and go, after which engine_wait polls for the bestmove or
 * engine_stop has it dropped. They share one Engine record with the process, the stage, the
 * deadlines and the game last sent. A failed exchange ends the process and hands the caller a
 * reason.
 */
#include "uci_client/uci_client.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "engine/fen.h"
#include "platform/peer_process.h"

EngineSettings engine_settings;

namespace {
constexpr const char* DEFAULT_VARIANT = "janggicasual";
// The opening dialogue and each isready may take this long.
constexpr uint32_t HANDSHAKE_MS = 10000;
// After stop, the bestmove must come within this.
constexpr uint32_t STOP_MS = 5000;
// What an answer may take beyond the time it was given.
constexpr uint32_t SPARE_MS = 5000;
// For a go that names no time, such as "depth 20" or "infinite"; this is the whole wait, with no
// spare time added.
constexpr uint32_t UNTIMED_MS = 60000;
// A failed engine is killed at once; a quitting one may take this long.
constexpr uint32_t QUIT_GRACE_MS = 1000;
constexpr int LINE_SIZE = 8192;
// A look at what the engine wrote reads on for this long while lines come,
// past the caller's wait.
constexpr uint64_t BUSY_SLICE_MS = 2;

using Words = std::vector<std::string>;


// Text sent to the engine goes out a line at a time, so a newline inside a name or value would
// start a second command. The cast keeps bytes from 0x80 up, as in UTF-8, from counting as
// negative and so as control characters.
bool has_control(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// Digits only, with no sign. The limit of 12 digits keeps the later atoll well inside a long long.
bool whole_number(const std::string& text) {
  if (text.empty() || text.size() > 12) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

int16_t flipped_row(int16_t row) { return static_cast<int16_t>(9 - row); }

// Row 0 becomes 9 and row 7 becomes 2, while columns stay. Turning twice gives the move back, so
// the same function serves both directions.
Move turned(const Move& m) { return Move{m.from_col, flipped_row(m.from_row), m.to_col, flipped_row(m.to_row)}; }

// How far the opening dialogue has come.
enum class Stage : int8_t { NONE, UCIOK, READYOK, READY };

// The engine's process and what it saw last.
struct Engine {
  int16_t peer = PEER_NONE;
  Stage stage = Stage::NONE;
  uint64_t stage_deadline = 0;  // real ms by which the stage's answer must come
  std::string failure;          // why the opening dialogue failed; empty: it did not
  std::string variant;          // the UCI_Variant asked for
  bool user_variant = false;    // the options set it
  bool listed = false;          // it listed the variants it offers
  bool offered = false;         // the variant asked for among them
  bool asked = false;     // a go is out, its bestmove not read
  int16_t side = CHO;     // the side asked for
  uint64_t deadline = 0;  // real ms by which the bestmove must come
  Board start{};          // the game it saw last
  // -1 is no side, so it matches no game and the next engine_ask starts a new one.
  int16_t start_side = -1;
  std::vector<Move> moves;
  // Set by engine_ask from the start board, so engine_wait turns the answer back exactly when the
  // position went out turned.
  bool flipped = false;
};
Engine engine;

// Forgets the process, the pending question and the game seen, but leaves failure alone, so
// engine_ready can go on giving the reason after the process is gone. Calling it with no engine is
// harmless.
void end_engine(uint32_t grace_ms) {
  if (engine.peer != PEER_NONE) peer_end(engine.peer, grace_ms);
  engine.peer = PEER_NONE;
  engine.stage = Stage::NONE;
  engine.asked = false;
  engine.start_side = -1;
  engine.moves.clear();
}

// Returns false in every case, so a caller can end the engine and report the failure in one return
// statement.
bool fail(std::string& reason, const std::string& why) {
  reason = why;
  end_engine(0);
  return false;
}

bool send(const std::string& text, std::string& reason, const char* why = "it ended") {
  if (peer_write_line(engine.peer, text.c_str())) return true;
  return fail(reason, why);
}

// What wait_for takes as the end of a search. The answer to a stopped search is dropped, so a pass
// serves as well as a move.
bool is_bestmove(EngineLine kind) {
  return kind == EngineLine::BESTMOVE || kind == EngineLine::PASS || kind == EngineLine::UNREADABLE;
}

const std::string TOO_LONG = "it wrote a line longer than " + std::to_string(PEER_LINE_LIMIT / 1024) + " KiB";

std::string silent_past(const char* name, uint32_t limit_ms) {
  return std::string("no ") + name + " within " + std::to_string(limit_ms / 1000) + " s";
}

// Reads lines until one of the kind wanted comes, within limit_ms however
// much else the engine writes; every other line is shown to seen.
template <typename Seen>
bool wait_for(EngineLine wanted, uint32_t limit_ms, const char* name, std::string& reason, Seen seen) {
  // Fixed once at entry: lines that come in shorten the time left and never renew it.
  const uint64_t deadline = peer_clock_ms() + limit_ms;
  char line[LINE_SIZE];
  for (;;) {
    const uint64_t now = peer_clock_ms();
    const uint32_t left = now >= deadline ? 0 : static_cast<uint32_t>(deadline - now);
    const PeerRead got = peer_read_line(engine.peer, left, line, sizeof line);
    if (got == PEER_ENDED) return fail(reason, std::string("it ended before its ") + name);
    if (got == PEER_TOO_LONG) return fail(reason, TOO_LONG);
    if (got == PEER_TIMEOUT) return fail(reason, silent_past(name, limit_ms));
    Move m{};
    const EngineLine kind = read_engine_line(line, m);
    if (kind == wanted || (wanted == EngineLine::BESTMOVE && is_bestmove(kind))) return true;
    // Checked after the line is judged, so a wanted line already there is taken even when late.
    // Without this check an engine that keeps writing could hold the loop past its limit, since
    // waiting lines can be read with no time left.
    if (peer_clock_ms() >= deadline) return fail(reason, silent_past(name, limit_ms));
    seen(line);
  }
}

bool same_board(const Board& a, const Board& b) { return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0; }
}  // namespace

// --- settings -----------------------------------------------------------------

bool split_command_words(const std::string& text, std::vector<std::string>& words, std::string& error) {
  words.clear();
  std::string word;
  // Kept apart from word, because an empty word can be a real one: a '' b gives three words, the
  // middle one empty.
  bool in_word = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      error = "a control character in the command";
      return false;
    }
    in_word = true;
    // Quotes don't end a word: ab'c d'e becomes the one word abc de. i is left on the closing
    // quote, and the loop's own step passes it.
    if (c == '\'') {
      const std::size_t end = text.find('\'', i + 1);
      if (end == std::string::npos) {
        error = "an open ' quote";
        return false;
      }
      word += text.substr(i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      std::size_t j = i + 1;
      for (; j < text.size() && text[j] != '"'; ++j) {
        // Inside double quotes a backslash escapes only the listed characters. Thus "a\$b" gives
        // a$b, while "a\b" keeps its backslash.
        if (text[j] == '\\' && j + 1 < text.size() && std::strchr("\"\\$`\n", text[j + 1]) != nullptr) {
          ++j;
          if (text[j] == '\n') continue;
        }
        word += text[j];
      }
      if (j >= text.size()) {
        error = "an open \" quote";
        return false;
      }
      i = j;
    } else if (c == '\\') {
      if (i + 1 >= text.size()) {
        error = "a \\ at the end";
        return false;
      }
      ++i;
      if (text[i] != '\n') word += text[i];
    } else {
      word += c;
    }
  }
  if (in_word) words.push_back(word);
  if (words.empty()) {
    error = "no program named";
    return false;
  }
  // Quoted and escaped text was copied without passing the check at the top of the loop, so a tab
  // inside quotes gets this far and is refused here.
  for (const std::string& w : words)
    if (has_control(w)) {
      error = "a control character in the command";
      return false;
    }
  return true;
}

bool read_engine_option(const std::string& text, std::string& name, std::string& value, std::string& error) {
  // Split at the first equals sign, so a value may hold more of them: A=b=c is name A with value
  // b=c. An empty value is accepted.
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos) {
    error = "not NAME=VALUE";
    return false;
  }
  name = text.substr(0, equals);
  value = text.substr(equals + 1);
  if (has_control(name) || has_control(value)) {
    error = "a control character";
    return false;
  }
  const Words name_words = split_words(name);
  if (name_words.empty()) {
    error = "no name";
    return false;
  }
  // In a setoption line the words name and value mark where each part begins, so an option name
  // holding one of them would be cut in the wrong place. The test ignores case.
  for (const std::string& w : name_words)
    if (lower_case(w) == "value" || lower_case(w) == "name") {
      error = "the word \"" + w + "\" in a name";
      return false;
    }
  return true;
}

bool check_go_words(const std::string& text, std::string& error) {
  if (has_control(text)) {
    error = "a control character";
    return false;
  }
  const Words words = split_words(text);
  if (words.empty()) {
    error = "no words";
    return false;
  }
  static const char* const COUNTED[] = {"movetime",  "wtime", "btime", "winc", "binc",
                                        "movestogo", "depth", "nodes", "mate"};
  // Each counted word takes its number with it: "wtime 5000 infinite" passes, while "depth" alone
  // or "movetime -5" is refused.
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "infinite") continue;
    bool counted = false;
    for (const char* c : COUNTED) counted = counted || words[i] == c;
    if (!counted) {
      error = "\"" + words[i] +
              "\" is not one of movetime, wtime, btime, winc, binc, movestogo, depth, nodes, "
              "mate, infinite";
      return false;
    }
    if (i + 1 >= words.size() || !whole_number(words[i + 1])) {
      error = words[i] + " takes a whole number";
      return false;
    }
    ++i;
  }
  return true;
}

uint32_t answer_limit_ms(const std::string& go, int16_t side) {
  const Words words = split_words(go);
  // -1 marks a time not given, so that "movetime 0" still counts as given and yields 5000 ms.
  long long movetime = -1, own_time = -1;
  bool infinite = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "infinite") infinite = true;
    if (i + 1 >= words.size() || !whole_number(words[i + 1])) continue;
    const long long n = std::atoll(words[i + 1].c_str());
    if (words[i] == "movetime") movetime = n;
    // Only the asked side's clock counts. For "wtime 300000 btime 200000" CHO gets 305000 ms and
    // HAN 205000.
    if (words[i] == (side == HAN ? "btime" : "wtime")) own_time = n;
  }
  long long limit = UNTIMED_MS;
  // infinite overrides any time, and movetime comes before the clock: "movetime 1000 wtime 300000"
  // gives 6000 ms.
  if (!infinite && movetime >= 0)
    limit = movetime + SPARE_MS;
  else if (!infinite && own_time >= 0)
    limit = own_time + SPARE_MS;
  // A 12-digit time would not fit in 32 bits; the result is capped at 2147483647 ms.
  return static_cast<uint32_t>(std::min<long long>(limit, UINT32_MAX / 2));
}

// --- moves, lines, positions ----------------------------------------------------

EngineLine read_engine_line(const char* line, Move& move) {
  // Tested before the kind of line is known, so an info line with a control character is
  // UNREADABLE too. Tabs are let through because they separate words.
  for (const char* c = line; *c != '\0'; ++c)
    if ((static_cast<unsigned char>(*c) < 0x20 && *c != '\t') || *c == 0x7F) return EngineLine::UNREADABLE;
  // Most lines are info: passed over without being split.
  const char* first = line;
  while (*first == ' ' || *first == '\t') ++first;
  // Only a cheap filter on the beginning of the line. A word such as "uciokay" passes it and is
  // then turned down by the exact comparisons below.
  if (std::strncmp(first, "uciok", 5) != 0 && std::strncmp(first, "readyok", 7) != 0 &&
      std::strncmp(first, "bestmove", 8) != 0)
    return EngineLine::OTHER;
  const Words words = split_words(line);
  if (words.empty()) return EngineLine::OTHER;
  if (words[0] == "uciok") return EngineLine::UCIOK;
  if (words[0] == "readyok") return EngineLine::READYOK;
  if (words[0] != "bestmove") return EngineLine::OTHER;
  if (words.size() < 2) return EngineLine::UNREADABLE;
  // These two stand for no move and are caught before read_move, which would otherwise have to
  // read them as squares.
  if (words[1] == "(none)" || words[1] == "0000") return EngineLine::PASS;
  return read_move(words[1], move) ? EngineLine::BESTMOVE : EngineLine::UNREADABLE;
}

bool upside_down(const Board& start) {
  // Cells lie column by column, so column 4, row 8 is cell 48. The first CHO king found decides
  // alone; HAN's is looked for only when there is none, and with no king at all the board stays as
  // it is.
  for (int16_t col = 0; col < 9; ++col)
    for (int16_t row = 0; row < 10; ++row)
      if (start.cells[col * 10 + row] == CHO + KING) return row > 4;
  for (int16_t col = 0; col < 9; ++col)
    for (int16_t row = 0; row < 10; ++row)
      if (start.cells[col * 10 + row] == HAN + KING) return row < 5;
  return false;
}

std::string engine_fen(const Board& start, int16_t side) {
  Board shown = start;
  // Only the rows are exchanged. Pieces keep their side, so the side to move is passed on
  // unchanged.
  if (upside_down(start))
    for (int16_t col = 0; col < 9; ++col)
      for (int16_t row = 0; row < 10; ++row) shown.cells[col * 10 + row] = start.cells[col * 10 + flipped_row(row)];
  return write_fen(shown, side) + " - - 0 1";
}

std::string position_command(const Board& start, int16_t side, const std::vector<Move>& moves) {
  const bool flip = upside_down(start);
  std::string text = "position fen " + engine_fen(start, side);
  if (moves.empty()) return text;
  text += " moves";
  // The game is replayed here in its own coordinates, because a pass is written with the square
  // where the mover's king stands at that moment, not where it began.
  Board board = start;
  int16_t mover = side;
  for (const Move& m : moves) {
    text += ' ';
    // Equal squares mean a pass whatever they are, so (0,0) twice is replaced by the king's
    // square. On a turned board a king on row 8 goes out as row 1.
    if (m.from_col == m.to_col && m.from_row == m.to_row) {
      std::string name = "0000";
      for (int16_t i = 0; i < 90; ++i)
        if (board.cells[i] == mover + KING) {
          const int16_t col = static_cast<int16_t>(i / 10), row = static_cast<int16_t>(i % 10);
          name = move_name(flip ? turned(Move{col, row, col, row}) : Move{col, row, col, row});
          break;
        }
      text += name;
    } else {
      text += move_name(flip ? turned(m) : m);
      board.cells[m.to_col * 10 + m.to_row] = board.cells[m.from_col * 10 + m.from_row];
      board.cells[m.from_col * 10 + m.from_row] = 0;
    }
    // Exchanges the two sides, which relies on CHO being 0. It runs after a pass as well, since a
    // pass uses up the turn.
    mover = static_cast<int16_t>(HAN - mover);
  }
  return text;
}

// Judged by the start board, as position_command does, so both directions agree even after the
// king has moved.
Move move_from_engine(const Board& start, const Move& move) { return upside_down(start) ? turned(move) : move; }

// --- the process ------------------------------------------------------------------

bool engine_running() { return engine.peer != PEER_NONE; }

bool engine_start(std::string& reason) {
  // An earlier engine is ended first, since the record holds a single process and its handle is
  // about to be overwritten.
  end_engine(0);
  engine.failure.clear();
  // Holds pointers into engine_settings.words, which must not change until peer_start returns. The
  // null marks the end of the list.
  std::vector<const char*> argv;
  for (const std::string& w : engine_settings.words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  char error[256];
  engine.peer = peer_start(argv.data(), error, sizeof error);
  if (engine.peer == PEER_NONE) {
    reason = error;
    return false;
  }
  engine.variant = DEFAULT_VARIANT;
  engine.user_variant = false;
  // With several UCI_Variant entries the last one wins, which is also the last one sent to the
  // engine.
  for (const auto& [name, value] : engine_settings.options)
    if (lower_case(name) == "uci_variant") {
      engine.variant = value;
      engine.user_variant = true;
    }
  engine.listed = engine.offered = false;
  engine.stage = Stage::UCIOK;
  engine.stage_deadline = peer_clock_ms() + HANDSHAKE_MS;
  // One that has gone already fails at its first look, as it would later.
  if (!peer_write_line(engine.peer, "uci")) {
    // The function still returns true: the program did start, and engine_ready reports this
    // failure.
    engine.failure = "it ended before its uciok";
    end_engine(0);
  }
  return true;
}

namespace {
// The opening dialogue has failed: the engine is ended, the reason kept.
EngineReady handshake_failed(const std::string& why, std::string& reason) {
  // Setting failure is what makes every later engine_ready answer FAILED, until engine_start
  // clears it.
  engine.failure = why;
  reason = why;
  end_engine(0);
  return EngineReady::FAILED;
}

// One line of the opening dialogue.
EngineReady handshake_line(const char* line, std::string& reason) {
  Move m{};
  const EngineLine kind = read_engine_line(line, m);
  if (engine.stage == Stage::UCIOK) {
    if (kind != EngineLine::UCIOK) {
      // The variants it offers, when it lists them.
      const Words w = split_words(line);
      // Looks for a line such as "option name UCI_Variant type combo default chess var chess var
      // janggicasual". Each word after a var is compared with the wanted variant; one match sets
      // offered, and later ones can't clear it.
      if (w.size() < 3 || w[0] != "option" || w[1] != "name" || lower_case(w[2]) != "uci_variant")
        return EngineReady::WAITING;
      for (std::size_t i = 3; i + 1 < w.size(); ++i)
        if (w[i] == "var") {
          engine.listed = true;
          engine.offered = engine.offered || lower_case(w[i + 1]) == lower_case(engine.variant);
        }
      return EngineReady::WAITING;
    }
    // An engine that listed no variants is not refused; the dialogue goes on and the variant is
    // set regardless.
    if (engine.listed && !engine.offered) return handshake_failed("it offers no UCI_Variant " + engine.variant, reason);
    // The default variant goes out before the user's options, and is left out when they set one
    // themselves. After the first failed write sent stays false and nothing more is written.
    bool sent = engine.user_variant ||
                peer_write_line(engine.peer, (std::string("setoption name UCI_Variant value ") + DEFAULT_VARIANT).c_str());
    for (const auto& [name, value] : engine_settings.options)
      sent = sent && peer_write_line(engine.peer, ("setoption name " + name + " value " + value).c_str());
    if (!sent || !peer_write_line(engine.peer, "isready")) return handshake_failed("it ended", reason);
    engine.stage = Stage::READYOK;
    // readyok gets a full 10 s of its own, counted from here and not from the start of the
    // dialogue.
    engine.stage_deadline = peer_clock_ms() + HANDSHAKE_MS;
    return EngineReady::WAITING;
  }
  if (kind != EngineLine::READYOK) return EngineReady::WAITING;
  engine.stage = Stage::READY;
  return EngineReady::READY;
}
}  // namespace

EngineReady engine_ready(uint32_t wait_ms, std::string& reason) {
  // Comes before the running test: a failed dialogue has already ended the process, and the real
  // reason would otherwise be replaced by "it is not running".
  if (!engine.failure.empty()) {
    reason = engine.failure;
    return EngineReady::FAILED;
  }
  if (!engine_running()) {
    reason = "it is not running";
    return EngineReady::FAILED;
  }
  if (engine.stage == Stage::READY) return EngineReady::READY;
  // What it has written is read before its lateness is judged, so a look
  // that comes late finds an answer that came in time.
  const uint64_t start = peer_clock_ms();
  // Two limits: quiet_until bounds the wait for a silent engine, until the reading of a busy one.
  // With wait_ms 0 the reads don't wait, but lines already there are read for up to 2 ms; with 100
  // both limits are 100 ms.
  const uint64_t until = start + std::max<uint64_t>(wait_ms, BUSY_SLICE_MS);
  const uint64_t quiet_until = start + wait_ms;
  char line[LINE_SIZE];
  for (;;) {
    const uint64_t now = peer_clock_ms();
    // Worked out anew on each pass, because handshake_line moves stage_deadline when uciok
    // arrives.
    const uint64_t deadline = std::min(quiet_until, engine.stage_deadline);
    const uint32_t left = now >= deadline ? 0 : static_cast<uint32_t>(deadline - now);
    const char* name = engine.stage == Stage::UCIOK ? "uciok" : "readyok";
    const PeerRead got = peer_read_line(engine.peer, left, line, sizeof line);
    if (got == PEER_ENDED) return handshake_failed(std::string("it ended before its ") + name, reason);
    if (got == PEER_TOO_LONG) return handshake_failed(TOO_LONG, reason);
    if (got == PEER_LINE) {
      const EngineReady r = handshake_line(line, reason);
      if (r != EngineReady::WAITING) return r;
      // The line may have moved the dialogue on to the next stage, and a timeout message must name
      // the answer now awaited.
      name = engine.stage == Stage::UCIOK ? "uciok" : "readyok";
    }
    // Past its time: given up when nothing more is there, or after one
    // more slice of lines, however many it writes.
    const uint64_t after = peer_clock_ms();
    const bool done = got == PEER_TIMEOUT || after >= until;
    if (after >= engine.stage_deadline && (done || after >= engine.stage_deadline + BUSY_SLICE_MS))
      return handshake_failed(silent_past(name, HANDSHAKE_MS), reason);
    if (done) return EngineReady::WAITING;
  }
}

bool engine_ask(const Board& start, int16_t start_side, const std::vector<Move>& moves, int16_t side,
                std::string& reason) {
  // Asked before it is ready: the opening dialogue is waited for.
  EngineReady ready = engine_ready(0, reason);
  while (ready == EngineReady::WAITING) ready = engine_ready(HANDSHAKE_MS, reason);
  if (ready == EngineReady::FAILED) return false;
  // The same game goes on when it starts where the last did and the moves
  // seen then are the first of these.
  bool same_game =
      engine.start_side == start_side && same_board(engine.start, start) && engine.moves.size() <= moves.size();
  // The moves seen last must lead the new list. After 4 seen moves, a list of 6 that begins with
  // them goes on with the same game; taking back to 3 moves or playing another fourth one makes a
  // new game.
  for (std::size_t i = 0; same_game && i < engine.moves.size(); ++i) {
    const Move& a = engine.moves[i];
    const Move& b = moves[i];
    same_game = a.from_col == b.from_col && a.from_row == b.from_row && a.to_col == b.to_col && a.to_row == b.to_row;
  }
  if (!same_game) {
    // isready follows because an engine may need time to clear its state; its readyok shows that
    // it is done before the position arrives.
    if (!send("ucinewgame", reason) || !send("isready", reason)) return false;
    if (!wait_for(EngineLine::READYOK, HANDSHAKE_MS, "readyok", reason, [](const char*) {})) return false;
  }
  // Recorded before the sends; if one fails, end_engine wipes the game again.
  engine.start = start;
  engine.start_side = start_side;
  engine.moves = moves;
  engine.flipped = upside_down(start);
  if (!send(position_command(start, start_side, moves), reason)) return false;
  if (!send("go " + engine_settings.go, reason)) return false;
  engine.asked = true;
  engine.side = side;
  // The clock starts once go has been written, so a slow opening dialogue takes nothing from the
  // time to answer.
  engine.deadline = peer_clock_ms() + answer_limit_ms(engine_settings.go, side);
  return true;
}

void engine_set_option(const std::string& name, const std::string& value) {
  if (!engine_running() || engine.stage == Stage::NONE || engine.stage == Stage::UCIOK) return;
  // A failed write is the next question's failure, as the engine's end is.
  peer_write_line(engine.peer, ("setoption name " + name + " value " + value).c_str());
}

void engine_new_game() {
  // Clearing the moves alone would not be enough, since an empty list leads any game from the same
  // start. The -1 makes the comparison fail.
  engine.start_side = -1;
  engine.moves.clear();
}

EngineWait engine_wait(uint32_t wait_ms, Move& move, bool& pass, std::string& reason) {
  if (!engine_running() || !engine.asked) {
    reason = "it is not running";
    return EngineWait::FAILED;
  }
  const uint64_t until = peer_clock_ms() + wait_ms;
  char line[LINE_SIZE];
  for (;;) {
    const uint64_t now = peer_clock_ms();
    const uint32_t left = now >= until ? 0 : static_cast<uint32_t>(until - now);
    const PeerRead got = peer_read_line(engine.peer, left, line, sizeof line);
    if (got == PEER_ENDED || got == PEER_TOO_LONG) {
      fail(reason, got == PEER_ENDED ? "it ended" : TOO_LONG);
      return EngineWait::FAILED;
    }
    if (got == PEER_LINE) {
      Move m{};
      const EngineLine kind = read_engine_line(line, m);
      // Not passed over like other lines: it may have been the awaited bestmove, and waiting on
      // would only use up the time limit.
      if (kind == EngineLine::UNREADABLE) {
        fail(reason, "it wrote something unreadable");
        return EngineWait::FAILED;
      }
      if (kind == EngineLine::BESTMOVE || kind == EngineLine::PASS) {
        // The question is closed, so another engine_wait fails until engine_ask is called again,
        // and engine_stop has nothing to do.
        engine.asked = false;
        // A pass may also come as the king's square twice; move then holds it.
        pass = kind == EngineLine::PASS || (m.from_col == m.to_col && m.from_row == m.to_row);
        move = kind == EngineLine::PASS ? Move{0, 0, 0, 0} : engine.flipped ? turned(m) : m;
        return EngineWait::ANSWERED;
      }
    }
    // Silent, or writing other lines: its time limit holds whatever it
    // writes, and so does the caller's wait (lines already there are read
    // on for one more slice, so an answer behind them is not left waiting).
    const uint64_t after = peer_clock_ms();
    // Looked at only after a line has been judged, so an answer already waiting is taken even if
    // the caller polls after the deadline.
    if (after >= engine.deadline) {
      fail(reason,
           "no answer within " + std::to_string(answer_limit_ms(engine_settings.go, engine.side) / 1000) + " s");
      return EngineWait::FAILED;
    }
    if (got == PEER_TIMEOUT || after >= until + BUSY_SLICE_MS) return EngineWait::THINKING;
  }
}

bool engine_stop(std::string& reason) {
  // With nothing asked there is no bestmove to wait for, and that counts as success.
  if (!engine_running() || !engine.asked) return true;
  if (!send("stop", reason)) return false;
  // A bestmove written just before stop arrived ends the wait as well, so no old answer is left to
  // be taken for the next question's.
  engine.asked = false;
  return wait_for(EngineLine::BESTMOVE, STOP_MS, "bestmove after stop", reason, [](const char*) {});
}

void engine_kill() { end_engine(0); }

void engine_quit() {
  if (!engine_running()) return;
  // The result is not looked at: whether or not the engine still reads, end_engine gives it up to
  // a second and then clears the record.
  peer_write_line(engine.peer, "quit");
  end_engine(QUIT_GRACE_MS);
}
