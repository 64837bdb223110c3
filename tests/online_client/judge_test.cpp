// The judge fed logs as the server would hand them over: a table of logs,
// each step with the verdict it must get and the game it must leave; and a
// whole random game checked against the replay's own rules.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/fen.h"
#include "kibo/kibo_game.h"
#include "online_client/judge.h"
#include "online_client/seal.h"

namespace {
// The code that the judged game belongs to; other_keys stands for a game under another code.
const GameKeys& game_keys() {
  static const GameKeys keys = derive_game_keys("ABCDE-FGHJK");
  return keys;
}
const GameKeys& other_keys() {
  static const GameKeys keys = derive_game_keys("ZZZZZ-ZZZZZ");
  return keys;
}

// A log being written by two seats (and whoever else) and judged message by
// message, as a client reading it would.
struct LogRun {
  // Indexed by OnlineSeat. An impostor has the right seat but another secret, so its messages can
  // be sealed under the right code and still fail the seat's chain.
  SeatSecret seats[2], impostors[2];
  OnlineGame game;
  // seq is the last number given to a message, so the first one fed gets 1. now is the server's
  // clock in milliseconds and moves only as the test moves it.
  uint64_t seq = 0, now = 1700000000000;
  // last_payload is what dup and stale feed again; held waits for release.
  std::string last_payload, held;

  LogRun() {
    new_seat_secret(SEAT_HOST, seats[0]);
    new_seat_secret(SEAT_JOINER, seats[1]);
    new_seat_secret(SEAT_HOST, impostors[0]);
    new_seat_secret(SEAT_JOINER, impostors[1]);
  }

  // Remembers the payload before judging it, so refused ones can be repeated too. It does not
  // touch seq, which lets stale reuse the number just judged, and it moves the clock on by 1 ms.
  JudgeVerdict feed(const std::string& payload, uint64_t at_seq) {
    last_payload = payload;
    return judge_message(game, game_keys(), at_seq, now++, payload);
  }
  JudgeVerdict feed(const std::string& payload) { return feed(payload, ++seq); }

  // "[forge|othercode|plain] <h|j>[#number] <kind> [fields]": a message of
  // that seat with the next number (or the one given), sealed as it should
  // be, or with another secret (forge), another code (othercode), or not at
  // all (plain). The payload to feed.
  std::string build(const std::string& text) {
    std::istringstream in(text);
    std::string word, how = "real";
    in >> word;
    if (word == "forge" || word == "othercode" || word == "plain") {
      how = word;
      in >> word;
    }
    // Looks at the first letter alone, so j#5 is the joiner as well.
    const OnlineSeat seat = word[0] == 'j' ? SEAT_JOINER : SEAT_HOST;
    OnlineMessage m;
    std::string kind;
    in >> kind;
    // The ply is taken from the game as it is now. A held message therefore keeps the ply of the
    // moment it was built, which is what makes the racing cases real races.
    m.ply = static_cast<uint32_t>(game.moves.size());
    if (kind == "offer") {
      m.kind = MSG_OFFER;
      m.rules = ONLINE_RULES;
      m.host_side = HAN;
      m.fen = startpos_fen();
      std::string side, rest;
      // Without a side the stream has already failed, getline leaves rest empty, and the defaults
      // stand: the host plays HAN from the starting position. With "offer han" and more, the
      // remainder of the line is the position.
      if (in >> side) m.host_side = side == "cho" ? CHO : HAN;
      std::getline(in >> std::ws, rest);
      if (!rest.empty()) m.fen = rest;
      m.name = "Host";
    } else if (kind == "join") {
      m.kind = MSG_JOIN;
      m.name = "Joiner";
    } else if (kind.rfind("move", 0) == 0) {
      m.kind = MSG_MOVE;
      // In move@1 the ply starts at index 5. A plain move has four letters and keeps the ply set
      // above.
      if (kind.size() > 5) m.ply = static_cast<uint32_t>(std::stoul(kind.substr(5)));  // move@PLY
      std::string move;
      in >> move;
      EXPECT_TRUE(read_move(move, m.move)) << move;
    } else if (kind == "takeback") {
      m.kind = MSG_TAKEBACK;
    } else if (kind == "answer") {
      std::string yes;
      in >> yes;
      m.kind = MSG_ANSWER;
      // An answer names the ply of the request it answers, not the number of moves on the board.
      m.ply = game.takeback_ply;
      m.yes = yes == "yes";
    } else {
      // The remaining kinds are found by name. The search counts on MSG_BYE being the last kind;
      // an unknown word runs past it and fails the check below.
      int k = 0;
      while (k <= MSG_BYE && kind != message_kind_name(static_cast<MessageKind>(k))) ++k;
      EXPECT_LE(k, MSG_BYE) << kind;
      m.kind = static_cast<MessageKind>(k);
    }
    OutgoingMessage out;
    // The two tricks fail at different points: under another code the payload does not open and is
    // malformed, while a forged one opens but its reveal does not verify, so it is
    // unauthenticated.
    const SeatSecret& secret = how == "forge" ? impostors[seat] : seats[seat];
    const GameKeys& keys = how == "othercode" ? other_keys() : game_keys();
    if (const size_t hash = word.find('#'); hash != std::string::npos) {
      // A chosen number: sealed here, as build_message would with it.
      m.seat = seat;
      m.number = static_cast<uint32_t>(std::stoul(word.substr(hash + 1)));
      // The reveal belongs to the chosen number, so a message with a seat's own secret stays
      // genuine however far it jumps or falls back.
      m.reveal = chain_reveal(secret, m.number);
      return how == "plain" ? encode_message(m) : seal_payload(keys, SEAL_FOR_LOG, encode_message(m));
    }
    // build_message picks the seat's next number from the game and fills in the reveal.
    EXPECT_TRUE(build_message(keys, secret, game, m, out)) << text;
    return how == "plain" ? encode_message(out.message) : out.payload;
  }

  // One step of a table: a message, or one of
  //   dup       the last payload again, at the next seq
  //   stale     the last payload again, at the seq just judged
  //   gap       ten seqs left out (nothing fed)
  //   garbage   bytes that are no sealed text
  //   wait MS   server time goes on
  //   hold ...  the message built now, fed by `release`
  JudgeVerdict step(const std::string& text) {
    // The steps that feed nothing (gap, wait and hold) return JUDGE_ACCEPTED, so a table has to
    // list them with A.
    if (text == "dup") return feed(last_payload);
    if (text == "stale") return feed(last_payload, seq);
    if (text == "gap") {
      seq += 10;
      return JUDGE_ACCEPTED;
    }
    // The length is given because the bytes begin with a zero, which would end a plain literal at
    // once.
    if (text == "garbage") return feed(std::string("\x00\xffMS1.AAAA", 9));
    if (text.rfind("wait ", 0) == 0) {
      // Feeding adds 1 ms a message. With offer, join and move at 0, 1 and 2, a wait of 58000 puts
      // the claim at 58003, 58001 after the move and too early; a wait of 60000 makes it 60001,
      // and the claim wins.
      now += std::stoull(text.substr(5));
      return JUDGE_ACCEPTED;
    }
    if (text.rfind("hold ", 0) == 0) {
      // Number, ply and reveal are fixed now, while the place in the log is given at release.
      held = build(text.substr(5));
      return JUDGE_ACCEPTED;
    }
    if (text == "release") return feed(held);
    return feed(build(text));
  }
};

// The letters stand in the order of the JudgeVerdict values, so a new or moved value there must be
// matched here.
char verdict_letter(JudgeVerdict v) { return "AMUDSNE"[v]; }

const std::string MATE_FEN = "3k5/1R7/9/9/9/9/9/9/9/R3K4 w";  // CHO: a1a10 mates HAN's king on d10

struct Step {
  std::string text;
  char verdict;  // A accepted, M malformed, U unauthenticated, D duplicate, S stale, N not allowed, E after end
};
// The verdicts of the steps and the game they leave. A winner of -1 means none. moves counts what
// stands at the end: a move taken back is gone, and so is an illegal or out-of-turn move that lost
// the game, while a move that ends it by checkmate is counted.
struct LogCase {
  const char* name;
  std::vector<Step> steps;
  OnlinePhase phase;
  OnlineEnd end;
  int16_t winner;
  size_t moves;
};

// The host plays HAN unless its offer says otherwise; from the factory
// position CHO (the joiner) moves first.
const std::vector<LogCase>& log_cases() {
  // In the case of the gaps the joiner goes from number 0 to 5, so 3 is then a duplicate. Number
  // 22 is 17 ahead and does not verify, and it leaves the last number at 5, so the next move is
  // sent as 6 and accepted. In the case of the opening, the refused join does not take the seat:
  // the joiner's genuine number 1 is still unauthenticated afterwards, and a join with number 0 is
  // accepted once there is an offer.
  static const std::vector<LogCase> cases = {
      {"opening and first moves",
       {{"h offer", 'A'}, {"j join", 'A'}, {"j move a4a5", 'A'}, {"h move a7a6", 'A'}},
       PHASE_PLAYING, END_NONE, -1, 2},
      {"a host playing CHO moves first",
       {{"h offer cho", 'A'}, {"j join", 'A'}, {"j move a7a6", 'A'}},
       PHASE_ENDED, END_OUT_OF_TURN, CHO, 0},
      {"duplicates and a stale seq change nothing",
       {{"h offer", 'A'}, {"dup", 'D'}, {"j join", 'A'}, {"dup", 'D'}, {"j move a4a5", 'A'}, {"dup", 'D'},
        {"stale", 'S'}, {"h#0 offer", 'D'}, {"j#1 ping", 'D'}},
       PHASE_PLAYING, END_NONE, -1, 1},
      {"gaps in the log and in a seat's numbers",
       {{"h offer", 'A'}, {"gap", 'A'}, {"j join", 'A'}, {"gap", 'A'}, {"j#5 move a4a5", 'A'},
        {"j#3 ping", 'D'}, {"h#9 move a7a6", 'A'}, {"j#22 move c4c5", 'U'}, {"j move c4c5", 'A'}},
       PHASE_PLAYING, END_NONE, -1, 3},
      {"forged, foreign, unsealed and garbled messages are ignored",
       {{"h offer", 'A'}, {"j join", 'A'}, {"forge h resign", 'U'}, {"forge j move a4a5", 'U'},
        {"othercode h resign", 'M'}, {"plain h resign", 'M'}, {"garbage", 'M'}, {"j move a4a5", 'A'},
        {"forge h#2 move a7a6", 'U'}, {"h move a7a6", 'A'}},
       PHASE_PLAYING, END_NONE, -1, 2},
      {"nothing but an offer opens and a join starts",
       {{"j join", 'N'}, {"forge j#1 move a4a5", 'U'}, {"h#1 ping", 'U'}, {"j move a4a5", 'N'}, {"h offer", 'A'},
        {"h ping", 'A'}, {"j#1 move a4a5", 'U'}, {"h move a4a5", 'N'}, {"j join", 'A'}, {"forge j#0 join", 'D'}},
       PHASE_PLAYING, END_NONE, -1, 0},
      {"an unplayable start position is refused",
       {{"h offer han 4k4/9/9/9/9/9/9/9/9/9 w", 'N'}, {"j join", 'N'}, {"h offer", 'A'}, {"j join", 'A'}},
       PHASE_PLAYING, END_NONE, -1, 0},
      {"an illegal move loses for its sender",
       {{"h offer", 'A'}, {"j join", 'A'}, {"j move a4a6", 'A'}, {"h move a7a6", 'E'}},
       PHASE_ENDED, END_ILLEGAL_MOVE, HAN, 0},
      {"moving the other side's piece is illegal",
       {{"h offer", 'A'}, {"j join", 'A'}, {"j move a7a6", 'A'}},
       PHASE_ENDED, END_ILLEGAL_MOVE, HAN, 0},
      {"a move out of turn loses for its sender",
       {{"h offer", 'A'}, {"j join", 'A'}, {"h move a7a6", 'A'}},
       PHASE_ENDED, END_OUT_OF_TURN, CHO, 0},
      {"a move for another ply is stale",
       {{"h offer", 'A'}, {"j join", 'A'}, {"j move@1 a4a5", 'S'}, {"j move a4a5", 'A'}, {"j move@0 c4c5", 'S'}},
       PHASE_PLAYING, END_NONE, -1, 1},
      {"a resign stored before a racing move wins the race",
       {{"h offer", 'A'}, {"j join", 'A'}, {"hold j move a4a5", 'A'}, {"h resign", 'A'}, {"release", 'E'}},
       PHASE_ENDED, END_RESIGN, CHO, 0},
      {"a move stored before a racing resign stands, and the resign too",
       {{"h offer", 'A'}, {"j join", 'A'}, {"hold h resign", 'A'}, {"j move a4a5", 'A'}, {"release", 'A'}},
       PHASE_ENDED, END_RESIGN, CHO, 1},
      {"abort before a side's first move",
       {{"h offer", 'A'}, {"j join", 'A'}, {"j abort", 'A'}},
       PHASE_ENDED, END_ABORT, -1, 0},
      {"abort by the host while waiting",
       {{"h offer", 'A'}, {"h abort", 'A'}, {"j join", 'E'}},
       PHASE_ENDED, END_ABORT, -1, 0},
      {"a side that has moved cannot abort, the other still can",
       {{"h offer", 'A'}, {"j join", 'A'}, {"j move a4a5", 'A'}, {"j abort", 'N'}, {"h abort", 'A'}},
       PHASE_ENDED, END_ABORT, -1, 1},
      {"after both first moves nobody aborts",
       {{"h offer", 'A'}, {"j join", 'A'}, {"j move a4a5", 'A'}, {"h move a7a6", 'A'}, {"h abort", 'N'},
        {"j abort", 'N'}},
       PHASE_PLAYING, END_NONE, -1, 2},
      {"a move taken back still counts against aborting",
       {{"h offer", 'A'}, {"j join", 'A'}, {"j move a4a5", 'A'}, {"j takeback", 'A'}, {"h answer yes", 'A'},
        {"j abort", 'N'}},
       PHASE_PLAYING, END_NONE, -1, 0},
      {"a claim on one's own turn is refused",
       {{"h offer", 'A'}, {"j join", 'A'}, {"wait 120000", 'A'}, {"j claim", 'N'}},
       PHASE_PLAYING, END_NONE, -1, 0},
      {"a claim too early is refused",
       {{"h offer", 'A'}, {"j join", 'A'}, {"j move a4a5", 'A'}, {"wait 58000", 'A'}, {"j claim", 'N'}},
       PHASE_PLAYING, END_NONE, -1, 1},
      {"a claim after 60 s of the opponent's silence on its turn wins",
       {{"h offer", 'A'}, {"j join", 'A'}, {"j move a4a5", 'A'}, {"wait 60000", 'A'}, {"j claim", 'A'},
        {"h move a7a6", 'E'}},
       PHASE_ENDED, END_CLAIM, CHO, 1},
      {"the opponent's pings keep a claim away",
       {{"h offer", 'A'}, {"j join", 'A'}, {"j move a4a5", 'A'}, {"wait 40000", 'A'}, {"h ping", 'A'},
        {"wait 40000", 'A'}, {"j claim", 'N'}, {"wait 20000", 'A'}, {"j claim", 'A'}},
       PHASE_ENDED, END_CLAIM, CHO, 1},
      {"the host's silence before a join is no claim",
       {{"h offer", 'A'}, {"wait 120000", 'A'}, {"j join", 'A'}, {"j claim", 'N'}},
       PHASE_PLAYING, END_NONE, -1, 0},
      {"a pass is the king's square twice",
       {{"h offer", 'A'}, {"j join", 'A'}, {"j move e2e2", 'A'}, {"h move e9e9", 'A'}, {"j move a4a5", 'A'}},
       PHASE_PLAYING, END_NONE, -1, 3},
      {"a pass on another square is illegal",
       {{"h offer", 'A'}, {"j join", 'A'}, {"j move a4a4", 'A'}},
       PHASE_ENDED, END_ILLEGAL_MOVE, HAN, 0},
      {"an accepted take-back on the asker's turn removes two moves",
       {{"h offer", 'A'}, {"j join", 'A'}, {"j move a4a5", 'A'}, {"h move a7a6", 'A'}, {"j takeback", 'A'},
        {"h answer yes", 'A'}, {"j move c4c5", 'A'}},
       PHASE_PLAYING, END_NONE, -1, 1},
      {"an accepted take-back just after the asker's move removes one",
       {{"h offer", 'A'}, {"j join", 'A'}, {"j move a4a5", 'A'}, {"j takeback", 'A'}, {"h answer yes", 'A'},
        {"j move c4c5", 'A'}, {"h move a7a6", 'A'}},
       PHASE_PLAYING, END_NONE, -1, 2},
      {"a refused take-back changes nothing",
       {{"h offer", 'A'}, {"j join", 'A'}, {"j move a4a5", 'A'}, {"j takeback", 'A'}, {"h answer no", 'A'},
        {"h answer yes", 'N'}, {"h move a7a6", 'A'}},
       PHASE_PLAYING, END_NONE, -1, 2},
      {"take-backs nobody may ask or answer",
       {{"h offer", 'A'}, {"j join", 'A'}, {"j takeback", 'N'}, {"j move a4a5", 'A'}, {"h takeback", 'N'},
        {"h answer yes", 'N'}, {"j takeback", 'A'}, {"j takeback", 'N'}, {"j answer yes", 'N'}},
       PHASE_PLAYING, END_NONE, -1, 1},
      {"a move while a take-back is pending withdraws it",
       {{"h offer", 'A'}, {"j join", 'A'}, {"j move a4a5", 'A'}, {"j takeback", 'A'}, {"h move a7a6", 'A'},
        {"h answer yes", 'N'}},
       PHASE_PLAYING, END_NONE, -1, 2},
      {"checkmate: HAN's king left attacked ends it",
       {{"h offer han " + MATE_FEN, 'A'}, {"j join", 'A'}, {"j move a1a10", 'A'}, {"h move d10e9", 'A'},
        {"j move a10a9", 'E'}},
       PHASE_ENDED, END_CHECKMATE, CHO, 2},
      {"a pass in check is the mover's loss",
       {{"h offer han " + MATE_FEN, 'A'}, {"j join", 'A'}, {"j move a1a10", 'A'}, {"h move d10d10", 'A'}},
       PHASE_ENDED, END_CHECKMATE, CHO, 2},
      {"bye while playing is a loss",
       {{"h offer", 'A'}, {"j join", 'A'}, {"h bye", 'A'}, {"j ping", 'E'}, {"garbage", 'E'}},
       PHASE_ENDED, END_BYE, CHO, 0},
      {"bye while waiting closes the game",
       {{"h offer", 'A'}, {"h bye", 'A'}},
       PHASE_ENDED, END_BYE, -1, 0},
  };
  return cases;
}

TEST(Judge, TableOfLogs) {
  for (const LogCase& c : log_cases()) {
    SCOPED_TRACE(c.name);
    LogRun run;
    // The verdicts are collected as letters and compared once, so a failure shows the whole course
    // of the log and not just its first wrong step.
    std::string got, want;
    for (const Step& s : c.steps) {
      got += verdict_letter(run.step(s.text));
      want += s.verdict;
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(run.game.phase, c.phase);
    EXPECT_EQ(run.game.end, c.end) << online_end_name(run.game.end);
    EXPECT_EQ(run.game.winner, c.winner);
    EXPECT_EQ(run.game.moves.size(), c.moves);
    // The counts add up to the messages judged.
    uint32_t judged = 0;
    // A message must be counted under exactly one verdict, refused ones included.
    for (const uint32_t n : run.game.verdicts) judged += n;
    // Leaves out the steps that feed nothing; release does feed. The case of a resign stored
    // before a racing move has five steps, one of them a hold, so four messages are counted.
    EXPECT_EQ(judged, static_cast<uint32_t>(std::count_if(c.steps.begin(), c.steps.end(), [](const Step& s) {
                return s.text != "gap" && s.text.rfind("wait", 0) != 0 && s.text.rfind("hold", 0) != 0;
              })));
  }
}

TEST(Judge, TheBoardFollowsMovesAndTakeBacks) {
  LogRun run;
  for (const char* s : {"h offer", "j join", "j move b1c3", "h move b10c8", "j move a4b4"})
    ASSERT_EQ(run.step(s), JUDGE_ACCEPTED) << s;
  EXPECT_EQ(run.game.moves.size(), 3u);
  EXPECT_EQ(run.game.to_move, HAN);
  // cell_index takes column and row from 0, so c3 is (2, 2). A CHO piece is stored as its bare
  // kind, a HAN piece with HAN added.
  EXPECT_EQ(run.game.board.cells[cell_index(2, 2)], MA);  // CHO's ma on c3
  EXPECT_EQ(run.game.board.cells[cell_index(1, 0)], 0);
  EXPECT_EQ(run.game.board.cells[cell_index(1, 3)], ZOL);
  run.step("h takeback");  // HAN's turn: its own move and CHO's reply
  run.step("j answer yes");
  // Three moves less two leaves b1c3, and HAN is to move again as it was when it asked.
  EXPECT_EQ(run.game.moves.size(), 1u);
  EXPECT_EQ(run.game.to_move, HAN);
  EXPECT_EQ(run.game.board.cells[cell_index(2, 2)], MA);        // still on c3
  EXPECT_EQ(run.game.board.cells[cell_index(1, 9)], HAN + MA);  // back on b10
  EXPECT_EQ(run.game.board.cells[cell_index(0, 3)], ZOL);       // back on a4
  EXPECT_EQ(run.game.board.cells[cell_index(1, 3)], 0);
  // The turn starts anew when the take-back is accepted, so time that passed before does not count
  // towards a claim.
  EXPECT_EQ(run.game.turn_start_ms, run.game.last_time_ms);
}

TEST(Judge, VersionsAndFullGamesAreNamed) {
  LogRun run;
  // Built by hand, because the steps of LogRun have no way to name another protocol or other
  // rules.
  OnlineMessage offer;
  offer.kind = MSG_OFFER;
  offer.rules = ONLINE_RULES;
  offer.fen = startpos_fen();
  OutgoingMessage out;
  offer.protocol = 2;
  ASSERT_TRUE(build_message(game_keys(), run.seats[0], run.game, offer, out));
  EXPECT_EQ(run.feed(out.payload), JUDGE_NOT_ALLOWED);
  offer.protocol = ONLINE_PROTOCOL;
  offer.rules = "janggi";
  ASSERT_TRUE(build_message(game_keys(), run.seats[0], run.game, offer, out));
  EXPECT_EQ(run.feed(out.payload), JUDGE_NOT_ALLOWED);
  EXPECT_EQ(run.game.offer_fault, "protocol 2");  // the first refusal is kept
  // A refused offer leaves the game unopened, so the same host can still make a good one.
  EXPECT_FALSE(run.game.offered);
  EXPECT_EQ(run.step("h offer cho"), JUDGE_ACCEPTED);
  EXPECT_EQ(run.game.host_side, CHO);
  EXPECT_EQ(run.game.seats[SEAT_HOST].name, "Host");
  OnlineMessage join;
  join.kind = MSG_JOIN;
  join.protocol = 3;
  ASSERT_TRUE(build_message(game_keys(), run.seats[1], run.game, join, out));
  EXPECT_EQ(run.feed(out.payload), JUDGE_NOT_ALLOWED);
  EXPECT_EQ(run.game.join_fault, "protocol 3");
  // The refused join did not take the seat, so the joiner can come again and be accepted.
  EXPECT_EQ(run.step("j join"), JUDGE_ACCEPTED);
  EXPECT_EQ(run.game.phase, PHASE_PLAYING);
  EXPECT_EQ(run.game.seats[SEAT_JOINER].name, "Joiner");
  EXPECT_EQ(side_of_seat(run.game, SEAT_JOINER), HAN);
  EXPECT_EQ(seat_of_side(run.game, CHO), SEAT_HOST);
  // A third player is told by the seat it cannot take.
  EXPECT_EQ(run.step("forge j#0 join"), JUDGE_DUPLICATE);
  // Two offers, one join and the forged join: whatever was not accepted counts as ignored.
  EXPECT_EQ(ignored_count(run.game), 4u);
}

TEST(Judge, ClaimWaitCountsFromTheLaterOfTurnStartAndLastMessage) {
  LogRun run;
  for (const char* s : {"h offer", "j join", "j move a4a5"}) run.step(s);
  const uint64_t turn = run.game.turn_start_ms;
  // -1 means that no claim is possible, here because the seat that asks is itself to move.
  EXPECT_EQ(claim_wait_ms(run.game, SEAT_HOST, turn), -1);  // HAN's own turn
  EXPECT_EQ(claim_wait_ms(run.game, SEAT_JOINER, turn + 1000), 59000);
  // One millisecond short still waits; at exactly CLAIM_AFTER_MS the claim is open.
  EXPECT_EQ(claim_wait_ms(run.game, SEAT_JOINER, turn + CLAIM_AFTER_MS - 1), 1);
  EXPECT_EQ(claim_wait_ms(run.game, SEAT_JOINER, turn + CLAIM_AFTER_MS), 0);
  run.now = turn + 30000;
  run.step("h ping");
  // The ping at 30000 restarts the wait, so of the 60000 ms half are left at turn + 60000.
  EXPECT_EQ(claim_wait_ms(run.game, SEAT_JOINER, turn + CLAIM_AFTER_MS), 30000);
  // Set directly because feed judges at the value of now. The claim arrives exactly CLAIM_AFTER_MS
  // after the ping, the first moment at which it is allowed.
  run.now = turn + 30000 + CLAIM_AFTER_MS;
  EXPECT_EQ(run.step("j claim"), JUDGE_ACCEPTED);
  EXPECT_EQ(claim_wait_ms(run.game, SEAT_JOINER, run.now), -1);  // ended
}

TEST(Judge, LeavesTheSharedBoardAndMoveStateAsTheyWere) {
  LogRun run;
  live_board = factory_board;
  // This cell and the two values below are marks: judging has to put back what it found, not some
  // fresh state.
  live_board.cells[0] = 0;
  from_col = 7;
  forward_dir = -1;
  const Board board = live_board;
  // a7a7 is a pass away from the king's square, so the run also covers a move that ends the game
  // and a message after the end.
  for (const char* s : {"h offer", "j join", "j move a4a5", "h move a7a7", "j ping"}) run.step(s);
  EXPECT_EQ(std::memcmp(&live_board, &board, sizeof board), 0);
  EXPECT_EQ(from_col, 7);
  EXPECT_EQ(forward_dir, -1);
  // Confirms that the illegal move was really judged, without which the checks above would prove
  // less.
  EXPECT_EQ(run.game.end, END_ILLEGAL_MOVE);
}

TEST(Judge, RebuildingFromTheLogGivesTheSameGame) {
  LogRun run;
  std::vector<std::pair<uint64_t, std::string>> log;
  for (const char* s : {"h offer", "j join", "j move a4a5", "h move a7a6", "j takeback", "h answer no", "h ping",
                        "forge j resign", "j move c4c5"}) {
    run.step(s);
    // Works because each of these steps feeds one message; a gap, wait or hold would record the
    // previous payload again.
    log.emplace_back(run.seq, run.last_payload);
  }
  OnlineGame again;
  // The same start as LogRun::now and the same 1 ms a message, so the second judge sees the times
  // of the first.
  uint64_t t = 1700000000000;
  for (const auto& [seq, payload] : log) judge_message(again, game_keys(), seq, t++, payload);
  EXPECT_EQ(again.moves.size(), run.game.moves.size());
  EXPECT_EQ(std::memcmp(&again.board, &run.game.board, sizeof again.board), 0);
  EXPECT_EQ(again.seats[1].last_number, run.game.seats[1].last_number);
  // The forged resign is part of the log and has to be refused again when the game is rebuilt.
  EXPECT_EQ(again.verdicts[JUDGE_UNAUTHENTICATED], 1u);
}

// A whole game of random moves (most of them safe) until one leaves its own
// king attacked, played through the log, judged as the replay of a loaded
// game judges the same moves.
TEST(Judge, WholeRandomGamesEndAsTheReplayJudgesThem) {
  // mt19937 gives the same numbers on every platform for a seed, and the test takes remainders
  // instead of a library distribution, whose results may differ, so a failing seed can be
  // repeated.
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    LogRun run;
    run.step("h offer");
    run.step("j join");
    // The oracle plays the same moves through the replay's functions and is compared with the
    // judged game after each ply.
    KiboGame oracle;
    int16_t first = CHO;
    ASSERT_TRUE(read_fen(startpos_fen(), oracle.start, first));
    begin_moves(oracle);
    // The limit keeps a game without a blunder from running on; the assertion after the loop then
    // reports it as not ended.
    for (int ply = 0; ply < 400 && run.game.phase == PHASE_PLAYING; ++ply) {
      const int16_t side = run.game.to_move;
      // side_moves and find_king take no board as an argument: they work on the shared live_board,
      // which must hold the judged position first.
      live_board = run.game.board;
      std::vector<KiboMove> choices = side_moves(side);
      int16_t kc, kr;
      ASSERT_TRUE(find_king(side, kc, kr));
      // A pass, written as the king's square twice, is added to the moves as one more choice.
      choices.push_back(KiboMove{kc, kr, kc, kr, 0});
      std::vector<KiboMove> safe, unsafe;
      for (const KiboMove& m : choices) {
        // Set again for each candidate, so that trying one move cannot affect the next.
        live_board = run.game.board;
        (m.is_pass() ? !side_in_check(side) : move_is_safe(side, m)) ? safe.push_back(m) : unsafe.push_back(m);
      }
      // About one ply in thirty is a losing one on purpose, so that games end. With no harmless
      // choice the loss is forced, and unsafe cannot be empty then because the pass is among the
      // choices.
      const bool blunder = (random() % 30 == 0 && !unsafe.empty()) || safe.empty();
      const std::vector<KiboMove>& pool = blunder ? unsafe : safe;
      const KiboMove m = pool[random() % pool.size()];
      const std::string text = move_name(Move{m.from_col, m.from_row, m.to_col, m.to_row});
      const OnlineSeat seat = seat_of_side(run.game, side);
      // A losing move is accepted as well: it is carried out and ends the game, and is not
      // refused.
      ASSERT_EQ(run.step(std::string(seat == SEAT_HOST ? "h" : "j") + " move " + text), JUDGE_ACCEPTED);
      // The replay's check of the same ply, on its own board.
      live_board = oracle.moves.empty() ? oracle.start : oracle.closing;
      const std::string wrong = add_checked_ply(oracle, PlyRequest{m.from_col, m.from_row, m.to_col, m.to_row}, true);
      ASSERT_EQ(wrong, "") << text;
      end_moves(oracle);
      // The replay keeps both facts in the low five bits of flags: a move that gives check and
      // captures piece 3 is 16 + 3 = 19 on both sides.
      EXPECT_EQ(run.game.moves.back().check * 16 + run.game.moves.back().captured, oracle.moves.back().flags % 32)
          << text;
      // Compares the whole board byte for byte, so a difference is caught at the ply where it
      // arises.
      ASSERT_EQ(std::memcmp(&run.game.board, &oracle.closing, sizeof(Board)), 0) << text;
      EXPECT_EQ(run.game.phase == PHASE_ENDED, oracle.mover_lost) << text;
    }
    ASSERT_EQ(run.game.phase, PHASE_ENDED);
    EXPECT_EQ(run.game.end, END_CHECKMATE);
    // The side that made the last ply has lost. HAN - side gives the other one, which works with
    // CHO as 0.
    EXPECT_EQ(run.game.winner, HAN - oracle.side_of_ply(oracle.moves.size() - 1));
    EXPECT_GT(run.game.moves.size(), 4u);
  }
}
}  // namespace

namespace {
// The builders the game uses: each message they make for a seat is the
// next of its seat, named by its id, and judged as meant.
TEST(Builders, EachMessageIsTheSeatsNextAndJudgedAsMeant) {
  LogRun run;
  const GameKeys& k = game_keys();
  const SeatSecret &host = run.seats[0], &joiner = run.seats[1];
  OutgoingMessage out;
  // The build call is an argument, so it has filled out before the body reads it; out is captured
  // by reference for that reason. The number is the one the seat should have reached.
  auto send = [&](bool built, const SeatSecret& seat, uint32_t number) {
    EXPECT_TRUE(built);
    EXPECT_EQ(out.number, number);
    EXPECT_EQ(out.msg_id, message_id(k, seat, number));
    return run.feed(out.payload);
  };
  ASSERT_TRUE(build_offer(k, host, CHO, "Kim", startpos_fen(), out));
  const std::string offer = out.payload;
  EXPECT_EQ(send(true, host, 0), JUDGE_ACCEPTED);
  // Built again before it was read back: the same number and id.
  ASSERT_TRUE(build_offer(k, host, CHO, "Kim", startpos_fen(), out));
  EXPECT_NE(out.payload, offer);
  EXPECT_EQ(out.msg_id, message_id(k, host, 0));
  EXPECT_EQ(send(build_join(k, joiner, run.game, "Lee", out), joiner, 0), JUDGE_ACCEPTED);
  EXPECT_EQ(run.game.seats[SEAT_HOST].name, "Kim");
  EXPECT_EQ(run.game.seats[SEAT_JOINER].name, "Lee");
  EXPECT_TRUE(holds_seat(run.game, joiner));
  // The name of the seat is not enough: the secret has to lead to the last reveal accepted from
  // it.
  EXPECT_FALSE(holds_seat(run.game, run.impostors[1]));  // a third player's secret
  Move m;
  ASSERT_TRUE(read_move("a4a5", m));
  // The host took CHO in its offer and therefore moves first.
  EXPECT_EQ(send(build_move(k, host, run.game, m, out), host, 1), JUDGE_ACCEPTED);
  EXPECT_EQ(send(build_takeback(k, host, run.game, out), host, 2), JUDGE_ACCEPTED);
  EXPECT_TRUE(run.game.takeback_pending);
  EXPECT_EQ(send(build_answer(k, joiner, run.game, true, out), joiner, 1), JUDGE_ACCEPTED);
  // The host asked straight after its own move, with the joiner to move, so just that one move is
  // removed.
  EXPECT_EQ(run.game.moves.size(), 0u);
  EXPECT_EQ(send(build_simple(k, joiner, run.game, MSG_PING, out), joiner, 2), JUDGE_ACCEPTED);
  EXPECT_EQ(send(build_simple(k, host, run.game, MSG_RESIGN, out), host, 3), JUDGE_ACCEPTED);
  EXPECT_EQ(run.game.end, END_RESIGN);
  // The host resigned as CHO, so HAN, the joiner's side, wins.
  EXPECT_EQ(run.game.winner, HAN);
  EXPECT_EQ(run.game.ended_by, SEAT_HOST);
  EXPECT_TRUE(holds_seat(run.game, host));  // with its last reveal, number 3
  EXPECT_TRUE(holds_seat(run.game, joiner));
  // Beats travel apart: they open only as beats.
  OnlineSeat seat = SEAT_HOST;
  // seat starts as the host, so the check below shows that open_beat wrote the joiner into it.
  EXPECT_TRUE(open_beat(k, build_beat(k, SEAT_JOINER), seat));
  EXPECT_EQ(seat, SEAT_JOINER);
  EXPECT_FALSE(open_beat(other_keys(), build_beat(k, SEAT_JOINER), seat));
  // Once a game has ended, its end decides before the payload is looked at, so even a beat gets
  // this verdict.
  EXPECT_EQ(run.feed(build_beat(k, SEAT_HOST)), JUDGE_AFTER_END);
  OnlineGame fresh;
  // A game that has not ended does try to open it. Sealed for another purpose, a beat is malformed
  // as a log message, though the code is the right one.
  EXPECT_EQ(judge_message(fresh, k, 1, 1, build_beat(k, SEAT_HOST)), JUDGE_MALFORMED);
}
}  // namespace
