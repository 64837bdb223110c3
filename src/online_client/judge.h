// The judge: the online game's state rebuilt from its log alone. Every
// client feeds the stored messages in log order (seq, the server's
// time_ms, the sealed payload) and gets the same game: the two seats, the
// start position, the moves checked by the game's own rules, whose turn it
// is, a pending take-back and the result. Nothing but the log decides.
//
// Rules (docs/online-protocol.md has them whole):
// - Ignored, and counted by reason: a payload that does not open or read,
//   a message whose reveal does not verify (unauthenticated), a number not
//   above the seat's last (duplicate), a seq not above the last judged
//   (stale), a message that the rules below do not allow, and anything
//   after the end. An ignored message changes nothing else.
// - The first offer (host's number 0) opens the game; the first join
//   (joiner's number 0) after it starts play. Another protocol or rules
//   version, or a start position that is not playable, ignores the offer.
// - A move must name the current ply; another ply is stale and ignored. A
//   move of the right ply by the seat not to move loses for its sender (out
//   of turn), as does one the position does not allow (illegal). A move
//   that leaves its own king attacked ends the game: the other side wins
//   (checkmate, as the game itself ends). A pass names the mover's king.
// - Take-back: either seat may ask, for the current ply, while no request
//   is pending and it has a move of its own on the board since the start.
//   Accepted, it removes the asker's last move and any move after it (one
//   move when the asker moved last, two when it is the asker's turn), so
//   the asker is to move again. Only the other seat answers, for the same
//   ply. Any move while a request is pending withdraws the request.
// - Resign: either seat, while playing: the other side wins.
// - Abort: the host while waiting for a join; either seat while playing
//   as long as its own side has not made a move in this game (a move once
//   made counts even when taken back). The game ends with no winner.
// - Claim: by a seat on its opponent's turn, when at least
//   CLAIM_AFTER_MS of server time passed from the later of the turn's start
//   and the opponent's last accepted message: the claimer wins.
// - Bye: the seat leaves for good; while waiting the game ends with no
//   winner, while playing the other side wins.
// - Ping: accepted and counted as the seat's presence; nothing else.
//
// The checks run on live_board and the shared move state; judge_message
// puts both back as they were.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"
#include "engine/perft.h"
#include "online_client/game_code.h"
#include "online_client/message.h"
#include "online_client/seat.h"

// A claim needs the opponent silent this long on its own turn.
constexpr uint64_t CLAIM_AFTER_MS = 60000;
// A seat sends a ping this often on its own turn, so its presence is in
// the log.
constexpr uint64_t PING_EVERY_MS = 20000;

enum OnlinePhase : int8_t { PHASE_WAITING = 0, PHASE_PLAYING = 1, PHASE_ENDED = 2 };

enum OnlineEnd : int8_t {
  END_NONE = 0,
  END_CHECKMATE,    // a move left its own king attacked; the other side won
  END_RESIGN,
  END_ABORT,        // no winner
  END_CLAIM,        // the claimer won: the opponent was away on its turn
  END_ILLEGAL_MOVE, // the sender's move was not allowed: the sender lost
  END_OUT_OF_TURN,  // the sender moved on the other's turn: the sender lost
  END_BYE,          // the sender left (a loss when playing; no winner before)
};
// "checkmate", "resign", ... for status lines and logs.
const char* online_end_name(OnlineEnd end);

// What judge_message did with one message.
enum JudgeVerdict : int8_t {
  JUDGE_ACCEPTED = 0,
  JUDGE_MALFORMED,        // did not open under the code or did not read as a line
  JUDGE_UNAUTHENTICATED,  // the reveal does not verify, or no such seat yet
  JUDGE_DUPLICATE,        // the seat's number was not above its last
  JUDGE_STALE,            // seq not above the last judged, or a move/answer for another ply
  JUDGE_NOT_ALLOWED,      // well-formed and authentic, but the rules refuse it (no effect)
  JUDGE_AFTER_END,        // the game had ended
};
constexpr int JUDGE_VERDICTS = 7;

struct OnlineSeatState {
  bool present = false;     // its number 0 (offer or join) was accepted
  std::string name;
  ChainValue last_reveal{}; // the reveal of its last accepted message
  uint32_t last_number = 0; // and that message's number
  uint64_t last_time_ms = 0;// server time of its last accepted message
  bool has_moved = false;   // made a move (or pass) in this game
};

struct OnlineMove {
  Move move;               // a pass: the mover's king square twice
  PieceCode captured = 0;  // what the move took
  int16_t check = 0;       // 1 when it attacks the other king
  uint64_t seq = 0;        // the log message that made it
};

struct OnlineGame {
  OnlinePhase phase = PHASE_WAITING;
  OnlineSeatState seats[2];
  bool offered = false;        // an offer was accepted
  // Why the first offer or join that was refused for its versions or its
  // position was refused ("protocol 2", "rules janggi", "start position:
  // HAN has no king"), so a joiner can say which; "" when none was.
  std::string offer_fault;
  std::string join_fault;
  int16_t host_side = HAN;     // the host's side; the joiner has the other
  std::string start_fen;       // as offered
  Board start{};
  int16_t first_side = CHO;    // who moves first from start
  std::vector<OnlineMove> moves;
  Board board{};               // start with the moves played
  int16_t to_move = CHO;       // whose turn while playing
  uint64_t turn_start_ms = 0;  // server time the current turn began
  // A take-back request waiting for its answer.
  bool takeback_pending = false;
  OnlineSeat takeback_by = SEAT_HOST;
  uint32_t takeback_ply = 0;   // the ply it was asked at
  // The end.
  OnlineEnd end = END_NONE;
  int16_t winner = -1;         // CHO, HAN, or -1 for none
  OnlineSeat ended_by = SEAT_HOST;  // the seat whose message ended it
  // The log so far.
  uint64_t last_seq = 0;
  uint64_t last_time_ms = 0;
  uint32_t verdicts[JUDGE_VERDICTS] = {};  // messages judged, by verdict
};

// The side a seat plays (host_side, or the other for the joiner), and the
// seat that plays a side.
int16_t side_of_seat(const OnlineGame& game, OnlineSeat seat);
OnlineSeat seat_of_side(const OnlineGame& game, int16_t side);
// The messages ignored so far (every verdict but JUDGE_ACCEPTED), for the
// status line.
uint32_t ignored_count(const OnlineGame& game);
// True when seat's secret is the one that holds its seat in game (the
// seat is present and its last accepted reveal is this secret's), e.g. to
// tell "already has two players" from one's own earlier join.
bool holds_seat(const OnlineGame& game, const SeatSecret& seat);

// Judges the stored message (seq, time_ms, payload) of the log, in log
// order, and returns the verdict; game.verdicts[verdict] is counted.
JudgeVerdict judge_message(OnlineGame& game, const GameKeys& keys, uint64_t seq, uint64_t time_ms,
                           const std::string& payload);

// The time left before the claimer's claim would hold at server time
// now_ms (0: it holds now); -1 when a claim by the seat is not possible at
// all (not playing, or its own turn). For the status line ("HAN away 23 s")
// and the claim question.
int64_t claim_wait_ms(const OnlineGame& game, OnlineSeat claimer, uint64_t now_ms);

// --- outgoing messages ------------------------------------------------------
// A message ready to send: its sealed payload for the log subject and its
// id for the duplicate window. A seat keeps one message in flight: it sends
// the next only once this one was read back from the log (judged), and a
// refused or lost one is sent again as built (same bytes, same id).
struct OutgoingMessage {
  std::string payload;
  std::string msg_id;
  uint32_t number = 0;
  OnlineMessage message;  // what was sealed
};

// Seals message for seat: sets its seat, its number (the seat's next: 0 when
// the seat is not yet present in game, else last_number + 1) and its
// reveal. False when the number would pass the chain's end or sealing
// failed. The builders below fill the kind and fields and call it.
bool build_message(const GameKeys& keys, const SeatSecret& seat, const OnlineGame& game, OnlineMessage message,
                   OutgoingMessage& out);
// The host's offer: the side it plays, its name, the start position
// (start_fen in engine/fen.h's form).
bool build_offer(const GameKeys& keys, const SeatSecret& host, int16_t host_side, const std::string& name,
                 const std::string& start_fen, OutgoingMessage& out);
bool build_join(const GameKeys& keys, const SeatSecret& joiner, const OnlineGame& game, const std::string& name,
                OutgoingMessage& out);
// A move (or pass: the king's square twice) at the game's current ply.
bool build_move(const GameKeys& keys, const SeatSecret& seat, const OnlineGame& game, const Move& move,
                OutgoingMessage& out);
bool build_takeback(const GameKeys& keys, const SeatSecret& seat, const OnlineGame& game, OutgoingMessage& out);
// The answer to the pending request (its ply).
bool build_answer(const GameKeys& keys, const SeatSecret& seat, const OnlineGame& game, bool yes,
                  OutgoingMessage& out);
// resign, abort, claim, ping, bye.
bool build_simple(const GameKeys& keys, const SeatSecret& seat, const OnlineGame& game, MessageKind kind,
                  OutgoingMessage& out);

// A sealed presence beat of seat for the presence subject (not stored),
// and the seat of a beat heard (false when it does not open or read).
std::string build_beat(const GameKeys& keys, OnlineSeat seat);
bool open_beat(const GameKeys& keys, const std::string& payload, OnlineSeat& seat);
