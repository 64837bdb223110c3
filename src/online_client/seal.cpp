/*
 * Encrypts a text and then tags the nonce and ciphertext, and opens it in the reverse order: tag
 * first, decryption after. Both directions build the tag through seal_tag, so they must pass it
 * the same purpose and bytes.
 */
#include "online_client/seal.h"

#include <cstring>

namespace {
constexpr size_t NONCE = 12, TAG = 32;
constexpr const char* SEAL_MARK = "MS1.";

Sha256Digest seal_tag(const GameKeys& keys, std::string_view purpose, const std::string& nonce_and_text) {
  // The zero byte marks where the purpose ends, so purpose and nonce cannot run together into the
  // same input.
  std::string input(purpose);
  input += '\0';
  input += nonce_and_text;
  return hmac_sha256(keys.mac_key, input);
}
}  // namespace

std::string seal_payload(const GameKeys& keys, std::string_view purpose, std::string_view plaintext) {
  if (plaintext.size() > SEAL_MAX_PLAINTEXT) return "";
  std::string body(NONCE + plaintext.size(), '\0');
  uint8_t* bytes = reinterpret_cast<uint8_t*>(body.data());
  if (!random_bytes(bytes, NONCE)) return "";
  std::memcpy(bytes + NONCE, plaintext.data(), plaintext.size());
  // Encrypts in place behind the nonce, which stays readable because opening needs it.
  chacha20_xor(keys.cipher_key.data(), bytes, 1, bytes + NONCE, plaintext.size());
  const Sha256Digest tag = seal_tag(keys, purpose, body);
  body.append(reinterpret_cast<const char*>(tag.data()), tag.size());
  return SEAL_MARK + to_base64url(body.data(), body.size());
}

bool open_payload(const GameKeys& keys, std::string_view purpose, std::string_view sealed, std::string& out) {
  out.clear();
  // With the four-byte mark, the limit below comes to 4 + 4140 * 4 / 3 + 4 = 5528 characters.
  const size_t mark = std::strlen(SEAL_MARK);
  // Longer texts are refused before decoding: nothing sealed is that long.
  if (sealed.size() < mark || sealed.substr(0, mark) != SEAL_MARK ||
      sealed.size() > mark + (NONCE + SEAL_MAX_PLAINTEXT + TAG) * 4 / 3 + 4)
    return false;
  std::string body;
  // The minimum size keeps the subtraction below from wrapping; exactly 44 bytes is an empty
  // plaintext.
  if (!from_base64url(sealed.substr(mark), body) || body.size() < NONCE + TAG) return false;
  const std::string signed_part = body.substr(0, body.size() - TAG);
  const Sha256Digest tag = seal_tag(keys, purpose, signed_part);
  if (!equal_in_constant_time(tag.data(), body.data() + signed_part.size(), TAG)) return false;
  out = signed_part.substr(NONCE);
  uint8_t* text = reinterpret_cast<uint8_t*>(out.data());
  // XOR with the same key, nonce and counter restores the plaintext.
  chacha20_xor(keys.cipher_key.data(), reinterpret_cast<const uint8_t*>(signed_part.data()), 1, text, out.size());
  return true;
}
