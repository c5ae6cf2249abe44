// Interoperation with the openssl command line: signatures made here verify there and the
// other way round, and both compute the same ECDH secret. Keys and signatures cross as
// DER files in a temporary folder. Skipped when openssl is not installed.
#include <gtest/gtest.h>
#include <mbedtls/sha256.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/sdcp/SdcpTestData.h"

namespace {

using namespace sdcp_test;
namespace fs = std::filesystem;

// SubjectPublicKeyInfo of a P-256 point: the fixed DER header, then the 65-byte point.
const ByteVector kSpkiHeader = Hex("3059301306072a8648ce3d020106082a8648ce3d030107034200");
// SEC 1 ECPrivateKey with the curve named: header, scalar, curve and public-key tags, point.
const ByteVector kSec1Header = Hex("30770201010420");
// The lengths inside these headers are fixed, so they fit only a 32-byte scalar and a 65-byte
// point. The whole key is 7 + 32 + 17 + 65 = 121 bytes, the size the tests below expect from
// openssl.
const ByteVector kSec1Middle = Hex("a00a06082a8648ce3d030107a144034200");

// Gives the shortest DER INTEGER for an unsigned value of at least one byte. Leading zeros go, but
// one byte always stays, so zero becomes 02 01 00.
ByteVector DerInteger(const std::uint8_t* bigEndian, std::size_t length) {
  std::size_t skip = 0;
  while (skip + 1 < length && bigEndian[skip] == 0) ++skip;
  ByteVector value(bigEndian + skip, bigEndian + length);
  // DER integers are signed, so a set top bit needs a 00 in front. A 32-byte value starting with
  // ef therefore takes 33 bytes and is written as 02 21 00 ef and so on.
  if (value[0] & 0x80) value.insert(value.begin(), 0);
  ByteVector integer = {0x02, static_cast<std::uint8_t>(value.size())};
  integer.insert(integer.end(), value.begin(), value.end());
  return integer;
}

// Each integer takes at most 2 + 33 bytes, so the body is at most 70 bytes and its length fits the
// one-byte form, which ends at 127.
ByteVector DerSignature(const std::uint8_t* signature) {
  const ByteVector body = Concat({DerInteger(signature, 32), DerInteger(signature + 32, 32)});
  return Concat({{0x30, static_cast<std::uint8_t>(body.size())}, body});
}

// r || s from a DER ECDSA signature (short lengths only, as P-256 signatures have).
ByteVector RawSignature(const ByteVector& der) {
  ByteVector raw(64, 0);
  // Skips the SEQUENCE tag and its single length byte.
  std::size_t at = 2;
  for (int half = 0; half < 2; ++half) {
    // Malformed or empty input gives an empty result, which the caller detects by its size.
    if (at + 2 > der.size() || der[at] != 0x02) return {};
    std::size_t length = der[at + 1];
    at += 2;
    if (at + length > der.size()) return {};
    const std::uint8_t* value = der.data() + at;
    // Drops the sign byte of a 33-byte integer; values of 32 bytes or fewer are left alone.
    while (length > 32 && *value == 0) {
      ++value;
      --length;
    }
    if (length > 32) return {};
    // Aligns the value to the right of its 32-byte half. A 31-byte s starts at raw[33], and
    // raw[32] stays zero.
    std::copy(value, value + length, raw.begin() + half * 32 + (32 - static_cast<std::ptrdiff_t>(length)));
    // Steps by the encoded length, since length may have been reduced above: for a 33-byte integer
    // the step is 33, not 32.
    at += der[at - 1];
  }
  return raw;
}

// Gives each test its own folder, so the fixed file names cannot collide between tests running at
// the same time.
class Openssl : public testing::Test {
 protected:
  void SetUp() override {
    // Skipping here also skips the test body and leaves folder_ empty, which TearDown checks
    // before it removes anything.
    if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "openssl is not installed";
    std::string pattern = (fs::temp_directory_path() / "sdcp-openssl-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the string has to be writable and holds the real
    // folder name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  std::string Path(const char* name) const { return (folder_ / name).string(); }
  void Write(const char* name, const ByteVector& bytes) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // an openssl command reads the file.
    std::ofstream(Path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ByteVector Read(const char* name) const {
    // A file that cannot be opened reads as empty, so callers check the size before using the
    // bytes.
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Runs an openssl command line in the folder; true when it exits with 0.
  bool Run(const std::string& arguments) const {
    const std::string command = "cd '" + folder_.string() + "' && openssl " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }
  void WritePrivateKey(const char* name, const std::uint8_t* keyPair) const {
    Write(name, Concat({kSec1Header, ByteVector(keyPair + 65, keyPair + 97), kSec1Middle,
                        ByteVector(keyPair, keyPair + 65)}));
  }

  fs::path folder_;
};

TEST_F(Openssl, VerifiesOurSignatures) {
  std::array<std::uint8_t, SDCP_KEY_PAIR_SIZE> pair{};
  ASSERT_EQ(SdcpKeyGen(pair.data()), 0);
  Write("pub.der", Concat({kSpkiHeader, ByteVector(pair.begin(), pair.begin() + 65)}));
  // A random hash, and one that gives the RFC 6979 key an r below 2^248 (a padded half).
  ByteVector hash(32);
  ASSERT_EQ(SdcpGenRand(hash.data(), 32), 0);
  const ByteVector paddedHash = Hex("f99dee5d83bfb2f93598d72579e7c3897acc4b7eeeeacc7dd73b1f1fb0ffd17e");
  // Puts the fixed key into the same layout SdcpKeyGen writes, point first and scalar at 65, so
  // the loop treats both keys alike.
  const ByteVector rfcPair = Concat({kHostPublic, kHostPrivate});
  for (const auto& [keyPair, digest] :
       {std::pair{ByteVector(pair.begin(), pair.end()), hash}, std::pair{rfcPair, paddedHash}}) {
    Write("pub.der", Concat({kSpkiHeader, ByteVector(keyPair.begin(), keyPair.begin() + 65)}));
    std::array<std::uint8_t, 64> signature{};
    ASSERT_EQ(SdcpSign(keyPair.data() + 65, 32, digest.data(), 32, signature.data()), 0);
    Write("hash.bin", digest);
    Write("sig.der", DerSignature(signature.data()));
    EXPECT_TRUE(Run("pkeyutl -verify -pubin -keyform DER -inkey pub.der -in hash.bin -sigfile sig.der"));
    // Byte 40 lies in s. The changed signature must be refused, which shows that openssl really
    // checks the file it is given.
    signature[40] ^= 0x04;
    Write("sig.der", DerSignature(signature.data()));
    EXPECT_FALSE(Run("pkeyutl -verify -pubin -keyform DER -inkey pub.der -in hash.bin -sigfile sig.der"));
  }
}

TEST_F(Openssl, SignsWhatWeVerify) {
  ASSERT_TRUE(Run("ecparam -name prime256v1 -genkey -noout -outform DER -out key.der"));
  const ByteVector key = Read("key.der");
  ASSERT_EQ(key.size(), 121u);
  ASSERT_EQ(ByteVector(key.begin(), key.begin() + 7), kSec1Header);
  // The point is the last field of the key file, so it is taken from the end.
  const ByteVector publicKey(key.end() - 65, key.end());
  ByteVector hash(32);
  ASSERT_EQ(SdcpGenRand(hash.data(), 32), 0);
  Write("hash.bin", hash);
  ASSERT_TRUE(Run("pkeyutl -sign -keyform DER -inkey key.der -in hash.bin -out sig.der"));
  const ByteVector signature = RawSignature(Read("sig.der"));
  // Must come before SdcpVerify, which gets only a pointer and no signature length.
  ASSERT_EQ(signature.size(), 64u);
  EXPECT_EQ(SdcpVerify(publicKey.data(), 65, hash.data(), 32, signature.data()), 0);
  hash[0] ^= 1;
  EXPECT_EQ(SdcpVerify(publicKey.data(), 65, hash.data(), 32, signature.data()), SDCP_ERR_ECP_VERIFY_FAILED);
}

TEST_F(Openssl, DerivesTheSameSharedSecret) {
  std::array<std::uint8_t, SDCP_KEY_PAIR_SIZE> ours{};
  ASSERT_EQ(SdcpKeyGen(ours.data()), 0);
  ASSERT_TRUE(Run("ecparam -name prime256v1 -genkey -noout -outform DER -out theirs.der"));
  const ByteVector theirs = Read("theirs.der");
  ASSERT_EQ(theirs.size(), 121u);
  WritePrivateKey("ours.der", ours.data());
  Write("theirs.pub.der", Concat({kSpkiHeader, ByteVector(theirs.end() - 65, theirs.end())}));
  ASSERT_TRUE(Run("pkeyutl -derive -keyform DER -inkey ours.der -peerform DER -peerkey theirs.pub.der -out z.bin"));
  std::array<std::uint8_t, 32> secret{};
  // The point starts at 121 - 65 = 56. Both programs combine our scalar with openssl's public key,
  // so their results must match byte for byte.
  ASSERT_EQ(SdcpSecretAgreement(theirs.data() + theirs.size() - 65, 65, ours.data() + 65, 32, secret.data()), 0);
  EXPECT_EQ(ToHex(Read("z.bin")), ToHex(secret.data(), 32));
}

}  // namespace
