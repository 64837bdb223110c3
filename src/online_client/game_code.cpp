/*
 * Makes game codes, reads typed ones and turns a code into subjects and keys. Typed text must go
 * through read_game_code first, because derive_game_keys hashes the string as it stands, hyphen
 * included, and another spelling would give other keys.
 */
#include "online_client/game_code.h"

#include <cstring>

std::string make_game_code() {
  uint8_t bytes[ONLINE_CODE_SYMBOLS];
  if (!random_bytes(bytes, sizeof bytes)) return "";
  std::string code;
  for (int i = 0; i < ONLINE_CODE_SYMBOLS; ++i) {
    if (i == ONLINE_CODE_SYMBOLS / 2) code += '-';
    code += ONLINE_CODE_ALPHABET[bytes[i] & 31];  // 256 is a multiple of 32: every symbol equally likely
  }
  return code;
}

std::string read_game_code(std::string_view typed) {
  std::string symbols;
  for (const char raw : typed) {
    if (raw == ' ' || raw == '\t' || raw == '-') continue;
    char c = raw >= 'a' && raw <= 'z' ? static_cast<char>(raw - 'a' + 'A') : raw;
    if (c == 'I' || c == 'L') c = '1';
    if (c == 'O') c = '0';
    if (c == 'U') c = 'V';
    // strchr also finds the string's closing zero, so a zero byte must be ruled out first.
    if (c == 0 || std::strchr(ONLINE_CODE_ALPHABET, c) == nullptr) return "";
    if (symbols.size() == ONLINE_CODE_SYMBOLS) return "";
    symbols += c;
  }
  if (symbols.size() != ONLINE_CODE_SYMBOLS) return "";
  return symbols.substr(0, 5) + "-" + symbols.substr(5);
}

GameKeys derive_game_keys(const std::string& code) {
  GameKeys keys;
  keys.code = code;
  Sha256Digest master;
  // The slow step runs once; each value below is then one HMAC of master under its own label. Both
  // players must use the same labels to meet on the same subjects.
  pbkdf2_hmac_sha256(code, ONLINE_KEY_SALT, ONLINE_KEY_ROUNDS, master.data(), master.size());
  const Sha256Digest log = hmac_sha256(master, "log subject");
  const Sha256Digest presence = hmac_sha256(master, "presence subject");
  const Sha256Digest id = hmac_sha256(master, "message id");
  keys.log_subject = std::string(ONLINE_LOG_PREFIX) + to_hex(log.data(), 16);
  keys.presence_subject = std::string(ONLINE_PRESENCE_PREFIX) + to_hex(presence.data(), 16);
  keys.id_prefix = to_hex(id.data(), 8);
  keys.cipher_key = hmac_sha256(master, "seal cipher");
  keys.mac_key = hmac_sha256(master, "seal mac");
  return keys;
}
