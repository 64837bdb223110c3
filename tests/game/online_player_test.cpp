// The online side in-process against the in-memory broker: this program is
// one seat, and a scripted peer writes the other seat's messages into the
// same log (moves, a take-back, an illegal move, a forgery, a flood) from
// inside the program's waits. What counts is what the log holds and what
// the board, the record and the screen show of it.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>

#include "core/value_stack.h"
#include "game/online_player.h"
#include "game/person.h"
#include "game/turn.h"
#include "engine/fen.h"
#include "game_fixture.h"
#include "online_client/judge.h"
#include "platform/broker_link.h"
#include "platform/fake/broker_fake.h"
#include "ui/game_state.h"
#include "ui/layout.h"

namespace fs = std::filesystem;

namespace {
constexpr uint16_t KEY_Y = 0x1579, KEY_N = 0x316E, KEY_B = 0x3062, KEY_R = 0x1372, KEY_T = 0x1474, KEY_P = 0x1970;
// A digit key: the program reads only its character.
uint16_t digit(int d) { return static_cast<uint16_t>('0' + d); }
bool same_board(const Board& a, const Board& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The other seat: its own link, its own judge of the same log.
struct Peer {
  int16_t link = BROKER_NONE, reader = BROKER_NONE;
  GameKeys keys;
  SeatSecret seat;
  OnlineGame game;

  void open(const std::string& code, OnlineSeat as) {
    char error[100];
    link = broker_open("nats://127.0.0.1:4222", 1000, error, sizeof error);
    ASSERT_NE(link, BROKER_NONE) << error;
    keys = derive_game_keys(code);
    ASSERT_TRUE(new_seat_secret(as, seat));
    game = OnlineGame{};
    reader = broker_follow(link, keys.log_subject.c_str(), 1, error, sizeof error);
    ASSERT_NE(reader, BROKER_NONE) << error;
  }
  void read() {
    BrokerMessage m;
    while (broker_next(reader, 0, m) == BROKER_MESSAGE) judge_message(game, keys, m.seq, m.time_ms, m.payload);
  }
  // Writes a built message where the log stands now; the stored seq.
  uint64_t write(const OutgoingMessage& out) { return write_raw(out.payload, out.msg_id); }
  uint64_t write_raw(const std::string& payload, const std::string& id) {
    read();
    const uint32_t ticket = broker_send(link, keys.log_subject.c_str(), id.c_str(), game.last_seq, payload);
    uint64_t seq = 0;
    char reason[100];
    const BrokerSent got = broker_sent(link, ticket, 1000, seq, reason, sizeof reason);
    EXPECT_TRUE(got == BROKER_STORED || got == BROKER_DUPLICATE) << reason;
    read();
    return seq;
  }
  void move(int16_t fc, int16_t fr, int16_t tc, int16_t tr) {
    read();
    OutgoingMessage out;
    ASSERT_TRUE(build_move(keys, seat, game, Move{fc, fr, tc, tr}, out));
    write(out);
  }
  void simple(MessageKind kind) {
    read();
    OutgoingMessage out;
    ASSERT_TRUE(build_simple(keys, seat, game, kind, out));
    write(out);
  }
};

// A backend that lets the peer act whenever the program waits or looks at
// the keyboard, and types the test's keys when the program waits for one.
class PeerBackend : public screen_test::TestBackend {
 public:
  std::function<void()> step;
  // The keys from hold_at on are not typed until release() says so.
  size_t hold_at = SIZE_MAX;
  std::function<bool()> release;
  int idle = 0;
  void wait(uint64_t deadline_ms, bool want_key) override {
    if (step) step();
    if (next >= hold_at && release && !release()) {
      clock_ms = deadline_ms == UINT64_MAX ? clock_ms + 1 : std::max(clock_ms, deadline_ms);
      return;
    }
    if (want_key && next >= keys.size() && dos_keys_waiting() == 0 && ++idle > 200000) {
      ADD_FAILURE() << "the program waits for a key the test did not give";
      std::_Exit(3);
    }
    if (!want_key || next < keys.size()) {
      TestBackend::wait(deadline_ms, want_key);
      return;
    }
    clock_ms = deadline_ms == UINT64_MAX ? clock_ms + 1 : std::max(clock_ms, deadline_ms);
  }
  void poll() override {
    if (step) step();
    clock_ms += 1;
  }
};
PeerBackend peer_backend;

}  // namespace

class OnlineTest : public GameTest {
 protected:
  static void SetUpTestSuite() { set_backend(&peer_backend); }
  void SetUp() override {
    GameTest::SetUp();
    char name[] = "/tmp/md_online_XXXXXX";
    folder_ = mkdtemp(name);
    old_folder_ = fs::current_path();
    fs::current_path(folder_);
    broker_fake_reset();
    online_options = OnlineOptions{};
    peer_backend.step = nullptr;
    peer_backend.hold_at = SIZE_MAX;
    peer_backend.release = nullptr;
    peer_backend.keys.clear();
    peer_backend.next = 0;
    peer_backend.idle = 0;
    kibo_style = 0;  // squares typed as column, row
  }
  void TearDown() override {
    peer_backend.step = nullptr;
    finish_online();
    fs::current_path(old_folder_);
    fs::remove_all(folder_);
    GameTest::TearDown();
  }
  void keys(std::vector<uint16_t> k) {
    peer_backend.keys = std::move(k);
    peer_backend.next = 0;
  }
  // This program hosts (HAN); the peer joins (CHO, to move first).
  void host_and_join() {
    online_options.host = true;
    std::string message;
    ASSERT_TRUE(start_online(message)) << message;
    enter_online_game();
    ASSERT_TRUE(online_log_game().offered);
    peer.open(online_game_code(), SEAT_JOINER);
    peer.read();
    OutgoingMessage join;
    ASSERT_TRUE(build_join(peer.keys, peer.seat, peer.game, "peer", join));
    peer.write(join);
    online_turn(CHO);  // the code box, until the join is read
    ASSERT_EQ(online_log_game().phase, PHASE_PLAYING);
  }
  int record_length() { return record_current->number - 1; }

  Peer peer;
  fs::path folder_, old_folder_;
};

// The whole path of a move each way: the far side's move comes from the log
// into the board and the record; the person's move goes into the log once,
// and the peer's judge sees the same game.
TEST_F(OnlineTest, MovesGoBothWaysThroughTheLog) {
  host_and_join();
  EXPECT_EQ(online_near_side(), HAN);
  EXPECT_TRUE(fs::exists(seat_file_name(peer.keys)));
  peer.move(1, 0, 2, 2);
  online_turn(CHO);
  EXPECT_EQ(record_length(), 1);
  EXPECT_EQ(cell(2, 2), CHO + MA);
  EXPECT_EQ(cell(1, 0), 0);
  // HAN's horse (1, 9) to (2, 7), typed as two squares.
  keys({digit(1), digit(9), digit(2), digit(7)});
  online_turn(HAN);
  for (int i = 0; i < 100 && peer.game.moves.size() < 2; ++i) {
    online_pump(1);
    peer.read();
  }
  ASSERT_EQ(peer.game.moves.size(), 2u);
  EXPECT_EQ(peer.game.moves[1].move.from_col, 1);
  EXPECT_EQ(peer.game.moves[1].move.to_row, 7);
  EXPECT_EQ(broker_fake_stored(peer.keys.log_subject.c_str()), 4u);  // offer, join, two moves
  EXPECT_TRUE(same_board(peer.game.board, live_board));
}

// The far side's pass arrives as a pass; an illegal move ends the game for
// its sender, a forged resignation changes nothing, a flood of junk is read
// a slice at a time and the move after it still counts.
TEST_F(OnlineTest, HostilePeer) {
  host_and_join();
  // Forged: a resignation "of the host" under a secret that is not the host's.
  SeatSecret forger;
  ASSERT_TRUE(new_seat_secret(SEAT_HOST, forger));
  OnlineGame as_if = peer.game;
  as_if.seats[SEAT_HOST].last_number = 0;
  OutgoingMessage forged;
  ASSERT_TRUE(build_simple(peer.keys, forger, as_if, MSG_RESIGN, forged));
  peer.write(forged);
  // A flood of junk, then a pass.
  for (int i = 0; i < 300; ++i) peer.write_raw("junk " + std::to_string(i), "junk-" + std::to_string(i));
  peer.move(4, 1, 4, 1);  // CHO's king's square twice: a pass
  online_turn(CHO);
  EXPECT_EQ(game_stop, 0);
  EXPECT_EQ(record_length(), 1);
  int16_t fc, fr, tc, tr, flags;
  record_find(1, fc, fr, tc, tr, flags);
  EXPECT_EQ(fc, tc);
  EXPECT_EQ(fr, tr);
  EXPECT_GE(ignored_count(online_log_game()), 301u);
  // HAN passes too, then CHO's rook jumps: illegal, CHO loses.
  keys({KEY_P});
  online_turn(HAN);
  for (int i = 0; i < 100 && peer.game.moves.size() < 2; ++i) {
    online_pump(1);
    peer.read();
  }
  ASSERT_EQ(peer.game.moves.size(), 2u);
  peer.move(0, 0, 0, 8);
  online_turn(CHO);
  EXPECT_EQ(online_log_game().end, END_ILLEGAL_MOVE);
  EXPECT_EQ(game_stop, 1);
  EXPECT_EQ(winner, HAN);
  EXPECT_EQ(record_length(), 2);
}

namespace {
// Plays CHO's horse out, HAN's horse out (typed), as the first two moves.
void first_two_moves(Peer& peer, PeerBackend& backend) {
  peer.move(1, 0, 2, 2);
  online_turn(CHO);
  backend.keys = {digit(1), digit(9), digit(2), digit(7)};
  backend.next = 0;
  online_turn(HAN);
  for (int i = 0; i < 100 && peer.game.moves.size() < 2; ++i) {
    online_pump(1);
    peer.read();
  }
  ASSERT_EQ(peer.game.moves.size(), 2u);
}
}  // namespace

// The far side asks to take back on its turn (its move and the answer to
// it): a question box; yes takes both back, no leaves them and play goes on.
TEST_F(OnlineTest, FarSideAsksForATakeBack) {
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    finish_online();
    broker_fake_reset();
    prepare_new_game();
    host_and_join();
    first_two_moves(peer, peer_backend);
    OutgoingMessage ask;
    ASSERT_TRUE(build_takeback(peer.keys, peer.seat, peer.game, ask));
    peer.write(ask);
    keys({yes ? KEY_Y : KEY_N});
    // Refused, the peer plays on once the answer is in the log.
    peer_backend.step = [&] {
      peer.read();
      if (!yes && !peer.game.takeback_pending && peer.game.moves.size() == 2 && peer.game.to_move == CHO)
        peer.move(6, 0, 5, 2);  // CHO's other horse
    };
    const uint64_t mark = graph_text_mark();
    online_turn(CHO);
    peer_backend.step = nullptr;
    EXPECT_TRUE(graph_text_since(mark, "Take Back ? (Y/N)"));
    if (yes) {
      EXPECT_EQ(record_length(), 0);
      EXPECT_TRUE(same_board(live_board, factory_board));
    } else {
      EXPECT_EQ(record_length(), 3);
    }
    EXPECT_EQ(online_log_game().moves.size(), static_cast<size_t>(record_length()));
  }
}

// Back Move on the near side's turn asks the far side; only its yes takes
// the two moves back, and the person then plays another move.
TEST_F(OnlineTest, BackMoveAsksTheFarSide) {
  host_and_join();
  first_two_moves(peer, peer_backend);
  peer.move(6, 0, 5, 2);  // CHO's other horse
  online_turn(CHO);
  ASSERT_EQ(record_length(), 3) << online_end_name(online_log_game().end) << " " << online_log_game().moves.size()
                                << " " << peer.game.moves.size();
  peer_backend.step = [&] {
    peer.read();
    if (peer.game.takeback_pending && peer.game.takeback_by == SEAT_HOST) {
      OutgoingMessage yes;
      ASSERT_TRUE(build_answer(peer.keys, peer.seat, peer.game, true, yes));
      peer.write(yes);
    }
  };
  // b, then HAN's other horse (6, 9) to (5, 7).
  keys({KEY_B, digit(6), digit(9), digit(5), digit(7)});
  online_turn(HAN);
  EXPECT_EQ(record_length(), 1);
  online_turn(HAN);
  peer_backend.step = nullptr;
  EXPECT_EQ(record_length(), 2);
  EXPECT_EQ(cell(5, 7), HAN + MA);
  EXPECT_EQ(cell(2, 7), 0);
}

// Resigning by its question box ends the game for the resigner's opponent.
TEST_F(OnlineTest, ResignEndsTheGame) {
  host_and_join();
  peer.move(1, 0, 2, 2);
  online_turn(CHO);
  keys({KEY_R, KEY_Y});
  online_turn(HAN);
  peer.read();
  EXPECT_EQ(peer.game.end, END_RESIGN);
  EXPECT_EQ(peer.game.winner, CHO);
  EXPECT_EQ(game_stop, 1);
  EXPECT_EQ(winner, CHO);
}

// A move made while the connection is lost waits, the status line says so,
// and the move is stored once when the link is back, even when the first
// answer was lost after the server had stored it.
TEST_F(OnlineTest, AMoveMadeWhileAwayIsSentOnce) {
  host_and_join();
  peer.move(1, 0, 2, 2);
  online_turn(CHO);
  const int16_t link = online_link();
  const uint64_t mark = graph_text_mark();
  broker_fake_set_lost(link, true);
  keys({digit(1), digit(9), digit(2), digit(7)});
  online_turn(HAN);
  EXPECT_EQ(record_length(), 2);
  EXPECT_EQ(broker_fake_stored(peer.keys.log_subject.c_str()), 3u);
  int looks = 0;
  bool said_lost = false;
  peer_backend.step = [&] {
    ++looks;
    if (looks == 50) {
      said_lost = graph_text_since(mark, "server lost,") && graph_text_since(mark, "reconnecting");
      broker_fake_lose_answers(link, true);
      broker_fake_set_lost(link, false);
    }
    if (looks == 100) broker_fake_lose_answers(link, false);
    peer.read();
    if (peer.game.moves.size() == 2 && peer.game.to_move == CHO) peer.move(6, 0, 5, 2);
  };
  online_turn(CHO);
  peer_backend.step = nullptr;
  EXPECT_TRUE(said_lost);
  EXPECT_EQ(record_length(), 3);
  EXPECT_EQ(broker_fake_stored(peer.keys.log_subject.c_str()), 5u);  // offer, join, three moves
}

// A person who thinks long enough sends a ping; a move made while that ping
// is still on its way (the connection lost meanwhile, as when a phone
// sleeps) stays on the board, and goes into the log after the ping.
TEST_F(OnlineTest, AMoveMadeWhileAPingIsOnItsWayStays) {
  host_and_join();
  peer.move(1, 0, 2, 2);
  online_turn(CHO);
  const int16_t link = online_link();
  bool slept = false;
  keys({digit(1), digit(9), digit(2), digit(7)});
  peer_backend.hold_at = 0;
  peer_backend.release = [&] {
    if (!slept) {
      broker_fake_set_lost(link, true);
      broker_fake_skip(PING_EVERY_MS + 1000);
      slept = true;
    }
    return true;
  };
  online_turn(HAN);
  peer_backend.release = nullptr;
  ASSERT_EQ(record_length(), 2);
  int fewest = record_length(), looks = 0;
  peer_backend.step = [&] {
    fewest = std::min(fewest, record_length());
    if (++looks == 50) broker_fake_set_lost(link, false);
    peer.read();
    if (peer.game.moves.size() == 2 && peer.game.to_move == CHO) peer.move(6, 0, 5, 2);
  };
  online_turn(CHO);
  peer_backend.step = nullptr;
  EXPECT_EQ(fewest, 2) << "the person's move was taken off the board";
  EXPECT_EQ(record_length(), 3);
  // Offer, join, CHO's move, the ping, HAN's move, CHO's move.
  ASSERT_EQ(broker_fake_stored(peer.keys.log_subject.c_str()), 6u);
  EXPECT_EQ(peer.game.moves[1].move.from_row, 9);
}

// A far side unheard for a few seconds is shown away on the status line.
TEST_F(OnlineTest, AnUnheardFarSideIsAway) {
  host_and_join();
  const uint64_t mark = graph_text_mark(), start = broker_clock_ms();
  bool said_away = false;
  peer_backend.step = [&] {
    if (broker_clock_ms() - start < 5500 || !peer.game.moves.empty()) return;
    said_away = graph_text_since(mark, "CHO away 5 s");
    peer.move(1, 0, 2, 2);
  };
  online_turn(CHO);
  peer_backend.step = nullptr;
  EXPECT_TRUE(said_away);
  EXPECT_EQ(record_length(), 1);
}

// Started again with --join and the code, either seat finds itself in the
// seat file and the game is rebuilt from the log.
TEST_F(OnlineTest, ARestartRebuildsTheGameFromTheLog) {
  host_and_join();
  first_two_moves(peer, peer_backend);
  const std::string code = online_game_code();
  const Board after = live_board;
  finish_online();
  prepare_new_game();
  online_options = OnlineOptions{};
  online_options.join = code;
  std::string message;
  ASSERT_TRUE(start_online(message)) << message;
  enter_online_game();
  EXPECT_EQ(online_near_side(), HAN);
  EXPECT_EQ(record_length(), 2);
  EXPECT_TRUE(same_board(live_board, after));
  EXPECT_EQ(side_to_move(), CHO);
  EXPECT_STREQ(side_kind_text(CHO), "ONLINE  ");
}

// What the command line's online game meets before the window, said in one
// line each.
TEST_F(OnlineTest, FaultsBeforeTheWindow) {
  struct Case {
    const char* name;
    std::function<std::string()> arrange;  // returns the code to join ("" to host)
    std::string expected;                   // with CODE for the code
  };
  const std::string url = "nats://127.0.0.1:4222";
  auto hosted = [&](uint32_t protocol, bool joined) {
    const std::string code = make_game_code();
    Peer host;
    host.open(code, SEAT_HOST);
    OnlineMessage offer;
    offer.kind = MSG_OFFER;
    offer.protocol = protocol;
    offer.rules = ONLINE_RULES;
    offer.host_side = HAN;
    offer.fen = write_fen(factory_board, CHO);
    OutgoingMessage out;
    EXPECT_TRUE(build_message(host.keys, host.seat, host.game, offer, out));
    host.write(out);
    if (joined) {
      Peer other;
      other.open(code, SEAT_JOINER);
      other.read();
      OutgoingMessage join;
      EXPECT_TRUE(build_join(other.keys, other.seat, other.game, "", join));
      other.write(join);
    }
    return code;
  };
  const Case cases[] = {
      {"unreachable", [] { broker_fake_set_reachable(false); return std::string(); },
       "Maru-do can't reach the server " + url + ": connection refused"},
      {"no such game", [] { return make_game_code(); }, "There is no game CODE on " + url},
      {"full", [&] { return hosted(ONLINE_PROTOCOL, true); }, "Game CODE already has two players"},
      {"another protocol", [&] { return hosted(2, false); },
       "Game CODE was offered for protocol 2, rules janggicasual; this Maru-do plays protocol 1, rules janggicasual"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    broker_fake_reset();
    const std::string code = c.arrange();
    online_options = OnlineOptions{};
    online_options.host = code.empty();
    online_options.join = code;
    std::string message;
    EXPECT_FALSE(start_online(message));
    std::string expected = c.expected;
    if (const size_t at = expected.find("CODE"); at != std::string::npos) expected.replace(at, 4, code);
    EXPECT_EQ(message, expected);
    EXPECT_FALSE(online_game());
  }
}

// This program joins a peer's game: the join is in the log before the
// window, the seat file remembers the seat, and the host's side is the far one.
TEST_F(OnlineTest, JoiningTakesTheOtherSide) {
  const std::string code = make_game_code();
  peer.open(code, SEAT_HOST);
  OutgoingMessage offer;
  ASSERT_TRUE(build_offer(peer.keys, peer.seat, CHO, "host", write_fen(factory_board, CHO), offer));
  peer.write(offer);
  online_options.join = code;
  std::string message;
  ASSERT_TRUE(start_online(message)) << message;
  peer.read();
  EXPECT_EQ(peer.game.phase, PHASE_PLAYING);
  EXPECT_EQ(online_near_side(), HAN);
  SeatSecret kept;
  std::ifstream in(seat_file_name(peer.keys), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  ASSERT_TRUE(decode_seat_file(peer.keys, bytes.str(), kept));
  EXPECT_EQ(kept.seat, SEAT_JOINER);
  EXPECT_EQ(fs::status(seat_file_name(peer.keys)).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// The far side's take-back request while the person thinks wakes the
// person's turn: the question box, and the accepted take-back ends the turn
// without a move, the far side to move again.
TEST_F(OnlineTest, AFarRequestWakesThePersonsTurn) {
  host_and_join();
  peer.move(1, 0, 2, 2);
  online_turn(CHO);
  const uint64_t mark = graph_text_mark();
  bool asked = false;
  peer_backend.step = [&] {
    if (asked) return;
    asked = true;
    peer.read();
    OutgoingMessage ask;
    ASSERT_TRUE(build_takeback(peer.keys, peer.seat, peer.game, ask));
    peer.write(ask);
  };
  keys({KEY_Y});
  peer_backend.hold_at = 0;
  peer_backend.release = [&] { return graph_text_since(mark, "Take Back ? (Y/N)"); };
  online_turn(HAN);
  peer_backend.step = nullptr;
  peer_backend.release = nullptr;
  EXPECT_EQ(peer_backend.next, 1u);
  EXPECT_EQ(record_length(), 0);
  EXPECT_EQ(side_to_move(), CHO);
  EXPECT_TRUE(same_board(live_board, factory_board));
}

// Hosting CHO: the host moves first, the joiner plays HAN.
TEST_F(OnlineTest, AHostOfChoMovesFirst) {
  online_options.host = true;
  online_options.host_side = CHO;
  std::string message;
  ASSERT_TRUE(start_online(message)) << message;
  enter_online_game();
  peer.open(online_game_code(), SEAT_JOINER);
  peer.read();
  OutgoingMessage join;
  ASSERT_TRUE(build_join(peer.keys, peer.seat, peer.game, "", join));
  peer.write(join);
  online_turn(CHO);  // the join
  EXPECT_EQ(online_near_side(), CHO);
  EXPECT_STREQ(side_kind_text(HAN), "ONLINE  ");
  keys({digit(1), digit(0), digit(2), digit(2)});
  online_turn(CHO);
  for (int i = 0; i < 100 && peer.game.moves.empty(); ++i) {
    online_pump(1);
    peer.read();
  }
  ASSERT_EQ(peer.game.moves.size(), 1u);
  EXPECT_EQ(side_of_seat(peer.game, SEAT_JOINER), HAN);
}

// An abort before the far side's first move ends the game with no winner:
// a box says so and the turn loop stops (the main menu follows).
TEST_F(OnlineTest, AnAbortEndsWithoutAWinner) {
  host_and_join();
  peer.simple(MSG_ABORT);
  const uint64_t mark = graph_text_mark();
  keys({KEY_Y});
  online_turn(CHO);
  EXPECT_EQ(online_log_game().end, END_ABORT);
  EXPECT_EQ(game_stop, 10);
  EXPECT_TRUE(graph_text_since(mark, "Game Aborted !"));
}
