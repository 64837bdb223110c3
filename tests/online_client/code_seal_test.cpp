// Game codes and their keys, sealing, the seat's chain and file, and the
// message lines.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/fen.h"
#include "online_client/game_code.h"
#include "online_client/message.h"
#include "online_client/seal.h"
#include "online_client/seat.h"

namespace {
// Bytes 0, 1, 2, ... each call: the logs and vectors of these tests are
// the same every run.
bool counting_source(uint8_t* out, size_t size) {
  // The count starts again at 0 on each call and wraps after 255, so two draws of the same size
  // get the same bytes: twelve bytes are 00 to 0b both times.
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(i);
  return true;
}
// Leaves the buffer untouched and reports failure. The tests that use it expect an empty string
// from make_game_code and from seal_payload.
bool failing_source(uint8_t*, size_t) { return false; }

// Replaces the program-wide random source while the object lives. It does not remember the source
// before it, so a nested one would end the outer override as well.
struct FixedRandom {
  explicit FixedRandom(RandomSource source) { set_random_source(source); }
  ~FixedRandom() { set_random_source(nullptr); }
};

// Derived on the first call and shared from then on, so a test run alone gets the same keys as one
// run after others.
const GameKeys& keys_a() {
  static const GameKeys keys = derive_game_keys("ABCDE-FGHJK");
  return keys;
}
// Differs from keys_a in the last symbol alone. K and M are neighbours here, since a typed L is
// read as 1.
const GameKeys& keys_b() {
  static const GameKeys keys = derive_game_keys("ABCDE-FGHJM");
  return keys;
}

TEST(GameCode, NewCodesHaveTheFormAndReadBackAsThemselves) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string code = make_game_code();
    // An assertion, because a failed draw gives an empty string and code[5] must not be read from
    // one.
    ASSERT_EQ(code.size(), 11u);
    EXPECT_EQ(code[5], '-');
    EXPECT_EQ(read_game_code(code), code);
    seen.insert(code);
  }
  // 50 draws make 1225 pairs among 2^50 codes, so even one repeat has a chance of about one in
  // 10^12; the bound of 45 is loose.
  EXPECT_GT(seen.size(), 45u);  // 50 bits each: repeats would mean a broken source
  {
    FixedRandom fixed(counting_source);
    // Holds only if the ten symbols come from one draw, a byte for each: the source restarts at 0,
    // so ten draws of one byte would give 00000-00000.
    EXPECT_EQ(make_game_code(), "01234-56789");
  }
  FixedRandom broken(failing_source);
  EXPECT_EQ(make_game_code(), "");
}

// Case, blanks and hyphens do not matter, wherever they stand, and i and l count as 1, o as 0, u
// as V. After that exactly ten symbols must remain; anything else gives the empty string, which is
// how the table marks a refusal.
TEST(GameCode, TypedCodesAreReadForgivingly) {
  const struct {
    const char* typed;
    const char* code;
  } cases[] = {
      {"ABCDE-FGHJK", "ABCDE-FGHJK"},
      {"abcde-fghjk", "ABCDE-FGHJK"},
      {"  ab cde\tfg-hjk ", "ABCDE-FGHJK"},
      {"ABCDEFGHJK", "ABCDE-FGHJK"},
      {"ilou0-12345", "110V0-12345"},  // look-alikes
      {"ABCDE-FGHJ", ""},              // nine symbols
      {"ABCDE-FGHJKM", ""},            // eleven
      {"ABCDE-FGHJ!", ""},
      {"ABCDE_FGHJK", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(read_game_code(c.typed), c.code) << c.typed;
  // The length is passed so that the zero byte stays in the string. Were it dropped like a blank,
  // the ten symbols ABCDEFGHJK would remain and the code would be accepted.
  EXPECT_EQ(read_game_code(std::string("ABCDE-FGHJ\0K", 12)), "");
}

// The derivation as a client in another language must reproduce it (the
// protocol's document quotes these; openssl kdf and dgst give the same).
TEST(GameCode, KeysOfACodeAreTheDocumentedOnes) {
  // Fixed values, because two clients meet only if they derive the same subjects and keys from the
  // code. The first eight digits after maru.g. return in the seat file's name, and id_prefix
  // starts the message ids.
  const GameKeys& k = keys_a();
  EXPECT_EQ(k.log_subject, "maru.g.1fe54fb62cebc57b4d961b05a81c1045");
  EXPECT_EQ(k.presence_subject, "maru.p.28358f4c9091e52033a118dcd41a9155");
  EXPECT_EQ(k.id_prefix, "89b43a8a29cd0d08");
  EXPECT_EQ(to_hex(k.cipher_key.data(), 32), "86939f45085e191b53f725b732516df9bcdf8bda3eae6b96fc0e2e7b75947132");
  EXPECT_EQ(to_hex(k.mac_key.data(), 32), "c29d80414d0eb2e05af65c35aa9c63f432640d7865ada17c94ec2069b01fe463");
  // One symbol apart: nothing in common.
  EXPECT_NE(keys_b().log_subject, k.log_subject);
  EXPECT_NE(keys_b().presence_subject, k.presence_subject);
  EXPECT_NE(keys_b().mac_key, k.mac_key);
}

TEST(Seal, OpensOnlyUnderItsCodeAndPurposeAndUnchanged) {
  const std::string line = "MD1 h 3 0123456789abcdef0123456789abcdef move 4 e7e6";
  const std::string sealed = seal_payload(keys_a(), SEAL_FOR_LOG, line);
  std::string out;
  ASSERT_TRUE(open_payload(keys_a(), SEAL_FOR_LOG, sealed, out));
  EXPECT_EQ(out, line);
  EXPECT_EQ(sealed.find("move"), std::string::npos);
  EXPECT_NE(seal_payload(keys_a(), SEAL_FOR_LOG, line), sealed);  // a fresh nonce each time
  EXPECT_FALSE(open_payload(keys_b(), SEAL_FOR_LOG, sealed, out));
  // out still held the line from the opening above, so this shows that a refused payload clears it
  // and leaves no earlier plaintext behind.
  EXPECT_TRUE(out.empty());
  // The same code with another purpose is refused, which keeps log messages, beats and seat files
  // from being taken for one another.
  EXPECT_FALSE(open_payload(keys_a(), SEAL_FOR_BEAT, sealed, out));
  EXPECT_FALSE(open_payload(keys_a(), SEAL_FOR_LOG, sealed.substr(0, sealed.size() - 1), out));
  EXPECT_FALSE(open_payload(keys_a(), SEAL_FOR_LOG, sealed + "A", out));
  EXPECT_FALSE(open_payload(keys_a(), SEAL_FOR_LOG, "MS1.", out));
  EXPECT_FALSE(open_payload(keys_a(), SEAL_FOR_LOG, line, out));
  // Every character changed, one at a time: never opens.
  for (size_t i = 0; i < sealed.size(); ++i) {
    // An A becomes B and anything else becomes A, so the copy differs at position i whatever stood
    // there. Writing A everywhere would leave some copies unchanged, and those would open.
    std::string changed = sealed;
    changed[i] = changed[i] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(open_payload(keys_a(), SEAL_FOR_LOG, changed, out)) << i;
  }
  // Empty and the longest plaintext seal; one byte more does not.
  ASSERT_TRUE(open_payload(keys_a(), SEAL_FOR_SEAT, seal_payload(keys_a(), SEAL_FOR_SEAT, ""), out));
  // A refusal leaves out empty too; it is the assertion above that tells an empty plaintext from a
  // failed opening.
  EXPECT_EQ(out, "");
  const std::string longest(SEAL_MAX_PLAINTEXT, 'x');
  ASSERT_TRUE(open_payload(keys_a(), SEAL_FOR_LOG, seal_payload(keys_a(), SEAL_FOR_LOG, longest), out));
  EXPECT_EQ(out, longest);
  // Text over the limit is refused with an empty result and not cut short.
  EXPECT_EQ(seal_payload(keys_a(), SEAL_FOR_LOG, longest + "x"), "");
  // Stays in force to the end of the test, so nothing that needs a nonce may follow except the
  // check that sealing fails without one.
  FixedRandom broken(failing_source);
  EXPECT_EQ(seal_payload(keys_a(), SEAL_FOR_LOG, line), "");
}

TEST(Seal, DocumentedVector) {
  FixedRandom fixed(counting_source);  // nonce 00 01 .. 0b
  // Sealing takes the text as plain bytes: this line's reveal, 00, is too short for
  // decode_message, yet it seals.
  EXPECT_EQ(seal_payload(keys_a(), SEAL_FOR_LOG, "MD1 j 1 00 ping"),
            "MS1.AAECAwQFBgcICQoLrdjftdPLVGjsPHkHvapGYcZsOaV9vVULADRsimA3UD26m2EMBXnJexEUGVDSvHQ");
}

// Reveals are published from number 0 upwards, while chain_step leads from a later one to the one
// before. To check number n against a known number m, a reader steps n - m times and compares, so
// a later reveal proves itself by an earlier one.
TEST(SeatChain, RevealsVerifyBackToAnyEarlierOneAndNoOtherWay) {
  FixedRandom fixed(counting_source);
  SeatSecret s, other;
  // With the counting source the secret is the same in each run, which the two fixed reveals below
  // depend on.
  ASSERT_TRUE(new_seat_secret(SEAT_HOST, s));
  EXPECT_EQ(to_hex(chain_reveal(s, 0).data(), 16), "6c2a0218f8f394e965ee82ebe5a30465");
  EXPECT_EQ(to_hex(chain_reveal(s, 1).data(), 16), "f81391e610f153702f51a648515522f8");
  EXPECT_EQ(chain_step(chain_reveal(s, 1)), chain_reveal(s, 0));
  other = s;
  // One flipped bit makes another secret. A second new_seat_secret would not do, because the
  // counting source would hand it the same bytes as s.
  other.secret[31] ^= 1;
  const ChainValue r0 = chain_reveal(s, 0), r5 = chain_reveal(s, 5);
  EXPECT_TRUE(chain_verifies(chain_reveal(s, 1), 1, r0, 0));
  EXPECT_TRUE(chain_verifies(r5, 5, r0, 0));                        // a gap
  EXPECT_TRUE(chain_verifies(chain_reveal(s, 6), 6, r5, 5));
  // Five steps lead from r5 to r0; claiming number 6 asks for six, which overshoots.
  EXPECT_FALSE(chain_verifies(r5, 6, r0, 0));                       // claims another number
  EXPECT_FALSE(chain_verifies(chain_reveal(other, 1), 1, r0, 0));   // another secret
  EXPECT_FALSE(chain_verifies(r0, 0, r0, 0));                       // not after the known one
  EXPECT_FALSE(chain_verifies(r5, 5, r5, 5));
  // At most SEAT_MAX_SKIP ahead, and never past the chain's end.
  EXPECT_TRUE(chain_verifies(chain_reveal(s, SEAT_MAX_SKIP), SEAT_MAX_SKIP, r0, 0));
  // The reveal is genuine and only the distance is refused, which bounds the hashing that one
  // message can cause.
  EXPECT_FALSE(chain_verifies(chain_reveal(s, SEAT_MAX_SKIP + 1), SEAT_MAX_SKIP + 1, r0, 0));
  const uint32_t end = SEAT_CHAIN_LENGTH;
  const ChainValue before_last = chain_reveal(s, end - 2), last = chain_reveal(s, end - 1);
  // Numbers run from 0 to SEAT_CHAIN_LENGTH - 1, so this is the last message a seat can send.
  EXPECT_TRUE(chain_verifies(last, end - 1, before_last, end - 2));
  EXPECT_FALSE(chain_verifies(chain_step(last), end, last, end - 1));
}

TEST(SeatChain, MessageIdsNameSeatNumberAndSecret) {
  SeatSecret h, j;
  ASSERT_TRUE(new_seat_secret(SEAT_HOST, h));
  ASSERT_TRUE(new_seat_secret(SEAT_JOINER, j));
  const std::string id = message_id(keys_a(), h, 7);
  // The id depends on nothing but code, secret and number, so a message built a second time
  // carries the same id.
  EXPECT_EQ(id, message_id(keys_a(), h, 7));
  EXPECT_EQ(id.substr(0, 21), "89b43a8a29cd0d08-h-7-");
  EXPECT_EQ(id.size(), 21u + 16u);
  EXPECT_NE(id, message_id(keys_a(), h, 8));
  EXPECT_EQ(message_id(keys_a(), j, 7).substr(0, 21), "89b43a8a29cd0d08-j-7-");
  SeatSecret h2 = h;
  // The part before the last hyphen comes from the code, the seat and the number and stays as it
  // was; the sixteen characters after it change with the secret.
  h2.secret[0] ^= 1;
  EXPECT_NE(message_id(keys_a(), h2, 7), id);  // the opponent cannot know it
}

TEST(SeatFile, HoldsTheSeatSealedUnderTheCodeOnly) {
  SeatSecret s;
  ASSERT_TRUE(new_seat_secret(SEAT_JOINER, s));
  // The name follows from the code alone, so the file can be found before it is opened.
  EXPECT_EQ(seat_file_name(keys_a()), "1FE54FB6.MDS");
  const std::string file = encode_seat_file(keys_a(), s);
  // An assertion, because back() on an empty string is undefined.
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.back(), '\n');
  EXPECT_EQ(file.find(to_hex(s.secret.data(), s.secret.size())), std::string::npos);
  SeatSecret back;
  ASSERT_TRUE(decode_seat_file(keys_a(), file, back));
  EXPECT_EQ(back.seat, SEAT_JOINER);
  EXPECT_EQ(back.secret, s.secret);
  EXPECT_FALSE(decode_seat_file(keys_b(), file, back));
  EXPECT_FALSE(decode_seat_file(keys_a(), file.substr(1), back));
  EXPECT_FALSE(decode_seat_file(keys_a(), "", back));
  // A log payload is no seat file, even under the same code.
  EXPECT_FALSE(decode_seat_file(keys_a(), seal_payload(keys_a(), SEAL_FOR_LOG, "MDSEAT1 h " + std::string(64, '0')), back));
  // The same text as in the refusal above, now sealed for the seat file: it opens, so the purpose
  // was the sole reason for that refusal.
  EXPECT_TRUE(decode_seat_file(keys_a(), seal_payload(keys_a(), SEAL_FOR_SEAT, "MDSEAT1 h " + std::string(64, '0')), back));
  // Opening is not enough: the seat letter must be h or j, and the secret must be 64 hex digits,
  // 32 bytes.
  EXPECT_FALSE(decode_seat_file(keys_a(), seal_payload(keys_a(), SEAL_FOR_SEAT, "MDSEAT1 x " + std::string(64, '0')), back));
  EXPECT_FALSE(decode_seat_file(keys_a(), seal_payload(keys_a(), SEAL_FOR_SEAT, "MDSEAT1 h " + std::string(63, '0')), back));
}

// A reveal of 16 bytes in hex with the blanks on both sides, so that the lines below join up
// without further separators.
const std::string R = " 0123456789abcdef0123456789abcdef ";

TEST(MessageLine, EveryKindReadsAndWritesBackTheSameBytes) {
  const std::string lines[] = {
      "MD1 h 0" + R + "offer 1 janggicasual han Kim%20Jun-ho " + startpos_fen(),
      "MD1 h 0" + R + "offer 1 janggicasual cho %EA%B9%80 4k4/9/9/9/9/9/9/9/9/4K4 b",
      "MD1 h 0" + R + "offer 7 janggi cho - " + startpos_fen(),
      "MD1 j 0" + R + "join 1 %2D",
      "MD1 j 12" + R + "move 0 b1c3",
      "MD1 h 8191" + R + "move 41 e9e10",
      "MD1 j 2" + R + "move 3 e2e2",
      "MD1 h 3" + R + "takeback 17",
      "MD1 j 4" + R + "answer 17 yes",
      "MD1 j 4" + R + "answer 0 no",
      "MD1 h 1" + R + "resign",
      "MD1 h 1" + R + "abort",
      "MD1 h 1" + R + "claim",
      "MD1 h 1" + R + "ping",
      "MD1 j 1" + R + "bye",
  };
  for (const std::string& line : lines) {
    // A new message for each line, so that no field left by an earlier kind can hide one that was
    // not read.
    OnlineMessage m;
    ASSERT_TRUE(decode_message(line, m)) << line;
    EXPECT_EQ(encode_message(m), line);
  }
  OnlineMessage m;
  ASSERT_TRUE(decode_message("MD1 h 0" + R + "offer 1 janggicasual cho Kim%20Jun-ho " + startpos_fen(), m));
  EXPECT_EQ(m.name, "Kim Jun-ho");
  EXPECT_EQ(m.host_side, CHO);
  EXPECT_EQ(m.fen, startpos_fen());
  ASSERT_TRUE(decode_message("MD1 j 0" + R + "join 1 %2D", m));
  // A lone hyphen stands for no name, so a player really called "-" is written %2D; a hyphen
  // inside a longer name needs no escape.
  EXPECT_EQ(m.name, "-");
  ASSERT_TRUE(decode_message("MD1 j 0" + R + "join 1 -", m));
  EXPECT_EQ(m.name, "");
  ASSERT_TRUE(decode_message("MD1 h 8191" + R + "move 41 e9e10", m));
  EXPECT_EQ(m.number, 8191u);
  EXPECT_EQ(m.ply, 41u);
  // Columns count from a = 0 and rows from rank 1 = 0, so e9e10 goes from column 4 to row 9.
  EXPECT_EQ(m.move.from_col, 4);
  EXPECT_EQ(m.move.to_row, 9);
  // A long name is cut to the most a line carries.
  m.kind = MSG_JOIN;
  // Writing cuts a long name, while reading refuses one: the table of refused lines has a join
  // with 25 letters.
  m.name = std::string(40, 'n');
  OnlineMessage back;
  ASSERT_TRUE(decode_message(encode_message(m), back));
  EXPECT_EQ(back.name, std::string(ONLINE_NAME_MAX, 'n'));
}

TEST(MessageLine, AnythingElseIsRefused) {
  // Reading is this strict so that a message has one spelling, and a line that was accepted is
  // written back byte for byte.
  const std::string lines[] = {
      "",
      "MD1",
      "MD2 h 1" + R + "ping",
      "MD1 x 1" + R + "ping",
      "MD1 h 01" + R + "ping",                        // leading zero
      "MD1 h 8192" + R + "ping",                      // past the chain
      "MD1 h 99999999999" + R + "ping",
      "MD1 h 1 0123456789ABCDEF0123456789abcdef ping",  // upper-case reveal
      "MD1 h 1 0123456789abcdef0123456789abcde ping",   // short reveal
      "MD1 h 1" + R + "pong",
      "MD1 h 1" + R + "ping ",
      "MD1 h 1" + R + "ping extra",
      "MD1  h 1" + R + "ping",
      "MD1 h 1" + R + "move 3",
      "MD1 h 1" + R + "move 3 j1j2",                  // off the board
      "MD1 h 1" + R + "move 3 e0e1",
      "MD1 h 1" + R + "move 3 E1E2",
      "MD1 h 1" + R + "move -3 e1e2",
      "MD1 h 1" + R + "answer 3 maybe",
      "MD1 h 1" + R + "takeback",
      "MD1 j 0" + R + "join 1 %41bc",                 // escapes a byte that needs none
      "MD1 j 0" + R + "join 1 %4",
      "MD1 j 0" + R + "join 1 %zz",
      "MD1 j 0" + R + "join 1 " + std::string(25, 'n'),
      "MD1 j 0" + R + "join 1",
      "MD1 h 0" + R + "offer 1 janggicasual red - " + startpos_fen(),
      "MD1 h 0" + R + "offer 1 janggicasual han - 9/9/9 w",           // not ten ranks
      "MD1 h 0" + R + "offer 1 janggicasual han - 4k4/9/9/9/9/9/9/9/9/4K4 x",
      "MD1 h 0" + R + "offer 1 Janggi han - " + startpos_fen(),
      "MD1 h 0" + R + "offer 1 janggicasual han - " + startpos_fen() + " - - 0 1",
      "MD1 h 1" + R + "ping\n",
      "MD1 h 1" + R + std::string("ping\0", 5),
      "MD1 h 1" + R + "takeback " + std::string(600, '1'),
  };
  for (const std::string& line : lines) {
    OnlineMessage m;
    EXPECT_FALSE(decode_message(line, m)) << line;
  }
}

TEST(PresenceBeat, SealedForBeatsOnly) {
  // Starts as the other seat, so the check below passes only if decode_beat writes its answer.
  // This test handles the bare beat text; build_beat and open_beat add the sealing.
  OnlineSeat seat = SEAT_HOST;
  EXPECT_TRUE(decode_beat(encode_beat(SEAT_JOINER), seat));
  EXPECT_EQ(seat, SEAT_JOINER);
  EXPECT_FALSE(decode_beat("MD1 x beat", seat));
  EXPECT_FALSE(decode_beat("MD1 h beat ", seat));
}
}  // namespace
