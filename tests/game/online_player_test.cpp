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
  int idle = 0;
  void wait(uint64_t deadline_ms, bool want_key) override {
    if (step) step();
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
