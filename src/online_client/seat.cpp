/*
 * Makes and checks a seat's hash chain and stores its secret in a sealed file. Reveals are
 * computed from the top of the chain down, with marks_of caching points along the way in
 * chain_marks, while chain_verifies needs only an earlier reveal and no secret. message_id builds
 * on chain_reveal, and the file functions on seal_payload and open_payload.
 */
#include "online_client/seat.h"

#include <cstring>

#include "online_client/seal.h"

char seat_letter(OnlineSeat seat) { return seat == SEAT_JOINER ? 'j' : 'h'; }

bool new_seat_secret(OnlineSeat seat, SeatSecret& out) {
  out.seat = seat;
  return random_bytes(out.secret.data(), out.secret.size());
}

ChainValue chain_step(const ChainValue& value) {
  // Ten is the length of the text without its terminating zero, which is not hashed.
  uint8_t input[10 + 16];
  std::memcpy(input, "maru chain", 10);
  std::memcpy(input + 10, value.data(), value.size());
  const Sha256Digest d = sha256(input, sizeof input);
  ChainValue out;
  std::memcpy(out.data(), d.data(), out.size());
  return out;
}

namespace {
// Every 64th value of a chain from its top, kept for the last two secrets
// used (the two seats of a game), so a reveal costs at most 63 steps after
// the first.
constexpr uint32_t MARK_EVERY = 64;
// marks[k] holds the value 64 * k steps below the top, so 8192 / 64 + 1 = 129 entries include both
// ends.
struct ChainMarks {
  bool filled = false;
  std::array<uint8_t, 32> secret{};
  ChainValue marks[SEAT_CHAIN_LENGTH / MARK_EVERY + 1];
};
ChainMarks chain_marks[2];
int next_marks = 0;

const ChainMarks& marks_of(const SeatSecret& seat) {
  for (const ChainMarks& m : chain_marks)
    if (m.filled && m.secret == seat.secret) return m;
  // Secrets not in the cache take the two slots in turn, so a third one overwrites the older. The
  // returned reference is good only until then; chain_reveal copies its value at once.
  ChainMarks& m = chain_marks[next_marks];
  next_marks = 1 - next_marks;
  // The chain's top, H^0, is the secret folded to 16 bytes by one hash of
  // the whole secret; each step down is chain_step.
  uint8_t input[11 + 32];
  std::memcpy(input, "maru secret", 11);
  std::memcpy(input + 11, seat.secret.data(), seat.secret.size());
  const Sha256Digest top = sha256(input, sizeof input);
  ChainValue value;
  std::memcpy(value.data(), top.data(), value.size());
  // The bound is inclusive so that the last mark, the anchor at step 8192, is stored too.
  for (uint32_t i = 0; i <= SEAT_CHAIN_LENGTH; ++i) {
    if (i % MARK_EVERY == 0) m.marks[i / MARK_EVERY] = value;
    value = chain_step(value);
  }
  m.secret = seat.secret;
  m.filled = true;
  return m;
}
}  // namespace

ChainValue chain_reveal(const SeatSecret& seat, uint32_t number) {
  if (number >= SEAT_CHAIN_LENGTH) return ChainValue{};
  // Higher numbers lie nearer the top. Number 0 takes 8192 steps, which is mark 128 exactly;
  // number 100 takes 8092, so it starts from mark 126 (step 8064) and hashes 28 times more.
  const uint32_t steps = SEAT_CHAIN_LENGTH - number;  // from the top
  ChainValue value = marks_of(seat).marks[steps / MARK_EVERY];
  for (uint32_t i = 0; i < steps % MARK_EVERY; ++i) value = chain_step(value);
  return value;
}

bool chain_verifies(const ChainValue& reveal, uint32_t number, const ChainValue& known, uint32_t known_number) {
  // The first test must come before the subtraction, which is unsigned and would wrap for an older
  // number.
  if (number <= known_number || number - known_number > SEAT_MAX_SKIP || number >= SEAT_CHAIN_LENGTH) return false;
  ChainValue value = reveal;
  // From known number 5 to number 8 this hashes three times.
  for (uint32_t i = known_number; i < number; ++i) value = chain_step(value);
  return equal_in_constant_time(value.data(), known.data(), value.size());
}

std::string message_id(const GameKeys& keys, const SeatSecret& seat, uint32_t number) {
  const ChainValue reveal = chain_reveal(seat, number);
  uint8_t input[7 + 16];
  std::memcpy(input, "maru id", 7);
  std::memcpy(input + 7, reveal.data(), reveal.size());
  const Sha256Digest d = sha256(input, sizeof input);
  return keys.id_prefix + "-" + seat_letter(seat.seat) + "-" + std::to_string(number) + "-" + to_hex(d.data(), 8);
}

std::string seat_file_name(const GameKeys& keys) {
  // Takes the eight characters after the subject's prefix, so the name depends on the game alone
  // and is the same for both seats.
  std::string name = keys.log_subject.substr(std::strlen(ONLINE_LOG_PREFIX), 8);
  for (char& c : name)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return name + ".MDS";
}

std::string encode_seat_file(const GameKeys& keys, const SeatSecret& seat) {
  const std::string line =
      std::string("MDSEAT1 ") + seat_letter(seat.seat) + " " + to_hex(seat.secret.data(), seat.secret.size());
  // Sealing draws a new nonce, so the same seat gives different contents each time.
  const std::string sealed = seal_payload(keys, SEAL_FOR_SEAT, line);
  return sealed.empty() ? "" : sealed + "\n";
}

bool decode_seat_file(const GameKeys& keys, const std::string& contents, SeatSecret& out) {
  std::string_view text(contents);
  // Drops one final newline at most; a text without it also opens.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::string line;
  if (!open_payload(keys, SEAL_FOR_SEAT, text, line)) return false;
  // "MDSEAT1 h " + 64 hex digits
  if (line.size() != 10 + 64 || line.compare(0, 8, "MDSEAT1 ") != 0 || line[9] != ' ') return false;
  if (line[8] != 'h' && line[8] != 'j') return false;
  SeatSecret seat;
  seat.seat = line[8] == 'j' ? SEAT_JOINER : SEAT_HOST;
  if (!from_hex(std::string_view(line).substr(10), seat.secret.data(), seat.secret.size())) return false;
  // Reached only when all parts were read, so a failure leaves out unchanged.
  out = seat;
  return true;
}
