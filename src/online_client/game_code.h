// Game codes and everything derived from one. A code is ten symbols of the
// 32-letter alphabet 0-9 A-Z without I, L, O and U (about 50 bits), shown as
// "XXXXX-XXXXX". It is the only key to its game: the log's subject, the
// presence subject, the message id prefix and the sealing keys all come
// from it through a slow derivation (PBKDF2), so the server, which sees
// subjects and stored bytes, learns nothing it could play or read with.
//
// Server layout (the server's configuration follows it): one stream holds
// every game, with the subjects "maru.g.>" stored; each game's log is the
// subject ONLINE_LOG_PREFIX + 32 hex digits; presence beats travel on
// ONLINE_PRESENCE_PREFIX + 32 hex digits and are never stored.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "online_client/crypto.h"

constexpr const char* ONLINE_LOG_PREFIX = "maru.g.";       // stored: the game's log
constexpr const char* ONLINE_PRESENCE_PREFIX = "maru.p.";  // not stored: beats
constexpr const char* ONLINE_CODE_ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr int ONLINE_CODE_SYMBOLS = 10;
// The derivation's fixed salt and iteration count (part of the protocol).
constexpr const char* ONLINE_KEY_SALT = "maru-do online 1";
constexpr uint32_t ONLINE_KEY_ROUNDS = 10000;

// A new code "XXXXX-XXXXX" from random_bytes; "" when the source failed.
std::string make_game_code();

// The code as typed, read forgivingly: letters in either case, blanks and
// hyphens anywhere ignored, I and L read as 1, O as 0, U as V. Returns the
// canonical "XXXXX-XXXXX", or "" when it is not ten symbols of the alphabet.
std::string read_game_code(std::string_view typed);

// What a code gives. Every field is derived; none is sent anywhere but the
// subjects and the id prefix.
struct GameKeys {
  std::string code;              // canonical "XXXXX-XXXXX"
  std::string log_subject;       // "maru.g." + 32 hex digits
  std::string presence_subject;  // "maru.p." + 32 hex digits
  std::string id_prefix;         // 16 hex digits, first part of every message id
  Sha256Digest cipher_key{};     // ChaCha20 key of every sealed payload
  Sha256Digest mac_key{};        // HMAC key of every sealed payload
};

// Derives the keys of a canonical code (read_game_code's output). The
// derivation costs ONLINE_KEY_ROUNDS HMACs: do it once per game.
GameKeys derive_game_keys(const std::string& code);
