// Sealing: every payload that leaves the program (log messages, presence
// beats, the seat's file) is encrypted and authenticated under the game's
// keys, so only someone with the code can read or write it.
//
// Format, as text: "MS1." + base64url(nonce[12] || ciphertext || tag[32]),
// where ciphertext = ChaCha20(cipher_key, nonce, counter 1) XOR plaintext
// and tag = HMAC-SHA256(mac_key, purpose || 0x00 || nonce || ciphertext)
// (encrypt-then-MAC). The purpose ("log", "beat" or "seat") is not sent: a
// payload sealed for one purpose never opens as another.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "online_client/game_code.h"

constexpr const char* SEAL_FOR_LOG = "log";
constexpr const char* SEAL_FOR_BEAT = "beat";
constexpr const char* SEAL_FOR_SEAT = "seat";
// The longest plaintext seal and open take (a message line is far shorter).
constexpr size_t SEAL_MAX_PLAINTEXT = 4096;

// Seals plaintext (at most SEAL_MAX_PLAINTEXT bytes) for purpose with a
// fresh random nonce. Returns the sealed text, or "" when the plaintext is
// too long or the random source failed.
std::string seal_payload(const GameKeys& keys, std::string_view purpose, std::string_view plaintext);

// Opens a sealed text for purpose: true and the plaintext in out when the
// tag holds; false (out cleared) for anything else — another code, another
// purpose, a changed byte, a wrong length, not "MS1." at all.
bool open_payload(const GameKeys& keys, std::string_view purpose, std::string_view sealed, std::string& out);
