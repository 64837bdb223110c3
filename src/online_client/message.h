// The online game's message lines: what a seat writes into the game's log,
// before it is sealed (seal.h) and after it is opened. One line, fields
// separated by single blanks, no newline:
//
//   MD1 <seat> <number> <reveal> <kind> [<field> ...]
//
//   seat     h (the host) or j (the joiner)
//   number   the message's number in its seat's sequence: 0, 1, 2, ...
//            (decimal, no leading zeros; below SEAT_CHAIN_LENGTH)
//   reveal   32 lower-case hex digits: R(number) of the seat's chain (seat.h)
//   kind and fields:
//     offer <protocol> <rules> <cho|han> <name> <placement> <w|b>
//                        the host's number 0: protocol version (1), rules
//                        (janggicasual), the host's side, the host's name,
//                        the start position as FEN (engine/fen.h)
//     join <protocol> <name>      the joiner's number 0
//     move <ply> <move>           ply = moves played before it (0, 1, ...);
//                                 move in md-engine's text ("b1c3", "e9e10";
//                                 a pass is the king's square twice, "e2e2")
//     takeback <ply>              asks to take back the asker's last move
//     answer <ply> <yes|no>       the opponent's answer to that request
//     resign | abort | claim | ping | bye
//
// A name is 1 to ONLINE_NAME_MAX bytes, written with every byte outside
// '!'..'~', and '%', as %XX (upper-case hex); an empty name is "-".
// Presence beats are lines of their own: "MD1 <seat> beat".
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/perft.h"
#include "online_client/seat.h"

constexpr uint32_t ONLINE_PROTOCOL = 1;
constexpr const char* ONLINE_RULES = "janggicasual";
constexpr size_t ONLINE_NAME_MAX = 24;
constexpr size_t ONLINE_LINE_MAX = 512;  // a longer line is malformed

enum MessageKind : int8_t {
  MSG_OFFER,
  MSG_JOIN,
  MSG_MOVE,
  MSG_TAKEBACK,
  MSG_ANSWER,
  MSG_RESIGN,
  MSG_ABORT,
  MSG_CLAIM,
  MSG_PING,
  MSG_BYE,
};
// "offer", "join", "move", ... as the line writes the kind.
const char* message_kind_name(MessageKind kind);

struct OnlineMessage {
  OnlineSeat seat = SEAT_HOST;
  uint32_t number = 0;
  ChainValue reveal{};
  MessageKind kind = MSG_PING;
  // offer and join
  uint32_t protocol = ONLINE_PROTOCOL;
  std::string rules;       // offer
  int16_t host_side = HAN; // offer: CHO or HAN
  std::string name;        // offer and join (decoded, 0..ONLINE_NAME_MAX bytes)
  std::string fen;         // offer: "<placement> <w|b>"
  // move, takeback, answer
  uint32_t ply = 0;
  Move move{};             // move (a pass: from equals to)
  bool yes = false;        // answer
};

// The line of message (names escaped; a name longer than ONLINE_NAME_MAX is
// cut to it). The fields a kind does not use are not written.
std::string encode_message(const OnlineMessage& message);

// Reads one line. True and the message in out when it is exactly a line
// encode_message writes (so a decoded line encodes back to the same bytes);
// false for anything else: another version, an unknown kind, a field
// missing, extra or malformed, a number too large, a square off the board,
// a line over ONLINE_LINE_MAX bytes. The offer's FEN is only read for its
// form here (two words, placement and side); the judge reads the position.
bool decode_message(std::string_view line, OnlineMessage& out);

// A presence beat's line, "MD1 h beat" or "MD1 j beat", and back.
std::string encode_beat(OnlineSeat seat);
bool decode_beat(std::string_view line, OnlineSeat& seat);
