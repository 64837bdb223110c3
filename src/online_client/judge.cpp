/*
 * Applies a game's sealed log messages to an OnlineGame one at a time. judge_message orders them
 * by sequence number, judge_opened opens the seal and checks the seat's hash chain, and the
 * handler for the current phase applies the rules. Times come in as arguments and no clock is read
 * here, so the same log gives the same result wherever it is judged. The build functions go the
 * other way: they read the judged game and seal a message but leave the game as it is, so a
 * player's own move counts only once it is judged.
 */
#include "online_client/judge.h"

#include "engine/fen.h"
#include "engine/play.h"
#include "online_client/seal.h"

namespace {
// The judge borrows live_board and the shared move state for the rules'
// checks; this puts them back however it returns.
struct SharedStateKept {
  // Copied when the object is created, so it must be declared before live_board is overwritten.
  Board board = live_board;
  MoveState state = move_state;
  ~SharedStateKept() {
    live_board = board;
    move_state = state;
  }
};

// The subtraction swaps the sides only as long as CHO is 0.
int16_t other_side(int16_t side) { return static_cast<int16_t>(HAN - side); }
OnlineSeat other_seat(OnlineSeat seat) { return seat == SEAT_HOST ? SEAT_JOINER : SEAT_HOST; }
bool is_pass(const Move& m) { return m.from_col == m.to_col && m.from_row == m.to_row; }

// A winner of -1 means nobody won. `by` is the seat whose message ended the game, which may be the
// winner (a claim) or the loser (a resignation).
void end_game(OnlineGame& game, OnlineEnd end, int16_t winner, OnlineSeat by) {
  game.phase = PHASE_ENDED;
  game.end = end;
  game.winner = winner;
  game.ended_by = by;
  game.takeback_pending = false;
}

// The board after game.moves from game.start.
void replay_board(OnlineGame& game) {
  // Moves keep no way to undo them, so a takeback rebuilds the board from the start. The rules are
  // not checked again: only moves that passed move_allowed are in the list.
  game.board = game.start;
  for (const OnlineMove& m : game.moves) {
    // For a pass both squares are the same, and the clearing step below would wipe the piece off
    // the board.
    if (is_pass(m.move)) continue;
    PieceCode* cells = game.board.cells;
    cells[cell_index(m.move.to_col, m.move.to_row)] = cells[cell_index(m.move.from_col, m.move.from_row)];
    cells[cell_index(m.move.from_col, m.move.from_row)] = 0;
  }
}

// Takes the one offer and, after it, the join. A refused message changes nothing but the fault
// text, so a later correct one can still be accepted.
JudgeVerdict judge_opening(OnlineGame& game, const OnlineMessage& m, uint64_t time_ms) {
  if (m.kind == MSG_OFFER && m.seat == SEAT_HOST && !game.offered) {
    std::string fault;
    // The position is read into locals, so a bad FEN cannot leave the game half set.
    Board start{};
    int16_t first = CHO;
    if (m.protocol != ONLINE_PROTOCOL)
      fault = "protocol " + std::to_string(m.protocol);
    else if (m.rules != ONLINE_RULES)
      fault = "rules " + m.rules;
    else if (const std::string wrong = read_playable_fen(m.fen, start, first); !wrong.empty())
      fault = "start position: " + wrong;
    if (!fault.empty()) {
      // Only the first fault is kept; later bad offers do not replace it.
      if (game.offer_fault.empty()) game.offer_fault = fault;
      return JUDGE_NOT_ALLOWED;
    }
    game.offered = true;
    game.host_side = m.host_side;
    game.start_fen = m.fen;
    game.start = start;
    game.board = start;
    game.first_side = first;
    game.to_move = first;
    return JUDGE_ACCEPTED;
  }
  if (m.kind == MSG_JOIN && m.seat == SEAT_JOINER && game.offered) {
    if (m.protocol != ONLINE_PROTOCOL) {
      if (game.join_fault.empty()) game.join_fault = "protocol " + std::to_string(m.protocol);
      return JUDGE_NOT_ALLOWED;
    }
    game.phase = PHASE_PLAYING;
    // The first mover's waiting time runs from the join, not from the offer.
    game.turn_start_ms = time_ms;
    return JUDGE_ACCEPTED;
  }
  return JUDGE_NOT_ALLOWED;
}

JudgeVerdict judge_waiting(OnlineGame& game, const OnlineMessage& m) {
  // Only the host is present while waiting: it may close the game.
  if (m.kind == MSG_ABORT) {
    end_game(game, END_ABORT, -1, m.seat);
    return JUDGE_ACCEPTED;
  }
  if (m.kind == MSG_BYE) {
    end_game(game, END_BYE, -1, m.seat);
    return JUDGE_ACCEPTED;
  }
  return m.kind == MSG_PING ? JUDGE_ACCEPTED : JUDGE_NOT_ALLOWED;
}

JudgeVerdict judge_move(OnlineGame& game, const OnlineMessage& m, uint64_t seq, uint64_t time_ms) {
  // ply is the number of moves the sender had seen. This test comes before the turn test so that a
  // message overtaken by another is dropped, not punished: a move built on 11 moves that arrives
  // when there are 12 is stale.
  if (m.ply != game.moves.size()) return JUDGE_STALE;
  const int16_t side = side_of_seat(game, m.seat);
  if (side != game.to_move) {
    // A move with the right ply from the wrong side loses the game. The verdict is still accepted,
    // because the message took effect; the same goes for an illegal move.
    end_game(game, END_OUT_OF_TURN, other_side(side), m.seat);
    return JUDGE_ACCEPTED;
  }
  SharedStateKept kept;
  live_board = game.board;
  if (!move_allowed(side, m.move)) {
    end_game(game, END_ILLEGAL_MOVE, other_side(side), m.seat);
    return JUDGE_ACCEPTED;
  }
  const PlyOutcome outcome = play_ply(side, m.move);
  const OnlineMove played{m.move, outcome.captured, outcome.check, seq};
  // Must be copied out before returning, since `kept` then puts the old live_board back.
  game.board = live_board;
  game.moves.push_back(played);
  game.seats[m.seat].has_moved = true;
  game.takeback_pending = false;  // a move withdraws a pending request
  // play_ply reports that the mover has lost by this very move, so the win goes to the other side.
  if (outcome.mover_lost) {
    end_game(game, END_CHECKMATE, other_side(side), m.seat);
    return JUDGE_ACCEPTED;
  }
  game.to_move = other_side(side);
  game.turn_start_ms = time_ms;
  return JUDGE_ACCEPTED;
}

JudgeVerdict judge_playing(OnlineGame& game, const OnlineMessage& m, uint64_t seq, uint64_t time_ms) {
  const int16_t side = side_of_seat(game, m.seat);
  switch (m.kind) {
    case MSG_MOVE:
      return judge_move(game, m, seq, time_ms);
    case MSG_TAKEBACK: {
      if (m.ply != game.moves.size()) return JUDGE_STALE;
      // The asker's last move is the last one, or the one before it.
      const size_t taken = game.to_move == side ? 2 : 1;
      // With two moves to take back and only one played, the asker has not moved yet and there is
      // nothing to return.
      if (game.takeback_pending || game.moves.size() < taken) return JUDGE_NOT_ALLOWED;
      game.takeback_pending = true;
      game.takeback_by = m.seat;
      game.takeback_ply = m.ply;
      return JUDGE_ACCEPTED;
    }
    case MSG_ANSWER: {
      // The asker cannot answer its own request.
      if (!game.takeback_pending || m.seat == game.takeback_by) return JUDGE_NOT_ALLOWED;
      if (m.ply != game.takeback_ply) return JUDGE_STALE;
      // A refusal ends the request too, so the asker may ask again.
      game.takeback_pending = false;
      if (m.yes) {
        const int16_t asker = side_of_seat(game, game.takeback_by);
        // Gives the same count as when the request was made, because any move since would have
        // cleared it. With 7 moves and the asker to move, 5 remain: the reply and the asker's own
        // move are gone.
        const size_t taken = game.to_move == asker ? 2 : 1;
        game.moves.resize(game.moves.size() - taken);
        // Must follow the resize, as it replays whatever game.moves then holds.
        replay_board(game);
        game.to_move = asker;
        game.turn_start_ms = time_ms;
      }
      return JUDGE_ACCEPTED;
    }
    case MSG_RESIGN:
      end_game(game, END_RESIGN, other_side(side), m.seat);
      return JUDGE_ACCEPTED;
    case MSG_ABORT:
      // Each seat may abort until its first accepted move; taking that move back does not reopen
      // the choice, as has_moved stays set.
      if (game.seats[m.seat].has_moved) return JUDGE_NOT_ALLOWED;
      end_game(game, END_ABORT, -1, m.seat);
      return JUDGE_ACCEPTED;
    case MSG_CLAIM:
      // Only 0 means the claim is due; -1 (no claim possible) is refused like a wait still
      // running.
      if (claim_wait_ms(game, m.seat, time_ms) != 0) return JUDGE_NOT_ALLOWED;
      end_game(game, END_CLAIM, side, m.seat);
      return JUDGE_ACCEPTED;
    // Nothing to do here: judge_opened has already noted the time, which is what puts off the
    // other seat's claim.
    case MSG_PING:
      return JUDGE_ACCEPTED;
    case MSG_BYE:
      // Leaving during play loses, while leaving before a join ends the game without a winner.
      end_game(game, END_BYE, other_side(side), m.seat);
      return JUDGE_ACCEPTED;
    default:
      return JUDGE_NOT_ALLOWED;
  }
}

JudgeVerdict judge_opened(OnlineGame& game, const GameKeys& keys, uint64_t seq, uint64_t time_ms,
                          const std::string& payload) {
  std::string line;
  OnlineMessage m;
  if (!open_payload(keys, SEAL_FOR_LOG, payload, line) || !decode_message(line, m)) return JUDGE_MALFORMED;
  OnlineSeatState& seat = game.seats[m.seat];
  if (m.number == 0) {
    // Number 0 commits the seat's anchor: the first offer (then join) that
    // the rules take makes the seat present.
    if (seat.present) return JUDGE_DUPLICATE;
    const JudgeVerdict v = judge_opening(game, m, time_ms);
    if (v != JUDGE_ACCEPTED) return v;
    seat.present = true;
    seat.name = m.name;
    // Nothing earlier exists to check this value against; it becomes the anchor that later reveals
    // are verified from.
    seat.last_reveal = m.reveal;
    seat.last_number = 0;
    seat.last_time_ms = time_ms;
    return v;
  }
  if (!seat.present) return JUDGE_UNAUTHENTICATED;
  if (m.number <= seat.last_number) return JUDGE_DUPLICATE;
  // Must pass before the seat's state is touched; otherwise a message its owner did not write
  // could use up numbers and refresh its time.
  if (!chain_verifies(m.reveal, m.number, seat.last_reveal, seat.last_number)) return JUDGE_UNAUTHENTICATED;
  // The seat wrote this: its number is used and it was here, whatever the
  // rules make of what it says.
  seat.last_reveal = m.reveal;
  seat.last_number = m.number;
  seat.last_time_ms = time_ms;
  // These two count only as number 0. Their number is used up all the same.
  if (m.kind == MSG_OFFER || m.kind == MSG_JOIN) return JUDGE_NOT_ALLOWED;
  // An ended game never gets here, as judge_message stops it, so what is not waiting is being
  // played.
  if (game.phase == PHASE_WAITING) return judge_waiting(game, m);
  return judge_playing(game, m, seq, time_ms);
}
}  // namespace

const char* online_end_name(OnlineEnd end) {
  switch (end) {
    case END_NONE: return "none";
    case END_CHECKMATE: return "checkmate";
    case END_RESIGN: return "resign";
    case END_ABORT: return "abort";
    case END_CLAIM: return "claim";
    case END_ILLEGAL_MOVE: return "illegal move";
    case END_OUT_OF_TURN: return "move out of turn";
    case END_BYE: return "bye";
  }
  return "?";
}

int16_t side_of_seat(const OnlineGame& game, OnlineSeat seat) {
  return seat == SEAT_HOST ? game.host_side : other_side(game.host_side);
}

OnlineSeat seat_of_side(const OnlineGame& game, int16_t side) {
  return side == game.host_side ? SEAT_HOST : SEAT_JOINER;
}

uint32_t ignored_count(const OnlineGame& game) {
  uint32_t total = 0;
  // Leaves out index 0, so the sum counts ignored messages only while JUDGE_ACCEPTED is the first
  // verdict.
  for (int v = 1; v < JUDGE_VERDICTS; ++v) total += game.verdicts[v];
  return total;
}

// Works out the reveal this secret would give for the seat's last accepted number and compares it
// with the one in the log. A client can so tell whether it holds the seat or someone else took it.
bool holds_seat(const OnlineGame& game, const SeatSecret& seat) {
  const OnlineSeatState& state = game.seats[seat.seat];
  if (!state.present) return false;
  const ChainValue mine = chain_reveal(seat, state.last_number);
  return equal_in_constant_time(mine.data(), state.last_reveal.data(), mine.size());
}

JudgeVerdict judge_message(OnlineGame& game, const GameKeys& keys, uint64_t seq, uint64_t time_ms,
                           const std::string& payload) {
  JudgeVerdict v;
  // Sequence numbers must rise, so a message delivered twice changes nothing but the stale count.
  // last_seq moves on even when the message is then refused.
  if (seq <= game.last_seq) {
    v = JUDGE_STALE;
  } else {
    game.last_seq = seq;
    game.last_time_ms = time_ms;
    v = game.phase == PHASE_ENDED ? JUDGE_AFTER_END : judge_opened(game, keys, seq, time_ms, payload);
  }
  ++game.verdicts[v];
  return v;
}

// Returns 0 when the claim is due, the milliseconds left before that, or -1 when the game is not
// being played or it is the claimer's own turn.
int64_t claim_wait_ms(const OnlineGame& game, OnlineSeat claimer, uint64_t now_ms) {
  if (game.phase != PHASE_PLAYING || game.to_move == side_of_seat(game, claimer)) return -1;
  const OnlineSeatState& away = game.seats[other_seat(claimer)];
  // The wait runs from the later of the two times. If the turn began at 10000 and the absent seat
  // last wrote at 25000, it counts from 25000.
  const uint64_t since = away.last_time_ms > game.turn_start_ms ? away.last_time_ms : game.turn_start_ms;
  const uint64_t due = since + CLAIM_AFTER_MS;
  // The unsigned subtraction is reached only when due lies ahead, so it cannot wrap.
  return now_ms >= due ? 0 : static_cast<int64_t>(due - now_ms);
}

// --- outgoing -------------------------------------------------------------------

bool build_message(const GameKeys& keys, const SeatSecret& seat, const OnlineGame& game, OnlineMessage message,
                   OutgoingMessage& out) {
  const OnlineSeatState& state = game.seats[seat.seat];
  // The number comes from the judged log, so two messages built before either is judged share one,
  // and the judge takes only the first. Wait for a message to be judged before building a
  // different one.
  const uint32_t number = state.present ? state.last_number + 1 : 0;
  // Each number uses up one link of the seat's chain; when they run out the seat can send no more.
  if (number >= SEAT_CHAIN_LENGTH) return false;
  message.seat = seat.seat;
  message.number = number;
  message.reveal = chain_reveal(seat, number);
  const std::string payload = seal_payload(keys, SEAL_FOR_LOG, encode_message(message));
  if (payload.empty()) return false;
  // out is written only after sealing has worked, so a failed call leaves it as it was.
  out.payload = payload;
  out.msg_id = message_id(keys, seat, number);
  out.number = number;
  out.message = message;
  return true;
}

bool build_offer(const GameKeys& keys, const SeatSecret& host, int16_t host_side, const std::string& name,
                 const std::string& start_fen, OutgoingMessage& out) {
  OnlineMessage m;
  m.kind = MSG_OFFER;
  m.rules = ONLINE_RULES;
  m.host_side = host_side;
  m.name = name;
  m.fen = start_fen;
  // No game has been judged yet, so an empty one stands in and the offer gets number 0.
  return build_message(keys, host, OnlineGame{}, m, out);
}

bool build_join(const GameKeys& keys, const SeatSecret& joiner, const OnlineGame& game, const std::string& name,
                OutgoingMessage& out) {
  OnlineMessage m;
  m.kind = MSG_JOIN;
  m.name = name;
  return build_message(keys, joiner, game, m, out);
}

bool build_move(const GameKeys& keys, const SeatSecret& seat, const OnlineGame& game, const Move& move,
                OutgoingMessage& out) {
  OnlineMessage m;
  m.kind = MSG_MOVE;
  // Ties the move to the position the player saw; judge_move drops it if the move count has
  // changed.
  m.ply = static_cast<uint32_t>(game.moves.size());
  m.move = move;
  return build_message(keys, seat, game, m, out);
}

bool build_takeback(const GameKeys& keys, const SeatSecret& seat, const OnlineGame& game, OutgoingMessage& out) {
  OnlineMessage m;
  m.kind = MSG_TAKEBACK;
  m.ply = static_cast<uint32_t>(game.moves.size());
  return build_message(keys, seat, game, m, out);
}

bool build_answer(const GameKeys& keys, const SeatSecret& seat, const OnlineGame& game, bool yes,
                  OutgoingMessage& out) {
  OnlineMessage m;
  m.kind = MSG_ANSWER;
  // Repeats the ply of the request, which is what the judge compares, so the answer cannot be
  // taken for a later request.
  m.ply = game.takeback_ply;
  m.yes = yes;
  return build_message(keys, seat, game, m, out);
}

// For kinds that need no further fields, such as resign, abort, claim, ping and bye.
bool build_simple(const GameKeys& keys, const SeatSecret& seat, const OnlineGame& game, MessageKind kind,
                  OutgoingMessage& out) {
  OnlineMessage m;
  m.kind = kind;
  return build_message(keys, seat, game, m, out);
}

// A beat carries only the seat, with no number or reveal. It does not go through judge_message, so
// it neither changes the game nor puts off a claim.
std::string build_beat(const GameKeys& keys, OnlineSeat seat) {
  return seal_payload(keys, SEAL_FOR_BEAT, encode_beat(seat));
}

bool open_beat(const GameKeys& keys, const std::string& payload, OnlineSeat& seat) {
  std::string line;
  return open_payload(keys, SEAL_FOR_BEAT, payload, line) && decode_beat(line, seat);
}
