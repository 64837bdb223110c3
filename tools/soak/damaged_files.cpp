/*
 * Writes the current game as file bytes, damages copies of them at random and watches what the
 * program's own loading and replay make of each. try_damaged_files drives it: damaged makes a
 * copy, load gives it to read_game_file, and replay_to_the_end steps a game that was taken through
 * run_replay by queued keys. During a replay the backend's wait checks the board against watch
 * before it hands over a key. These steps share watch, the key queue and the game's global boards,
 * so load must come before replay_to_the_end.
 */
#include "damaged_files.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <random>
#include <string>

#include "core/board.h"
#include "core/record.h"
#include "core/settings.h"
#include "engine/perft.h"
#include "game/replay.h"
#include "game/start.h"
#include "game/turn.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "records/game_file.h"
#include "ui/game_state.h"

namespace {

// What a replay may show: checked at every key RePlay waits for.
struct ReplayWatch {
  bool on = false;
  bool failed = false;
  const char* why = "";
  Board previous;
  int16_t counts[16];  // pieces of each code at the start: none may grow
};
ReplayWatch watch;

// The first reason is kept because later ones may only follow from it: after a failed check
// watch.previous stays at the last accepted board, so the next comparison can span several moves.
void impossible(const char* why) {
  if (!watch.failed) watch.why = why;
  watch.failed = true;
}

// Adding side to KING gives the code to look for; both palaces count for either side.
bool king_on_palace_point(const Board& b, int16_t side) {
  for (int16_t col = 3; col <= 5; ++col)
    for (int16_t row : {0, 1, 2, 7, 8, 9})
      if (b.cells[cell_index(col, row)] == side + KING) return true;
  return false;
}

// The board against the one at the last key: piece counts, kings, and a
// move that the listing of the engine tool (a path apart from the one Load
// uses) gives the mover, wherever its king stands on a palace point.
void check_replayed_board() {
  int16_t counts[16] = {};
  for (PieceCode c : live_board.cells) {
    // Must come before the count, since the code is the index into counts.
    if (c < 0 || c > 15 || c == 8) return impossible("a cell holds no piece code");
    ++counts[c];
  }
  // Starts at 1 because code 0 is an empty cell, and captures make more of those.
  for (int i = 1; i < 16; ++i)
    if (counts[i] > watch.counts[i]) return impossible("a piece appeared");
  if (counts[KING] > 1 || counts[HAN + KING] > 1) return impossible("a side has two kings");

  // A move changes two cells, with or without a capture. If cell 40 goes from 7 to 0 and cell 49
  // from 3 to 7, changed is 2, from is 40 and to is 49.
  int changed = 0, from = -1, to = -1;
  for (int i = 0; i < BOARD_CELLS; ++i) {
    if (live_board.cells[i] == watch.previous.cells[i]) continue;
    ++changed;
    if (live_board.cells[i] == 0)
      from = i;
    else
      to = i;
  }
  // A pass leaves the board as it was, so no change is accepted.
  if (changed == 0) return;
  if (changed != 2 || from < 0 || to < 0 || live_board.cells[to] != watch.previous.cells[from])
    return impossible("a step that is not one move");
  const PieceCode mover = watch.previous.cells[from];
  const int16_t side = side_of(mover);
  if (king_on_palace_point(watch.previous, side)) {
    // list_targets is given no board, so the position before the move goes into live_board for the
    // call. Board and move_state are put back before the result is judged, so the replay continues
    // undisturbed either way.
    const Board now = live_board;
    const MoveState state = move_state;
    copy_board(live_board, watch.previous);
    static Move listed[MAX_LISTED_MOVES];
    const int16_t n = list_targets(side, listed);
    bool found = false;
    for (int16_t k = 0; k < n && !found; ++k)
      found = cell_index(listed[k].from_col, listed[k].from_row) == from &&
              cell_index(listed[k].to_col, listed[k].to_row) == to;
    copy_board(live_board, now);
    move_state = state;
    if (!found) return impossible("a move the piece cannot make");
  }
  watch.previous = live_board;
}

class SoakBackend : public Backend {
 public:
  std::deque<uint16_t> keys;
  uint64_t clock_ms = 0;
  uint64_t now_ms() override { return clock_ms; }
  int64_t calendar_seconds() override { return 946684800 + static_cast<int64_t>(clock_ms / 1000); }
  void present() override {}
  // A queued key is handed over without moving the clock. Otherwise the clock jumps forward to the
  // deadline, so a timed wait takes no real time. With neither key nor deadline the wait could not
  // end, and the process exits with 2.
  void wait(uint64_t deadline_ms, bool want_key) override {
    if (want_key && !keys.empty()) {
      if (watch.on) check_replayed_board();
      dos_push_key(keys.front());
      keys.pop_front();
      return;
    }
    if (deadline_ms != UINT64_MAX) {
      clock_ms = deadline_ms > clock_ms ? deadline_ms : clock_ms;
      return;
    }
    std::fputs("md-soak: the program waits for a key nobody typed\n", stderr);
    std::fflush(stderr);
    std::_Exit(2);
  }
  void poll() override {}
  void speaker(uint16_t) override {}
};
SoakBackend* soak_backend = nullptr;

// Scan code in the high byte, ASCII in the low one: 0x316E is scan code 0x31 with 0x6E, 'n'.
constexpr uint16_t KEY_N = 0x316E, KEY_T = 0x1474, KEY_Y = 0x1579, KEY_ENTER = 0x1C0D;

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The record's nodes are not copied here; loading file again rebuilds them.
struct GameInMemory {
  Board setup, live, final_board;
  std::vector<uint8_t> file;
  int16_t cho_first, board_holds_game, game_stop;
};

// Loads path through Load Game's reading; true when the game was taken.
bool load(const std::string& path) {
  // Cleared first, so that a 1 left from the game before cannot pass for a successful load.
  board_holds_game = 0;
  record_clear();
  soak_backend->keys.assign(1, KEY_ENTER);  // closes the box of a refused file
  read_game_file(path.c_str(), 0);
  // An empty queue means the Enter was taken, which counts as a refusal even if board_holds_game
  // is 1.
  const bool box_shown = soak_backend->keys.empty();
  soak_backend->keys.clear();
  return board_holds_game == 1 && !box_shown;
}

// RePlay from the start to the end of the loaded record, then sTop.
void replay_to_the_end() {
  watch.on = true;
  watch.failed = false;
  watch.previous = live_board;
  std::memset(watch.counts, 0, sizeof watch.counts);
  for (PieceCode c : live_board.cells)
    if (c >= 0 && c < 16) ++watch.counts[c];
  soak_backend->keys.clear();
  // The last node stands after the last move: with 4 moves it is number 5, giving 4 N keys. The
  // check made when T is handed over sees the last move.
  for (int16_t n = 1; n < record_last->number; ++n) soak_backend->keys.push_back(KEY_N);
  soak_backend->keys.push_back(KEY_T);
  soak_backend->keys.push_back(KEY_Y);
  run_replay();
  watch.on = false;
  if (!soak_backend->keys.empty()) impossible("RePlay left keys untaken");
  if (std::memcmp(&live_board, &final_board, sizeof live_board) != 0)
    impossible("the replay ends off the closing position");
}

// Layout used here: 26 bytes, 90 start cells, N at 116 and 117, then 3 bytes a move (from, to,
// captured piece) and 90 closing cells. The result may equal the input.
std::vector<uint8_t> damaged(const std::vector<uint8_t>& sound, std::mt19937& rng) {
  std::vector<uint8_t> b = sound;
  const size_t moves_at = 26 + 90 + 2;
  auto any = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  auto any_code = [&] {
    static const uint8_t codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};
    return codes[any(sizeof codes)];
  };
  // Column times 16 plus row: column 4, row 9 gives 73.
  auto any_square = [&] { return static_cast<uint8_t>(any(9) * 16 + any(10)); };
  const int changes = 1 + static_cast<int>(any(3));
  for (int c = 0; c < changes && b.size() >= moves_at + 90; ++c) {
    // 220 bytes give (220 - 118 - 90) / 3 = 4 moves. With none, the draw stops at case 3, as the
    // later cases index a move.
    const size_t moves = (b.size() - moves_at - 90) / 3;  // as the bytes stand now
    switch (any(moves > 0 ? 9 : 4)) {
      case 0:  // any byte, any value
        b[any(b.size())] = static_cast<uint8_t>(rng());
        break;
      case 1:  // a cell of the start or the closing position
        b[any(2) ? 26 + any(90) : b.size() - 90 + any(90)] = any_code();
        break;
      case 2:  // cut short or lengthened
        if (any(2))
          b.resize(any(b.size()));
        else
          b.push_back(static_cast<uint8_t>(rng()));
        break;
      case 3:  // N
        b[116 + any(2)] = static_cast<uint8_t>(any(2) ? rng() : b[116] + any(3) - 1);
        break;
      case 4:  // a captured piece
        b[moves_at + 3 * any(moves) + 2] = static_cast<uint8_t>(16 * any(2) + any_code());
        break;
      case 5:  // a from or to square
        b[moves_at + 3 * any(moves) + any(2)] = any_square();
        break;
      case 6: {  // two moves swapped
        const size_t i = moves_at + 3 * any(moves), j = moves_at + 3 * any(moves);
        for (int k = 0; k < 3; ++k) std::swap(b[i + k], b[j + k]);
        break;
      }
      case 7:  // a move turned into a pass, or a pass moved
        b[moves_at + 3 * any(moves) + 1] = b[moves_at + 3 * any(moves)];
        break;
      default: {  // one move dropped, N and the closing position kept
        const size_t i = moves_at + 3 * any(moves);
        b.erase(b.begin() + static_cast<long>(i), b.begin() + static_cast<long>(i) + 3);
        break;
      }
    }
  }
  return b;
}
}  // namespace

Backend* make_soak_backend() {
  soak_backend = new SoakBackend;
  return soak_backend;
}

void try_damaged_files(const char* folder, uint32_t seed, long count, DamageTally& tally) {
  GameInMemory kept;
  kept.setup = setup_board;
  kept.live = live_board;
  kept.final_board = final_board;
  kept.cho_first = cho_first;
  kept.board_holds_game = board_holds_game;
  kept.game_stop = game_stop;
  kept.file = game_file_bytes();
  const std::string sound_path = std::string(folder) + "/sound.gam", bad_path = std::string(folder) + "/bad.gam";
  write_bytes(sound_path, kept.file);

  if (!load(sound_path)) {
    ++tally.sound_refused;
  } else {
    replay_to_the_end();
    if (watch.failed) {
      ++tally.sound_refused;
      std::fprintf(stderr, "md-soak: a sound file replays wrong: %s\n", watch.why);
    }
  }

  std::mt19937 rng(seed);
  for (long i = 0; i < count; ++i) {
    const std::vector<uint8_t> bad = damaged(kept.file, rng);
    // Changes can redraw the same value or undo each other; such a copy is not tallied.
    if (bad == kept.file) continue;
    ++tally.damaged;
    write_bytes(bad_path, bad);
    cho_first = kept.cho_first;
    if (!load(bad_path)) continue;
    ++tally.taken;
    replay_to_the_end();
    if (watch.failed) {
      // Each one is counted, but only the first five in the tally are kept as files.
      if (++tally.impossible <= 5) {
        const std::string keep = std::string(folder) + "/impossible_" + std::to_string(tally.impossible) + ".gam";
        write_bytes(keep, bad);
        std::fprintf(stderr, "md-soak: damaged file taken, %s: kept as %s\n", watch.why, keep.c_str());
      }
    }
  }

  // The game back as it was, from its own file.
  load(sound_path);
  // The load above rebuilt the record; the saved boards and flags then overwrite what it set.
  // record_current ends on the last node, so callers should come with it there.
  copy_board(setup_board, kept.setup);
  copy_board(live_board, kept.live);
  copy_board(final_board, kept.final_board);
  cho_first = kept.cho_first;
  board_holds_game = kept.board_holds_game;
  game_stop = kept.game_stop;
  record_current = record_last;
}
