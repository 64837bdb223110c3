// A seat's proof of authorship: a hash chain. Each seat (the host, the
// joiner) has a 32-byte secret s that never leaves the program but sealed in
// the seat's file. With H(x) = the first 16 bytes of SHA-256("maru chain" ||
// x), T = the first 16 bytes of SHA-256("maru secret" || s) and
// N = SEAT_CHAIN_LENGTH, the seat's message number k (0, 1, 2, ...) carries
// the reveal R(k) = H^(N-k)(T). Message 0 (the offer, the join)
// commits the anchor R(0); a later message k is the seat's when hashing its
// reveal (k - j) times gives the reveal of the seat's last accepted message
// j. The opponent sees only reveals already used, and cannot go back up the
// chain, so cannot write a message the seat did not.
//
// A reveal binds the seat, not the text beside it: it must be seen only
// once its message is stored. Players read the log through the stream's
// consumers, which deliver stored messages only, and may not listen on the
// log subjects (the server's permissions), so a publish the server refused
// (expected last seq) shows its reveal to nobody. Even so, a refused
// message is sent again unchanged under the same number, never replaced by
// another.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "online_client/game_code.h"

using ChainValue = std::array<uint8_t, 16>;

enum OnlineSeat : int8_t { SEAT_HOST = 0, SEAT_JOINER = 1 };
// 'h' for the host, 'j' for the joiner, as the message line writes them.
char seat_letter(OnlineSeat seat);

// The most messages one seat can write in one game (its numbers are
// 0..SEAT_CHAIN_LENGTH - 1). At a ping every 20 s on its own turn that is
// some forty hours of a seat's own turns.
constexpr uint32_t SEAT_CHAIN_LENGTH = 8192;

struct SeatSecret {
  OnlineSeat seat = SEAT_HOST;
  std::array<uint8_t, 32> secret{};
};

// A new secret for seat from random_bytes; false when the source failed.
bool new_seat_secret(OnlineSeat seat, SeatSecret& out);

// H, one step down the chain (towards the anchor).
ChainValue chain_step(const ChainValue& value);
// R(number) of the seat's chain; number must be below SEAT_CHAIN_LENGTH
// (a larger one gives the anchor's all-zero placeholder, never a real reveal).
ChainValue chain_reveal(const SeatSecret& seat, uint32_t number);
// A seat's numbers go up by one; a message may skip at most this many
// beyond the seat's last accepted one, so checking a reveal never costs
// more than this many hashes (a flood of far-off numbers stalls nothing).
constexpr uint32_t SEAT_MAX_SKIP = 16;

// True when hashing `reveal` (number - known_number) times gives `known`,
// the reveal of the seat's accepted message known_number; false when
// number <= known_number, number - known_number > SEAT_MAX_SKIP or
// number >= SEAT_CHAIN_LENGTH.
bool chain_verifies(const ChainValue& reveal, uint32_t number, const ChainValue& known, uint32_t known_number);

// The message id of the seat's message `number` for the server's duplicate
// window: keys.id_prefix + "-" + seat letter + "-" + number + "-" + 16 hex
// digits of SHA-256("maru id" || R(number)). The same message sent again
// gets the same id; nobody without the seat's secret can know it before the
// message is published, so the opponent cannot take it first.
std::string message_id(const GameKeys& keys, const SeatSecret& seat, uint32_t number);

// --- the seat's file in the working folder ---------------------------------
// It lets `--join=CODE` come back to either seat. Its bytes are one sealed
// text (purpose SEAL_FOR_SEAT) of the line "MDSEAT1 <h|j> <64 hex digits of
// the secret>" and a newline: without the code nothing in it can be read.
// The writer creates it with mode 0600.

// The file's name for a game: 8 upper-case hex digits of its log subject
// and ".MDS", e.g. "1A2B3C4D.MDS".
std::string seat_file_name(const GameKeys& keys);
// The file's contents for seat; "" when the random source failed.
std::string encode_seat_file(const GameKeys& keys, const SeatSecret& seat);
// Reads a file's contents: true and the seat when it was written by
// encode_seat_file under the same code; false for anything else.
bool decode_seat_file(const GameKeys& keys, const std::string& contents, SeatSecret& out);
