// The few cryptographic building blocks an online game needs, written here
// so that the same code builds for the desktop and for the web page: SHA-256
// (FIPS 180-4), HMAC-SHA256 (RFC 2104), PBKDF2-HMAC-SHA256 (RFC 8018) and the
// ChaCha20 stream cipher (RFC 8439, 96-bit nonce, 32-bit block counter), and
// the one source of random bytes every secret and nonce comes from.
//
// Small and clear rather than fast: a game seals a few short lines a minute.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using Sha256Digest = std::array<uint8_t, 32>;

// SHA-256 of size bytes at data.
Sha256Digest sha256(const void* data, size_t size);
inline Sha256Digest sha256(std::string_view text) { return sha256(text.data(), text.size()); }

// HMAC-SHA256 of message under key (any length).
Sha256Digest hmac_sha256(const void* key, size_t key_size, const void* message, size_t message_size);
inline Sha256Digest hmac_sha256(const Sha256Digest& key, std::string_view message) {
  return hmac_sha256(key.data(), key.size(), message.data(), message.size());
}

// PBKDF2-HMAC-SHA256: out_size bytes into out from password and salt with
// the given number of iterations (at least 1).
void pbkdf2_hmac_sha256(std::string_view password, std::string_view salt, uint32_t iterations, uint8_t* out,
                        size_t out_size);

// ChaCha20: XORs size bytes at data in place with the key stream of key and
// nonce, starting at block `counter` (so encrypting and decrypting are the
// same call).
void chacha20_xor(const uint8_t key[32], const uint8_t nonce[12], uint32_t counter, uint8_t* data, size_t size);

// True when the two byte strings are equal, in a time that depends only on
// their sizes (for tags and hash-chain values).
bool equal_in_constant_time(const void* a, const void* b, size_t size);

// Fills out with size bytes from the random source: the system's (getrandom
// on Linux, getentropy where that is what there is) unless one was set.
// Returns false when the source failed (nothing is to be sealed then).
bool random_bytes(uint8_t* out, size_t size);
// Replaces the random source (null: the system's again). The page installs
// its own; tests install a fixed one to make logs that are the same each run.
using RandomSource = bool (*)(uint8_t* out, size_t size);
void set_random_source(RandomSource source);

// Lower-case hexadecimal of size bytes, and back (false for odd length or
// any other character; out must hold text.size() / 2 bytes).
std::string to_hex(const void* data, size_t size);
bool from_hex(std::string_view text, uint8_t* out, size_t out_size);

// Base64 with the URL-safe alphabet (- and _) and no padding, and back
// (false for any other character or an impossible length).
std::string to_base64url(const void* data, size_t size);
bool from_base64url(std::string_view text, std::string& out);
