/*
 * Provides hashing, key derivation, a stream cipher, random bytes and text encodings on top of
 * nothing but the standard library and the system's random call. The hashing is layered: Sha256
 * takes bytes in pieces, Hmac holds two Sha256 states that have already absorbed the padded key,
 * and PBKDF2 runs one Hmac again and again. The chosen random source is the only thing that
 * changes and outlives a call; the rest works in locals and the caller's buffers.
 */
#include "online_client/crypto.h"

#include <cerrno>
#include <cstring>
#include <vector>
#if defined(__linux__)
#include <sys/random.h>
#else
#include <unistd.h>
#endif

// --- SHA-256 ------------------------------------------------------------------
namespace {
constexpr uint32_t ROUND_CONSTANTS[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie in 1 to 31: at 0 the other shift would be by 32 bits, which C++ leaves undefined for
// a 32-bit value. The same holds for rotl.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The running state of one SHA-256 computation.
struct Sha256 {
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  // Between calls of add it holds fewer than 64 bytes, since a full block is compressed at once.
  uint8_t block[64] = {};
  size_t used = 0;      // bytes waiting in block
  uint64_t length = 0;  // bytes hashed in all

  // Mixes one 64-byte block into h. The words are read big-endian byte by byte, so p needs no
  // alignment and the machine's own byte order does not matter.
  void compress(const uint8_t* p) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
      w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
    // Stretches the block's 16 words to 64, each from four earlier ones: w[16] comes from w[0],
    // w[1], w[9] and w[14].
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // k is the eighth working variable; the name h is taken by the state array.
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + ROUND_CONSTANTS[i] + w[i];
      const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // The shift runs from k back to a so that each variable receives its neighbour's value from
      // before this round; another order would copy values already replaced.
      k = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // Adding to the old state, not replacing it, chains this block to all blocks before it.
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
  }

  // May be called any number of times; the digest depends on the bytes in order, not on how they
  // were split. With 60 bytes waiting and 10 added, 4 fill the block, it is compressed, and 6 stay
  // waiting.
  void add(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    length += size;
    while (size > 0) {
      const size_t take = size < 64 - used ? size : 64 - used;
      std::memcpy(block + used, p, take);
      used += take;
      p += take;
      size -= take;
      if (used == 64) {
        compress(block);
        used = 0;
      }
    }
  }

  Sha256Digest finish() {
    // Read before the padding goes in, because add counts padding bytes in length too.
    const uint64_t bits = length * 8;
    const uint8_t one = 0x80, zero = 0;
    // Pads with 0x80 and zeros up to 56 bytes, so that the 8 length bytes complete a block and add
    // compresses it. A 3-byte message gets 52 zeros; with 60 bytes waiting, 3 zeros finish that
    // block and 56 more start another. The object is used up afterwards.
    add(&one, 1);
    while (used != 56) add(&zero, 1);
    uint8_t tail[8];
    for (int i = 0; i < 8; ++i) tail[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    add(tail, 8);
    Sha256Digest out;
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<uint8_t>(h[i] >> (24 - 8 * j));
    return out;
  }
};

// HMAC with its two padded keys hashed once, so PBKDF2's rounds cost two
// compressions each beyond the message.
struct Hmac {
  Sha256 inner, outer;
  // The key is brought to exactly one block: a longer one is replaced by its 32-byte digest, a
  // shorter one is filled up with zeros. The size test also keeps memcpy from being handed the
  // null pointer an empty string_view may hold.
  Hmac(const void* key, size_t key_size) {
    uint8_t k[64] = {};
    if (key_size > 64) {
      const Sha256Digest d = sha256(key, key_size);
      std::memcpy(k, d.data(), d.size());
    } else if (key_size > 0) {
      std::memcpy(k, key, key_size);
    }
    uint8_t pad[64];
    for (int i = 0; i < 64; ++i) pad[i] = k[i] ^ 0x36;
    inner.add(pad, 64);
    for (int i = 0; i < 64; ++i) pad[i] = k[i] ^ 0x5c;
    outer.add(pad, 64);
  }
  // Works on copies of the two keyed states, so one Hmac can serve any number of messages.
  Sha256Digest mac(const void* message, size_t size) const {
    Sha256 in = inner, out = outer;
    in.add(message, size);
    const Sha256Digest d = in.finish();
    out.add(d.data(), d.size());
    return out.finish();
  }
};
}  // namespace

Sha256Digest sha256(const void* data, size_t size) {
  Sha256 s;
  s.add(data, size);
  return s.finish();
}

Sha256Digest hmac_sha256(const void* key, size_t key_size, const void* message, size_t message_size) {
  return Hmac(key, key_size).mac(message, message_size);
}

void pbkdf2_hmac_sha256(std::string_view password, std::string_view salt, uint32_t iterations, uint8_t* out,
                        size_t out_size) {
  const Hmac prf(password.data(), password.size());
  // The first message of each output block is the salt followed by the block number as four
  // big-endian bytes; only those four change between blocks.
  std::vector<uint8_t> first(salt.begin(), salt.end());
  first.resize(salt.size() + 4);
  // Block numbers start at 1, as the standard demands. For 40 bytes of output, block 1 gives 32
  // and block 2 the first 8 of its own.
  for (uint32_t block = 1; out_size > 0; ++block) {
    for (int i = 0; i < 4; ++i) first[salt.size() + i] = static_cast<uint8_t>(block >> (24 - 8 * i));
    Sha256Digest u = prf.mac(first.data(), first.size());
    Sha256Digest t = u;
    // Starts at 1 because the first round was done above. Each round hashes the one before it, so
    // rounds cannot be skipped, and t gathers the XOR of them all.
    for (uint32_t i = 1; i < iterations; ++i) {
      u = prf.mac(u.data(), u.size());
      for (size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
    }
    const size_t take = out_size < t.size() ? out_size : t.size();
    std::memcpy(out, t.data(), take);
    out += take;
    out_size -= take;
  }
}

// --- ChaCha20 -----------------------------------------------------------------
namespace {
inline uint32_t load_le(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The four lines must stay in this order: each one uses the words the line before has just
// changed.
inline void quarter_round(uint32_t* x, int a, int b, int c, int d) {
  x[a] += x[b], x[d] = rotl(x[d] ^ x[a], 16);
  x[c] += x[d], x[b] = rotl(x[b] ^ x[c], 12);
  x[a] += x[b], x[d] = rotl(x[d] ^ x[a], 8);
  x[c] += x[d], x[b] = rotl(x[b] ^ x[c], 7);
}
}  // namespace

// A key and nonce pair must not be used for two different messages, since both would be XORed with
// the same stream. One call must also end before the 32-bit block counter wraps, or its stream
// would repeat.
void chacha20_xor(const uint8_t key[32], const uint8_t nonce[12], uint32_t counter, uint8_t* data, size_t size) {
  uint32_t state[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
  // The state is laid out as 4 constant words, 8 key words, the counter, then 3 nonce words, all
  // read little-endian.
  for (int i = 0; i < 8; ++i) state[4 + i] = load_le(key + 4 * i);
  state[12] = counter;
  for (int i = 0; i < 3; ++i) state[13 + i] = load_le(nonce + 4 * i);
  while (size > 0) {
    uint32_t x[16];
    std::memcpy(x, state, sizeof x);
    // Ten passes make the 20 rounds: four quarter rounds down the columns, then four along the
    // diagonals.
    for (int i = 0; i < 10; ++i) {
      quarter_round(x, 0, 4, 8, 12), quarter_round(x, 1, 5, 9, 13);
      quarter_round(x, 2, 6, 10, 14), quarter_round(x, 3, 7, 11, 15);
      quarter_round(x, 0, 5, 10, 15), quarter_round(x, 1, 6, 11, 12);
      quarter_round(x, 2, 7, 8, 13), quarter_round(x, 3, 4, 9, 14);
    }
    uint8_t stream[64];
    for (int i = 0; i < 16; ++i) {
      // Without adding the starting state back, the rounds could be run backwards from the stream
      // to the key.
      const uint32_t v = x[i] + state[i];
      for (int j = 0; j < 4; ++j) stream[4 * i + j] = static_cast<uint8_t>(v >> (8 * j));
    }
    const size_t take = size < 64 ? size : 64;
    // What is left of the last block's stream is dropped: 100 bytes use one whole block and 36
    // bytes of the next, and a later call starts at a block boundary.
    for (size_t i = 0; i < take; ++i) data[i] ^= stream[i];
    data += take;
    size -= take;
    ++state[12];
  }
}

bool equal_in_constant_time(const void* a, const void* b, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(a);
  const uint8_t* q = static_cast<const uint8_t*>(b);
  uint8_t diff = 0;
  // Gathers every difference without leaving early, so the time does not tell where the first one
  // lies.
  for (size_t i = 0; i < size; ++i) diff |= p[i] ^ q[i];
  return diff == 0;
}

// --- randomness ---------------------------------------------------------------
namespace {
RandomSource random_source = nullptr;

bool system_random(uint8_t* out, size_t size) {
  while (size > 0) {
#if defined(__linux__)
    // May deliver fewer bytes than asked for, hence the loop; a call interrupted by a signal is
    // simply made again.
    const ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    size -= static_cast<size_t>(got);
#else
    const size_t take = size < 256 ? size : 256;  // getentropy's most per call
    if (getentropy(out, take) != 0) return false;
    out += take;
    size -= take;
#endif
  }
  return true;
}
}  // namespace

bool random_bytes(uint8_t* out, size_t size) { return random_source ? random_source(out, size) : system_random(out, size); }

void set_random_source(RandomSource source) { random_source = source; }

// --- text forms -----------------------------------------------------------------
std::string to_hex(const void* data, size_t size) {
  static const char DIGITS[] = "0123456789abcdef";
  const uint8_t* p = static_cast<const uint8_t*>(data);
  std::string out(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    out[2 * i] = DIGITS[p[i] >> 4];
    out[2 * i + 1] = DIGITS[p[i] & 15];
  }
  return out;
}

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr char BASE64URL[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int base64url_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}
}  // namespace

// The length is checked before anything is written. After a wrong character out may be partly
// filled, so use it only when the result is true.
bool from_hex(std::string_view text, uint8_t* out, size_t out_size) {
  if (text.size() != out_size * 2) return false;
  for (size_t i = 0; i < out_size; ++i) {
    const int hi = hex_value(text[2 * i]), lo = hex_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

std::string to_base64url(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  std::string out;
  // The exact length, 4 symbols for 3 bytes rounded up: 1 byte gives 2 symbols, 2 give 3, 3 give
  // 4.
  out.reserve((size * 4 + 2) / 3);
  for (size_t i = 0; i < size; i += 3) {
    // Bytes past the end count as zero, and their symbols are left out below. The single byte 0xff
    // gives the values 63 and 48, so "_w".
    const uint32_t v = uint32_t(p[i]) << 16 | (i + 1 < size ? uint32_t(p[i + 1]) << 8 : 0) | (i + 2 < size ? p[i + 2] : 0);
    out += BASE64URL[v >> 18 & 63];
    out += BASE64URL[v >> 12 & 63];
    if (i + 1 < size) out += BASE64URL[v >> 6 & 63];
    if (i + 2 < size) out += BASE64URL[v & 63];
  }
  return out;
}

bool from_base64url(std::string_view text, std::string& out) {
  out.clear();
  // One symbol over a multiple of four holds 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return false;
  uint32_t bits = 0;
  int held = 0;
  for (const char c : text) {
    const int v = base64url_value(c);
    if (v < 0) return false;
    // Old bits drift out at the top without harm, as only the lowest `held` bits are read. For
    // "_w", 12 bits are held, the top 8 give 0xff and 4 zero bits remain; "_x" leaves a 1 there
    // and is refused.
    bits = bits << 6 | static_cast<uint32_t>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out += static_cast<char>(bits >> held & 0xff);
    }
  }
  // The bits left over must be zero, so each text has one byte string.
  if ((bits & ((1u << held) - 1)) != 0) {
    out.clear();
    return false;
  }
  return true;
}
