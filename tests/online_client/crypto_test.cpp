// SHA-256, HMAC, PBKDF2 and ChaCha20 against their published vectors, and
// against Debian's openssl on inputs around the block edges.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "online_client/crypto.h"

namespace {
// Lower-case hex, the form of the expected values, so that a mismatch prints as readable text.
std::string hex(const Sha256Digest& d) { return to_hex(d.data(), d.size()); }

// EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
// value. An odd or upper-case text is reported, and the buffer is returned all the same.
std::vector<uint8_t> bytes_of_hex(const std::string& text) {
  std::vector<uint8_t> out(text.size() / 2);
  EXPECT_TRUE(from_hex(text, out.data(), out.size())) << text;
  return out;
}

TEST(Sha256, PublishedVectors) {
  EXPECT_EQ(hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: with the 0x80 byte and the eight-byte length the message no longer fits one 64-byte
  // block, so the padding spills into a second.
  EXPECT_EQ(hex(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // Exactly 15625 blocks, so the padding gets a block of its own.
  EXPECT_EQ(hex(sha256(std::string(1000000, 'a'))), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(HmacSha256, Rfc4231Vectors) {
  const std::vector<uint8_t> key1(20, 0x0b);
  const std::string data1 = "Hi There";
  EXPECT_EQ(hex(hmac_sha256(key1.data(), key1.size(), data1.data(), data1.size())),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  const std::string key2 = "Jefe", data2 = "what do ya want for nothing?";
  EXPECT_EQ(hex(hmac_sha256(key2.data(), key2.size(), data2.data(), data2.size())),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // A key longer than a block is hashed first.
  const std::vector<uint8_t> key6(131, 0xaa);
  const std::string data6 = "Test Using Larger Than Block-Size Key - Hash Key First";
  EXPECT_EQ(hex(hmac_sha256(key6.data(), key6.size(), data6.data(), data6.size())),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

// One round gives the plain first HMAC, two rounds show that the rounds are combined by XOR, and
// 64 bytes need a second output block with its own block number.
TEST(Pbkdf2HmacSha256, PublishedVectors) {
  struct Case {
    const char *password, *salt;
    uint32_t rounds;
    size_t size;
    const char* expected;
  } cases[] = {
      {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
      {"password", "salt", 2, 32, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
      {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
      // Two blocks (RFC 7914's vector).
      {"passwd", "salt", 1, 64,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(c.size);
    pbkdf2_hmac_sha256(c.password, c.salt, c.rounds, out.data(), out.size());
    EXPECT_EQ(to_hex(out.data(), out.size()), c.expected) << c.password << " " << c.rounds;
  }
}

TEST(ChaCha20, Rfc8439EncryptionVector) {
  std::vector<uint8_t> key(32);
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i);
  const std::vector<uint8_t> nonce = bytes_of_hex("000000000000004a00000000");
  std::string text =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be it.";
  // chacha20_xor works in place, so the plaintext must be copied before the first call.
  const std::string plain = text;
  chacha20_xor(key.data(), nonce.data(), 1, reinterpret_cast<uint8_t*>(text.data()), text.size());
  EXPECT_EQ(to_hex(text.data(), text.size()),
            "6e2e359a2568f98041ba0728dd0d6981e97e7aec1d4360c20a27afccfd9fae0b"
            "f91b65c5524733ab8f593dabcd62b3571639d624e65152ab8f530c359f0861d8"
            "07ca0dbf500d6a6156a38e088a22b65e52bc514d16ccf806818ce91ab7793736"
            "5af90bbf74a35be6b40b8eedf2785e42874d");
  // The cipher XORs a key stream over the data, so a second pass with the same key, nonce and
  // counter restores the text.
  chacha20_xor(key.data(), nonce.data(), 1, reinterpret_cast<uint8_t*>(text.data()), text.size());
  EXPECT_EQ(text, plain);
}

TEST(TextForms, HexAndBase64urlRoundTripAndRefuseOtherText) {
  for (size_t n = 0; n < 10; ++n) {
    std::string data;
    // Unsigned arithmetic wraps and the cast keeps the low byte: at i = 7, 247 - 259 gives 0xf4.
    // The lengths 0 to 9 cover the three possible endings of base64.
    for (size_t i = 0; i < n; ++i) data += static_cast<char>(0xf7 - 37 * i);
    std::string back;
    ASSERT_TRUE(from_base64url(to_base64url(data.data(), data.size()), back));
    EXPECT_EQ(back, data);
  }
  // The sixteen bits split into 62, 63 and a last group of four bits filled up with two zeros, 60,
  // which is the digit 8. In the refused text below, 9 is 61, so a filler bit is set.
  EXPECT_EQ(to_base64url("\xfb\xff", 2), "-_8");
  std::string out;
  EXPECT_FALSE(from_base64url("-_9", out));   // bits left over that are not zero
  EXPECT_FALSE(from_base64url("abcde", out)); // an impossible length
  EXPECT_FALSE(from_base64url("ab+/", out));  // the other alphabet
  uint8_t b[2];
  EXPECT_FALSE(from_hex("0A0b", b, 2));       // upper case is not the form
  EXPECT_FALSE(from_hex("0a0", b, 2));
}

// --- against openssl ----------------------------------------------------------

struct Openssl : ::testing::Test {
  // Stays empty when SetUp skips the test. TearDown runs even then and must find nothing to
  // remove.
  std::filesystem::path dir;
  void SetUp() override {
    if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "openssl is not installed";
    // The process number keeps test runs that go on at the same time out of each other's files.
    dir = std::filesystem::temp_directory_path() / ("maru-crypto-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  std::string write(const std::string& name, const std::string& data) {
    const std::string path = (dir / name).string();
    // The temporary stream is closed at the end of this statement, so the data is on file before a
    // command is given the path.
    std::ofstream(path, std::ios::binary) << data;
    return path;
  }
  // Returns what the command prints on standard output. If it cannot be started the result is
  // empty, and the comparison in the test fails.
  static std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, got);
    // Waits for the command to finish, which matters where the test then reads a file that the
    // command wrote.
    pclose(p);
    return out;
  }
  // The last word of openssl's answer, in lower case without colons.
  static std::string digest_word(const std::string& answer) {
    std::string word;
    // Skips blanks and newlines at the end, then takes what follows the last = or blank:
    // "SHA2-256(x)= ab12" gives ab12. Without such a separator the search gives npos, npos + 1 is
    // 0, and the whole answer is taken, as with "AB:12", which becomes ab12.
    for (const char c : answer.substr(answer.find_last_of("= ", answer.find_last_not_of(" \n")) + 1))
      if (c != ':' && c != '\n') word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
  }
};

// Inputs of every length around the 55/56/64-byte block edges, and longer.
std::string sample(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245 + 12345;
    // Takes bits 16 to 23, because the lowest bits of such a generator repeat after a short
    // period. The same seed gives the same bytes in each run.
    s[i] = static_cast<char>(seed >> 16);
  }
  return s;
}
// SHA-256 padding needs nine bytes: 55 + 9 fills one block and 56 needs two, and 119 and 120 are
// the same edge a block later. For ChaCha20 the edges are 63, 64 and 65.
const size_t SIZES[] = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 4099};

TEST_F(Openssl, Sha256AndHmacAgree) {
  for (const size_t size : SIZES) {
    const std::string data = sample(size, static_cast<uint32_t>(size));
    const std::string path = write("data", data);
    EXPECT_EQ(digest_word(run("openssl dgst -sha256 " + path)), hex(sha256(data))) << size;
    // A 64-byte key fills the HMAC block and is used as it is; from 65 bytes on the key is hashed
    // first.
    for (const size_t key_size : {size_t(0), size_t(16), size_t(64), size_t(65), size_t(200)}) {
      if (key_size == 0) continue;  // openssl takes no empty hex key
      const std::string key = sample(key_size, static_cast<uint32_t>(key_size * 7));
      EXPECT_EQ(digest_word(run("openssl dgst -sha256 -mac HMAC -macopt hexkey:" + to_hex(key.data(), key.size()) +
                                " " + path)),
                hex(hmac_sha256(key.data(), key.size(), data.data(), data.size())))
          << size << " " << key_size;
    }
  }
}

// The sizes 33 and 100 are no multiples of 32, so the last output block must be cut, to one byte
// and to four.
TEST_F(Openssl, Pbkdf2Agrees) {
  struct Case {
    std::string password, salt;
    uint32_t rounds;
    size_t size;
  } cases[] = {{"ABCDE-12345", "maru-do online 1", 10000, 32}, {"p", "s", 3, 33}, {"long password", "salt", 17, 100}};
  for (const Case& c : cases) {
    std::vector<uint8_t> out(c.size);
    pbkdf2_hmac_sha256(c.password, c.salt, c.rounds, out.data(), out.size());
    const std::string answer = run("openssl kdf -keylen " + std::to_string(c.size) + " -kdfopt digest:SHA256" +
                                   " -kdfopt 'pass:" + c.password + "' -kdfopt 'salt:" + c.salt + "' -kdfopt iter:" +
                                   std::to_string(c.rounds) + " PBKDF2");
    EXPECT_EQ(digest_word(answer), to_hex(out.data(), out.size())) << c.password;
  }
}

TEST_F(Openssl, ChaCha20Agrees) {
  const std::string key = sample(32, 99), nonce = sample(12, 98);
  // The last counter has four different bytes, so a wrong byte order would show; in the IV it
  // reads 78 56 34 12.
  for (const uint32_t counter : {0u, 1u, 0x12345678u}) {
    for (const size_t size : SIZES) {
      std::string data = sample(size, static_cast<uint32_t>(size + 5));
      const std::string in = write("plain", data), out = (dir / "sealed").string();
      // openssl's 16-byte IV is the block counter (little-endian) and the nonce.
      const uint8_t c[4] = {uint8_t(counter), uint8_t(counter >> 8), uint8_t(counter >> 16), uint8_t(counter >> 24)};
      run("openssl enc -chacha20 -K " + to_hex(key.data(), 32) + " -iv " + to_hex(c, 4) + to_hex(nonce.data(), 12) +
          " -in " + in + " -out " + out);
      std::ifstream file(out, std::ios::binary);
      // The extra parentheses keep this from being read as the declaration of a function.
      const std::string theirs((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      chacha20_xor(reinterpret_cast<const uint8_t*>(key.data()), reinterpret_cast<const uint8_t*>(nonce.data()), counter,
                   reinterpret_cast<uint8_t*>(data.data()), data.size());
      EXPECT_EQ(to_hex(theirs.data(), theirs.size()), to_hex(data.data(), data.size())) << counter << " " << size;
    }
  }
}
}  // namespace
