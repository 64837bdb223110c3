#include "game/online_player.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "core/board.h"
#include "core/game_clock.h"
#include "core/record.h"
#include "core/settings.h"
#include "core/value_stack.h"
#include "engine/check.h"
#include "engine/fen.h"
#include "game/computer.h"
#include "game/person.h"
#include "game/turn.h"
#include "online_client/game_code.h"
#include "online_client/judge.h"
#include "online_client/message.h"
#include "online_client/seal.h"
#include "online_client/seat.h"
#include "platform/backend.h"
#include "platform/broker_link.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "ui/board_view.h"
#include "ui/game_state.h"
#include "ui/input.h"
#include "ui/layout.h"

OnlineOptions online_options;

namespace {
// Real milliseconds: the longest wait of one look at the network in the far
// side's turn, beats, and how long a
// side may stay unheard before the status line calls it away.
constexpr uint32_t POLL_MS = 10;
constexpr uint64_t BEAT_EVERY_MS = 1000;
constexpr uint64_t AWAY_AFTER_MS = 5000;
// Before the window: the connection and each answer.
constexpr uint32_t OPEN_WAIT_MS = 4000;
constexpr uint64_t START_ANSWER_MS = 4500;
// How many stored messages and beats one look takes at most, so that a
// flood never holds the program in one look.
constexpr int MESSAGES_PER_LOOK = 64;
constexpr int BEATS_PER_LOOK = 64;
// After losing the link for good, how often it is opened again.
constexpr uint64_t REOPEN_EVERY_MS = 2000;
// A send the server failed (no stream leader while a cluster elects one)
// goes again after a wait that doubles up to the last, so that many players
// at once do not keep a recovering server from recovering.
constexpr uint64_t RESEND_FIRST_MS = 100;
constexpr uint64_t RESEND_MOST_MS = 2000;
// How many times one follow of the log starts again when the log moved on
// under it.
constexpr int FOLLOW_ROUNDS = 4;
// A claim waits this much beyond the judge's time, for the server's clock.
constexpr int64_t CLAIM_MARGIN_MS = 2000;
// The status rows of the lower panel, under the playing menu.
constexpr int16_t STATUS_ROW = 21;

uint64_t real_ms() { return broker_clock_ms(); }

// A generator of its own, so that the game's other random draws are not
// moved by the network's faults.
uint64_t resend_spread() {
  static std::minstd_rand spread(static_cast<std::minstd_rand::result_type>(real_ms()));
  return spread();
}

uint64_t unix_ms() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

const char* side_name(int16_t side) { return side == CHO ? "CHO" : "HAN"; }

// What the program still has to write into the log, in order; each is
// built only when the one before it was read back.
struct Intent {
  MessageKind kind = MSG_PING;
  Move move{};
  bool yes = false;
};

struct Session {
  bool open = false;
  GameKeys keys;
  SeatSecret seat;
  OnlineGame game;
  int16_t link = BROKER_NONE, reader = BROKER_NONE, listener = BROKER_NONE;
  uint64_t closed_since = 0;
  // The message in flight: built, sent (ticket), stored (seq), read back.
  bool in_flight = false;
  OutgoingMessage out;
  uint64_t out_expected = 0;
  uint32_t ticket = 0;
  bool ticket_open = false;
  uint64_t stored_seq = 0;
  uint64_t resend_wait_ms = 0;  // 0 until a send fails; then the wait before the next
  uint64_t resend_at_ms = 0;
  std::deque<Intent> intents;
  // Presence.
  uint64_t last_beat_sent = 0;
  uint64_t last_heard = 0;
  uint64_t last_ping = 0;
  // The server's clock as seen from here (its time minus ours, at least).
  int64_t server_offset = 0;
  bool offset_known = false;
  // What the screen shows.
  bool code_shown = false;
  bool offer_announced = false;
  std::string status;
  uint32_t asked_takeback_ply = UINT32_MAX;
  uint32_t asked_claim_ply = UINT32_MAX;
  bool wake_pushed = false;
  bool on_game_screen = false;
  bool in_person_turn = false;
  bool in_box = false;
  bool said_aborted = false;
  JudgeVerdict out_verdict = JUDGE_ACCEPTED;  // what the judge made of the last message read back
};
Session s;

OnlineSeat near_seat() { return s.seat.seat; }
OnlineSeat far_seat() { return near_seat() == SEAT_HOST ? SEAT_JOINER : SEAT_HOST; }
int16_t near_side() {
  if (s.game.offered) return side_of_seat(s.game, near_seat());
  const int16_t host = online_options.host_side;
  return near_seat() == SEAT_HOST ? host : static_cast<int16_t>(HAN - host);
}

uint64_t server_now() { return static_cast<uint64_t>(static_cast<int64_t>(unix_ms()) + s.server_offset); }

// --- the log ----------------------------------------------------------------

void judge(const BrokerMessage& m) {
  const JudgeVerdict verdict = judge_message(s.game, s.keys, m.seq, m.time_ms, m.payload);
  const int64_t offset = static_cast<int64_t>(m.time_ms) - static_cast<int64_t>(unix_ms());
  if (!s.offset_known || offset > s.server_offset) s.server_offset = offset;
  s.offset_known = true;
  if (s.in_flight && m.payload == s.out.payload) {
    // Read back: it counts (or the judge ignored it) either way.
    s.out_verdict = verdict;
    s.in_flight = false;
    s.ticket_open = false;
    s.stored_seq = 0;
    s.resend_wait_ms = 0;
  }
}

bool connected() { return s.link != BROKER_NONE && broker_state(s.link) == BROKER_CONNECTED; }

void keep_link() {
  if (s.link != BROKER_NONE && broker_state(s.link) != BROKER_CLOSED) return;
  const uint64_t now = real_ms();
  if (s.link != BROKER_NONE) {
    if (s.reader != BROKER_NONE) broker_unfollow(s.reader);
    if (s.listener != BROKER_NONE) broker_unlisten(s.listener);
    broker_close(s.link);
    s.link = s.reader = s.listener = BROKER_NONE;
    s.ticket_open = false;
    s.closed_since = now;
  }
  if (now - s.closed_since < REOPEN_EVERY_MS) return;
  s.closed_since = now;
  char error[200];
  s.link = broker_open(online_options.servers.c_str(), 0, error, sizeof error);
}

// Reads what the log has, at most wait_ms for the first message.
void read_log(uint32_t wait_ms) {
  if (!connected()) return;
  char error[200];
  if (s.reader == BROKER_NONE) {
    s.reader = broker_follow(s.link, s.keys.log_subject.c_str(), s.game.last_seq + 1, error, sizeof error);
    if (s.reader == BROKER_NONE) return;
  }
  for (int i = 0; i < MESSAGES_PER_LOOK; ++i) {
    BrokerMessage m;
    const BrokerRead got = broker_next(s.reader, i == 0 ? wait_ms : 0, m);
    if (got == BROKER_NOTHING) return;
    if (got == BROKER_LOST) {
      broker_unfollow(s.reader);
      s.reader = BROKER_NONE;
      return;
    }
    if (m.seq <= s.game.last_seq) continue;
    judge(m);
  }
}

// Builds the next message from the intents, if it still makes sense.
void build_next() {
  while (!s.in_flight && !s.intents.empty()) {
    const Intent it = s.intents.front();
    s.intents.pop_front();
    OutgoingMessage out;
    bool built = false;
    switch (it.kind) {
      case MSG_MOVE:
        built = s.game.phase == PHASE_PLAYING && s.game.to_move == near_side() &&
                build_move(s.keys, s.seat, s.game, it.move, out);
        break;
      case MSG_TAKEBACK:
        built = s.game.phase == PHASE_PLAYING && !s.game.takeback_pending &&
                build_takeback(s.keys, s.seat, s.game, out);
        break;
      case MSG_ANSWER:
        built = s.game.phase == PHASE_PLAYING && s.game.takeback_pending && s.game.takeback_by == far_seat() &&
                build_answer(s.keys, s.seat, s.game, it.yes, out);
        break;
      case MSG_JOIN:
        built = build_join(s.keys, s.seat, s.game, "", out);
        break;
      default:
        built = (s.game.phase != PHASE_ENDED) && build_simple(s.keys, s.seat, s.game, it.kind, out);
        break;
    }
    if (!built) continue;
    s.out = out;
    s.in_flight = true;
    s.out_expected = s.game.last_seq;
    s.ticket_open = false;
    s.stored_seq = 0;
  }
}

void send_pending() {
  build_next();
  if (!s.in_flight || !connected()) return;
  char reason[200];
  if (!s.ticket_open) {
    if (s.stored_seq != 0) return;  // stored: waiting to read it back
    if (s.resend_wait_ms && real_ms() < s.resend_at_ms) return;
    s.ticket = broker_send(s.link, s.keys.log_subject.c_str(), s.out.msg_id.c_str(), s.out_expected, s.out.payload);
    s.ticket_open = true;
    return;
  }
  uint64_t seq = 0;
  switch (broker_sent(s.link, s.ticket, 0, seq, reason, sizeof reason)) {
    case BROKER_PENDING:
      return;
    case BROKER_STORED:
    case BROKER_DUPLICATE:
      s.ticket_open = false;
      s.stored_seq = seq;
      s.resend_wait_ms = 0;
      return;
    case BROKER_WRONG_LAST:
      // The log moved on: read it, then the same message goes again (the
      // reading may find it was ours after all, or that it no longer fits).
      s.ticket_open = false;
      read_log(0);
      if (s.in_flight) s.out_expected = s.game.last_seq;
      return;
    case BROKER_FAILED:
    default:
      s.ticket_open = false;  // sent again, the same bytes under the same id
      s.resend_wait_ms = std::min(RESEND_MOST_MS, s.resend_wait_ms ? 2 * s.resend_wait_ms : RESEND_FIRST_MS);
      // Spread over the wait's second half, so that players cut off
      // together come back apart.
      s.resend_at_ms = real_ms() + s.resend_wait_ms / 2 + resend_spread() % (s.resend_wait_ms / 2 + 1);
      return;
  }
}

void hear_beats() {
  if (!connected()) return;
  if (s.listener == BROKER_NONE) s.listener = broker_listen(s.link, s.keys.presence_subject.c_str());
  if (s.listener == BROKER_NONE) return;
  std::string payload;
  for (int i = 0; i < BEATS_PER_LOOK && broker_heard(s.listener, 0, payload); ++i) {
    OnlineSeat seat;
    if (open_beat(s.keys, payload, seat) && seat == far_seat()) s.last_heard = real_ms();
  }
  const uint64_t now = real_ms();
  if (now - s.last_beat_sent >= BEAT_EVERY_MS) {
    s.last_beat_sent = now;
    broker_beat(s.link, s.keys.presence_subject.c_str(), build_beat(s.keys, near_seat()));
  }
}

// On the near side's own turn a ping goes into the log now and then, so
// that its presence is there for the judge of a claim.
void keep_pinging() {
  if (s.game.phase != PHASE_PLAYING || s.game.to_move != near_side()) return;
  const uint64_t now = real_ms();
  if (s.last_ping == 0) s.last_ping = now;
  if (now - s.last_ping < PING_EVERY_MS || s.in_flight || !s.intents.empty()) return;
  s.last_ping = now;
  s.intents.push_back(Intent{MSG_PING, {}, false});
}

void pump(uint32_t wait_ms) {
  if (!s.open) return;
  keep_link();
  send_pending();
  read_log(wait_ms);
  send_pending();
  hear_beats();
  keep_pinging();
}

// --- the log against the board ----------------------------------------------

// A move as the record holds it: a pass as (0, 0) twice.
Move recorded(const OnlineMove& m) {
  if (m.move.from_col == m.move.to_col && m.move.from_row == m.move.to_row) return Move{0, 0, 0, 0};
  return m.move;
}

bool same_move(const Move& a, const Move& b) {
  return a.from_col == b.from_col && a.from_row == b.from_row && a.to_col == b.to_col && a.to_row == b.to_row;
}

std::vector<Move> record_moves() {
  std::vector<Move> moves;
  for (const MoveNode* n = record_first; n != record_current; n = n->next) {
    Move m{};
    int16_t flags = 0;
    record_unpack(n, m.from_col, m.from_row, m.to_col, m.to_row, flags);
    moves.push_back(m);
  }
  return moves;
}

// The moves the board should show: the log's, and a near move still on its
// way there (in flight, or next to go: a ping ahead of it changes nothing
// of the game).
std::vector<Move> wanted_moves() {
  std::vector<Move> moves;
  for (const OnlineMove& m : s.game.moves) moves.push_back(recorded(m));
  if (s.game.phase == PHASE_PLAYING && s.game.to_move == near_side()) {
    const Move* pending = nullptr;
    if (s.in_flight && s.out.message.kind == MSG_MOVE && s.out.message.ply == s.game.moves.size()) {
      pending = &s.out.message.move;
    } else if (!s.in_flight || s.out.message.kind == MSG_PING) {
      for (const Intent& it : s.intents) {
        if (it.kind == MSG_PING) continue;
        if (it.kind == MSG_MOVE) pending = &it.move;
        break;
      }
    }
    if (pending) {
      OnlineMove m;
      m.move = *pending;
      moves.push_back(recorded(m));
    }
  }
  return moves;
}

bool board_behind_log() {
  const std::vector<Move> want = wanted_moves(), have = record_moves();
  if (want.size() != have.size()) return true;
  for (size_t i = 0; i < want.size(); ++i)
    if (!same_move(want[i], have[i])) return true;
  return false;
}

bool game_ended() { return s.game.phase == PHASE_ENDED; }

void set_end() {
  if (!game_ended()) return;
  if (s.game.winner == CHO || s.game.winner == HAN) {
    game_stop = 1;
    winner = s.game.winner;
  } else {
    // Ended with no winner (aborted, or left before play began): said
    // once, then the main menu.
    game_stop = 10;
    if (!s.said_aborted && s.on_game_screen) {
      s.said_aborted = true;
      s.in_box = true;
      show_message(3, "Game Aborted !");
      s.in_box = false;
    }
  }
}

void take_back_and_cut() {
  take_back_move();
  record_last = record_current;
  record_truncate(record_current);
}

// Plays a move of the log the way the computer's are played.
void play_logged(const Move& m) {
  const int16_t side = side_to_move();
  search_side = side;
  clear_values();
  captured_piece = 0;
  begin_turn(side);
  const int16_t prev_col = to_col, prev_row = to_row;
  from_col = m.from_col;
  from_row = m.from_row;
  to_col = m.to_col;
  to_row = m.to_row;
  play_computer_move(side, prev_col, prev_row);
}

// The board made to match the log: moves the log no longer holds taken
// back, its new ones played; then the end, if there is one. The log is read
// while the pieces slide, so what came meanwhile is followed too (a round
// each time the log moved on; the caller follows again past the last).
void follow_log() {
  game_stop = 0;
  for (int round = 0; round < FOLLOW_ROUNDS; ++round) {
    const std::vector<Move> want = wanted_moves();
    std::vector<Move> have = record_moves();
    size_t common = 0;
    while (common < want.size() && common < have.size() && same_move(want[common], have[common])) ++common;
    while (have.size() > common) {
      take_back_and_cut();
      have.pop_back();
    }
    for (size_t i = common; i < want.size(); ++i) play_logged(want[i]);
    if (!board_behind_log()) break;
  }
  if (game_ended() && !board_behind_log()) set_end();
}

// The whole game from the log into the boards and the record, without
// sliding or sound, as a game file is taken.
void rebuild_from_log() {
  copy_board(setup_board, s.game.start);
  copy_board(live_board, s.game.start);
  cho_first = s.game.first_side == CHO ? 1 : 0;
  record_clear();
  game_stop = 0;
  from_col = from_row = to_col = to_row = 0;
  for (const OnlineMove& om : s.game.moves) {
    const Move m = recorded(om);
    PieceCode captured = 0;
    if (!(m.from_col == m.to_col && m.from_row == m.to_row)) {
      captured = cell(m.to_col, m.to_row);
      set_cell(m.to_col, m.to_row, cell(m.from_col, m.from_row));
      set_cell(m.from_col, m.from_row, 0);
      to_col = m.to_col;
      to_row = m.to_row;
    }
    record_append(pack_square(m.from_col, m.from_row), pack_square(m.to_col, m.to_row),
                  static_cast<int16_t>((om.check != 0 ? 16 : 0) + captured));
  }
  record_last = record_current;
  copy_board(final_board, live_board);
  board_holds_game = 1;
  cho_clock = han_clock = 0;
  refresh_game_screen();
  if (!s.game.moves.empty()) highlight_square(to_col, to_row);
  if (game_ended()) set_end();
}

// --- the screen ---------------------------------------------------------------

void show_status(const std::string& text) {
  if (text == s.status) return;
  s.status = text;
  clear_text_row(STATUS_ROW, 1);
  clear_text_row(static_cast<int16_t>(STATUS_ROW + 1), 1);
  if (text.empty()) return;
  // Two rows of the panel: the text broken after a comma.
  const size_t comma = text.find(", ");
  if (comma == std::string::npos) {
    show_text('w', STATUS_ROW, 1, "%s", text.c_str());
  } else {
    show_text('w', STATUS_ROW, 1, "%s", text.substr(0, comma + 1).c_str());
    show_text('w', static_cast<int16_t>(STATUS_ROW + 1), 1, "%s", text.substr(comma + 2).c_str());
  }
}

std::string status_text() {
  if (!connected()) return "server lost, reconnecting";
  if (s.game.phase != PHASE_PLAYING) return "";
  const uint64_t quiet = real_ms() - s.last_heard;
  if (quiet < AWAY_AFTER_MS) return "";
  char text[40];
  std::snprintf(text, sizeof text, "%s away %llu s", side_name(static_cast<int16_t>(HAN - near_side())),
                static_cast<unsigned long long>(quiet / 1000));
  return text;
}

void update_status() {
  if (s.on_game_screen) show_status(status_text());
}

// The box with the game's code, over the board while nobody has joined.
void* code_box_saved = nullptr;
MessageBounds code_box{};

std::string code_box_text() { return "Game code: " + s.keys.code; }

void show_code_box() {
  if (s.code_shown) return;
  const std::string text = code_box_text();
  code_box = message_bounds(2, text.c_str());
  code_box_saved = std::malloc(imagesize(code_box.left, code_box.top, code_box.right, code_box.bottom));
  if (!code_box_saved) out_of_memory();
  getimage(code_box.left, code_box.top, code_box.right, code_box.bottom, code_box_saved);
  setfillstyle(SOLID_FILL, 0);
  bar(code_box.left, code_box.top, code_box.right, code_box.bottom);
  rectangle(static_cast<int16_t>(code_box.left + 2), static_cast<int16_t>(code_box.top + 2),
            static_cast<int16_t>(code_box.right - 2), static_cast<int16_t>(code_box.bottom - 2));
  outtextxy(static_cast<int16_t>(code_box.left + code_box.hw / 2), static_cast<int16_t>(code_box.top + code_box.hh),
            text.c_str());
  settextstyle(SMALL_FONT, HORIZ_DIR, 0);
  s.code_shown = true;
}

void hide_code_box() {
  if (!s.code_shown) return;
  putimage(code_box.left, code_box.top, code_box_saved, COPY_PUT);
  std::free(code_box_saved);
  code_box_saved = nullptr;
  s.code_shown = false;
}

// The look at the network while the program waits (an idle hook of the DOS
// layer): the log read, beats, the status line, and a wake-up for a
// person's turn that the log has taken away. Called again soon while the
// game is open.
bool while_waiting() {
  if (!s.open) return false;
  pump(0);
  update_status();
  if (!s.in_person_turn || s.in_box || s.wake_pushed) return true;
  const bool asked = s.game.takeback_pending && s.game.takeback_by == far_seat() &&
                     s.asked_takeback_ply != s.game.takeback_ply;
  if (asked || board_behind_log() || game_ended()) {
    dos_push_key(ONLINE_WAKE_KEY);
    s.wake_pushed = true;
  }
  return true;
}

// Waits in the far side's manner (keys for the toggles and sTop only) until
// done() or the game stops; false when it was stopped.
template <typename Done>
bool wait_for(Done done) {
  while (!done()) {
    pump(POLL_MS);
    update_status();
    if (kbhit()) {
      const int16_t key = read_key(0);
      while (bioskey(1) != 0) bioskey(0);
      if (key != 0 && static_cast<uint16_t>(key) != ONLINE_WAKE_KEY && computer_command(key)) {
        game_stop = 10;
        return false;
      }
    }
  }
  return true;
}

void answer_takeback_request() {
  if (!s.game.takeback_pending || s.game.takeback_by != far_seat() || s.asked_takeback_ply == s.game.takeback_ply)
    return;
  s.asked_takeback_ply = s.game.takeback_ply;
  s.in_box = true;
  const int16_t key = show_message(3, "Take Back ? (Y/N)");
  s.in_box = false;
  s.intents.push_back(Intent{MSG_ANSWER, {}, key != 'n'});
  pump(0);
}

void offer_claim() {
  if (s.game.phase != PHASE_PLAYING || s.game.to_move == near_side()) return;
  const uint32_t ply = static_cast<uint32_t>(s.game.moves.size());
  if (s.asked_claim_ply == ply) return;
  const int64_t left = claim_wait_ms(s.game, near_seat(), server_now());
  if (left != 0 || real_ms() - s.last_heard < CLAIM_AFTER_MS) return;
  // The judge's clock is the server's: wait a little beyond it.
  if (claim_wait_ms(s.game, near_seat(), server_now() - CLAIM_MARGIN_MS) != 0) return;
  s.asked_claim_ply = ply;
  s.in_box = true;
  const int16_t key = show_message(3, "Claim Win ? (Y/N)");
  s.in_box = false;
  if (key == 'n') return;
  s.intents.push_back(Intent{MSG_CLAIM, {}, false});
  wait_for([] { return game_ended() || (!s.in_flight && s.intents.empty()); });
}

void send_and_wait(MessageKind kind) {
  s.intents.push_back(Intent{kind, {}, false});
  wait_for([] { return game_ended() || (!s.in_flight && s.intents.empty()); });
}

// The host waits for the join with the code over the board.
void wait_for_join() {
  if (!s.game.offered && !s.in_flight) {
    // The offer was read back and not taken: the position cannot be played.
    show_message(2, "Can't offer this game !");
    game_stop = 10;
    return;
  }
  show_code_box();
  wait_for([] { return s.game.phase != PHASE_WAITING || (!s.game.offered && !s.in_flight); });
  hide_code_box();
  if (s.game.phase == PHASE_PLAYING) {
    s.last_heard = real_ms();
    playing_menu();
    s.status.clear();
    update_status();
  }
}

// The far side's turn: its move, or what else the log says, while the keys
// of the computer's turn work.
void far_turn(int16_t side) {
  search_side = side;
  if (computer_stop_requested()) return;
  begin_turn(side);
  int32_t shown_second = dos_time();
  for (;;) {
    pump(POLL_MS);
    update_status();
    if (board_behind_log() || game_ended()) {
      follow_log();
      return;
    }
    answer_takeback_request();
    offer_claim();
    if (board_behind_log() || game_ended()) continue;
    if (dos_time() != shown_second) {
      shown_second = dos_time();
      show_running_clock(side);
    }
    if (!kbhit()) continue;
    const int16_t key = read_key(0);
    while (bioskey(1) != 0) bioskey(0);
    if (key == 0 || static_cast<uint16_t>(key) == ONLINE_WAKE_KEY) continue;
    if (key == 'b') {
      online_back_move();
      continue;
    }
    if (key == 'r') {
      online_resign();
      continue;
    }
    if (computer_command(key)) {
      game_stop = 10;
      return;
    }
  }
}

// The person's turn of the near side; its move goes into the log.
void near_turn(int16_t side) {
  const int16_t before = record_current->number;
  s.wake_pushed = false;
  s.in_person_turn = true;
  play_person_turn(side);
  s.in_person_turn = false;
  // A wake-up pushed while the turn was ending is for no one now: left in
  // the buffer, it would be read as a key by the next box (a win's, say).
  if (s.wake_pushed)
    while (bioskey(1) != 0 && static_cast<uint16_t>(bioskey(1)) == ONLINE_WAKE_KEY) bioskey(0);
  s.wake_pushed = false;
  if (game_stop == 10) return;
  if (record_current->number != before + 1) {
    // The log took the turn away: the board follows it now.
    if (board_behind_log() || game_ended()) follow_log();
    return;
  }
  Move m{};
  int16_t flags = 0;
  record_unpack(record_current->prev, m.from_col, m.from_row, m.to_col, m.to_row, flags);
  if (m.from_col == m.to_col && m.from_row == m.to_row) {
    // A pass names the king's square.
    const Board& b = live_board;
    for (int16_t c = 0; c < 9; ++c)
      for (int16_t r = 0; r < 10; ++r)
        if (b.cells[c * 10 + r] == side + KING) m = Move{c, r, c, r};
  }
  s.intents.push_back(Intent{MSG_MOVE, m, false});
  pump(0);
  // A move that ends the game ends it when the log has it.
  if (game_stop == 1) {
    const int16_t stop = game_stop, won = winner;
    wait_for([] { return game_ended() || (!s.in_flight && s.intents.empty()); });
    game_stop = stop;
    winner = won;
    if (board_behind_log() || game_ended()) follow_log();
  }
}

std::string server_names() { return online_options.servers; }

// Reads the whole log as it stands now (before the window).
bool read_whole_log(std::string& message) {
  uint64_t last = 0;
  char reason[200];
  if (!broker_last_seq(s.link, s.keys.log_subject.c_str(), START_ANSWER_MS, last, reason, sizeof reason)) {
    message = "Maru-do can't reach the server " + server_names() + ": " + reason;
    return false;
  }
  const uint64_t until = real_ms() + START_ANSWER_MS;
  while (s.game.last_seq < last && real_ms() < until) read_log(POLL_MS);
  if (s.game.last_seq < last) {
    message = "Maru-do can't reach the server " + server_names() + ": the game's log did not come";
    return false;
  }
  return true;
}

// What the first stored message offers, when the judge did not take it.
std::string offered_version(const BrokerMessage& first) {
  std::string line;
  if (!open_payload(s.keys, SEAL_FOR_LOG, first.payload, line)) return "";
  OnlineMessage m;
  if (decode_message(line, m)) {
    if (m.kind != MSG_OFFER) return "";
    std::ostringstream text;
    text << "protocol " << m.protocol << ", rules " << m.rules;
    return text.str();
  }
  const size_t blank = line.find(' ');
  return "protocol " + line.substr(0, blank == std::string::npos ? std::min<size_t>(line.size(), 16) : blank);
}

bool read_seat_file(SeatSecret& seat) {
  std::ifstream in(seat_file_name(s.keys), std::ios::binary);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  return decode_seat_file(s.keys, text.str(), seat);
}

bool write_seat_file(std::string& message) {
  const std::string bytes = encode_seat_file(s.keys, s.seat);
  const std::string name = seat_file_name(s.keys);
  if (bytes.empty() || !replace_disk_file(name.c_str(), nullptr, bytes.data(), bytes.size()) ||
      chmod(name.c_str(), S_IRUSR | S_IWUSR) != 0) {
    message = "Maru-do can't write its seat file " + name + " in this folder";
    return false;
  }
  return true;
}

bool start_hosting(std::string& message) {
  const std::string code = make_game_code();
  if (code.empty() || !new_seat_secret(SEAT_HOST, s.seat)) {
    message = "Maru-do can't make a game code: no random source";
    return false;
  }
  s.keys = derive_game_keys(code);
  return write_seat_file(message);
}

bool start_joining(std::string& message) {
  const std::string code = read_game_code(online_options.join);
  s.keys = derive_game_keys(code);
  if (!read_whole_log(message)) return false;
  const std::string url = server_names();
  if (s.game.last_seq == 0) {
    message = "There is no game " + code + " on " + url;
    return false;
  }
  SeatSecret mine;
  if (read_seat_file(mine)) {
    s.seat = mine;
    if (!s.game.seats[mine.seat].present) {
      if (mine.seat == SEAT_JOINER && !s.game.seats[SEAT_JOINER].present && s.game.phase == PHASE_WAITING) {
        s.intents.push_back(Intent{MSG_JOIN, {}, false});
      } else if (mine.seat == SEAT_HOST && !s.game.offered) {
        message = "There is no game " + code + " on " + url;
        return false;
      }
    }
    return true;
  }
  if (!s.game.offered) {
    char reason[200];
    const int16_t r = broker_follow(s.link, s.keys.log_subject.c_str(), 1, reason, sizeof reason);
    BrokerMessage first;
    std::string version;
    if (r != BROKER_NONE && broker_next(r, static_cast<uint32_t>(START_ANSWER_MS), first) == BROKER_MESSAGE)
      version = offered_version(first);
    if (r != BROKER_NONE) broker_unfollow(r);
    if (!version.empty())
      message = "Game " + code + " was offered for " + version + "; this Maru-do plays protocol " +
                std::to_string(ONLINE_PROTOCOL) + ", rules " + ONLINE_RULES;
    else
      message = "There is no game " + code + " on " + url;
    return false;
  }
  if (s.game.seats[SEAT_JOINER].present) {
    message = "Game " + code + " already has two players";
    return false;
  }
  if (s.game.phase == PHASE_ENDED) {
    message = "Game " + code + " has ended";
    return false;
  }
  if (!new_seat_secret(SEAT_JOINER, s.seat)) {
    message = "Maru-do can't join: no random source";
    return false;
  }
  if (!write_seat_file(message)) return false;
  s.intents.push_back(Intent{MSG_JOIN, {}, false});
  // The join is written before the window, so a full game says so here.
  const uint64_t until = real_ms() + START_ANSWER_MS;
  while ((s.in_flight || !s.intents.empty()) && real_ms() < until) pump(POLL_MS);
  if (!s.game.seats[SEAT_JOINER].present || s.game.seats[SEAT_JOINER].last_reveal != chain_reveal(s.seat, 0)) {
    std::remove(seat_file_name(s.keys).c_str());
    message = s.game.seats[SEAT_JOINER].present ? "Game " + code + " already has two players"
                                                : "Maru-do can't reach the server " + url + ": the join was not stored";
    return false;
  }
  return true;
}
}  // namespace

bool online_wanted() { return online_options.host || !online_options.join.empty(); }
bool online_game() { return s.open; }
int16_t online_near_side() { return near_side(); }

bool start_online(std::string& message) {
  char error[200] = "";
  s = Session{};
  s.link = broker_open(online_options.servers.c_str(), OPEN_WAIT_MS, error, sizeof error);
  if (s.link == BROKER_NONE) {
    message = "Maru-do can't reach the server " + server_names() + ": " + error;
    return false;
  }
  s.open = true;
  const bool ok = online_options.host ? start_hosting(message) : start_joining(message);
  if (!ok) {
    broker_close(s.link);
    s = Session{};
    return false;
  }
  s.last_heard = real_ms();
  dos_add_idle_hook(while_waiting);
  online_far_side = static_cast<int16_t>(HAN - near_side());
  return true;
}

void enter_online_game() {
  if (!s.open) return;
  if (near_seat() == SEAT_HOST && !s.game.offered && !s.in_flight && s.intents.empty() && !s.offer_announced) {
    OutgoingMessage offer;
    const int16_t first = cho_first == 1 ? CHO : HAN;
    if (build_offer(s.keys, s.seat, online_options.host_side, "", write_fen(setup_board, first), offer)) {
      s.out = offer;
      s.in_flight = true;
      s.out_expected = 0;
    }
  }
  // The offer is the first message: the code is worth telling once it is
  // stored.
  if (near_seat() == SEAT_HOST && !s.offer_announced) {
    const uint64_t until = real_ms() + START_ANSWER_MS;
    while (!s.game.offered && real_ms() < until) pump(POLL_MS);
    if (s.game.offered) {
      std::printf("Game code: %s\n", s.keys.code.c_str());
      std::fflush(stdout);
      s.offer_announced = true;
    }
  }
  online_far_side = static_cast<int16_t>(HAN - near_side());
  if (s.game.offered) rebuild_from_log();
  s.status.clear();
  s.on_game_screen = true;
}

void leave_online_game() {
  s.on_game_screen = false;
  s.status.clear();
}

void online_turn(int16_t side) {
  s.on_game_screen = true;
  if (s.game.phase == PHASE_WAITING) {
    wait_for_join();
    if (game_stop == 0 && game_ended()) follow_log();
    return;
  }
  pump(0);
  if (board_behind_log() || game_ended()) {
    follow_log();
    if (game_stop != 0 || side_to_move() != side) return;
  }
  if (side == near_side())
    near_turn(side);
  else
    far_turn(side);
}

bool online_turn_taken() {
  s.wake_pushed = false;
  pump(0);
  answer_takeback_request();
  return board_behind_log() || game_ended();
}

void online_back_move() {
  if (s.game.phase != PHASE_PLAYING || s.game.takeback_pending) return;
  const size_t moves = s.game.moves.size();
  const std::string asking = std::string("Back Move ?, waiting for ") + side_name(static_cast<int16_t>(HAN - near_side()));
  show_status(asking);
  s.intents.push_back(Intent{MSG_TAKEBACK, {}, false});
  s.out_verdict = JUDGE_MALFORMED;
  // The answer is the far side's: wait until the request is in the log and
  // no longer pending (answered, or ended by a move or the end).
  wait_for([] { return game_ended() || (!s.in_flight && s.intents.empty() && !s.game.takeback_pending); });
  s.status.clear();
  update_status();
  if (s.out_verdict == JUDGE_ACCEPTED && s.game.moves.size() == moves && !game_ended() && game_stop == 0) {
    // The request counted and nothing was taken back: refused.
    s.in_box = true;
    show_message(2, "Back Move refused !");
    s.in_box = false;
  }
}

void online_resign() {
  if (s.game.phase != PHASE_PLAYING) return;
  if (show_message(3, "Resign ? (Y/N)") == 'n') return;
  send_and_wait(MSG_RESIGN);
}

void online_pump(uint32_t wait_ms) { pump(wait_ms); }
const OnlineGame& online_log_game() { return s.game; }
const std::string& online_game_code() { return s.keys.code; }
int16_t online_link() { return s.link; }

void finish_online() {
  if (!s.open) return;
  const uint64_t until = real_ms() + 2000;
  while ((s.in_flight || !s.intents.empty()) && connected() && real_ms() < until) pump(POLL_MS);
  dos_remove_idle_hook(while_waiting);
  if (s.reader != BROKER_NONE) broker_unfollow(s.reader);
  if (s.listener != BROKER_NONE) broker_unlisten(s.listener);
  broker_close(s.link);
  std::free(code_box_saved);
  code_box_saved = nullptr;
  s = Session{};
  online_far_side = -1;
}
