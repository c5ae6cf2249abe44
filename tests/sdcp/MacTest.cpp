// The labelled MACs, the IV derivation and the claim digests: which bytes of their
// arguments enter, in which order, behind which label.
//
// Each row names the exact bytes the HMAC (or SHA-256) must see; the oracle is the digest
// context checked against RFC 4231 in DigestVectorsTest, or mbedTLS's one-shot SHA-256.
#include <gtest/gtest.h>
#include <mbedtls/sha256.h>

#include <array>
#include <functional>

#include "sdcp/SdcpContexts.h"
#include "tests/sdcp/ReferenceHmac.h"
#include "tests/sdcp/SdcpTestData.h"

namespace {

using namespace sdcp_test;

// A 40-byte key buffer: only its first 32 bytes may be used.
const ByteVector kKeyBuffer = Pattern(40, 0x11, 3);
// The bytes left out start at 0x11 + 32 * 3 = 0x71, so a function that keyed the HMAC with more
// than 32 bytes would give a different MAC.
const ByteVector kMacKey(kKeyBuffer.begin(), kKeyBuffer.begin() + 32);

// The final 0 selects SHA-256; a 1 would select SHA-224.
ByteVector Sha256(const ByteVector& data) {
  ByteVector digest(32);
  mbedtls_sha256(data.data(), data.size(), digest.data(), 0);
  return digest;
}

// The 45 and 40 bytes are longer than the 32- and 16-byte cuts some forms make, so taking too much
// or too little changes the MAC. The different starting values make swapped arguments show as
// well.
const ByteVector kA = Pattern(45, 0xa0);
const ByteVector kB = Pattern(40, 0xb0);
const ByteVector kC = Pattern(3, 0xc0);

// Each row pairs a call with the message it should authenticate. The message is assembled
// separately with Concat, so the expected MAC does not depend on the function being tested.
struct MacRow {
  const char* name;
  std::function<int32_t(std::uint8_t* out)> call;  // writes into a 48-byte buffer, output length 32
  ByteVector authenticated;                        // label, NUL, parts
};

std::vector<MacRow> MacRows() {
  // The lambdas capture this pointer by value. It points into a namespace-level constant, so it
  // stays valid after MacRows returns.
  const std::uint8_t* key = kKeyBuffer.data();
  return {
      {"MacWithNoPartsTakesTheLabelAlone",
       [key](std::uint8_t* out) {
         // C++ has no zero-length arrays, so one empty element stands here and the count of 0
         // keeps it out of the MAC.
         const SdcpMacPart none[1] = {};
         return SdcpMac(key, "enroll", none, 0, out, 32);
       },
       Concat({Text("enroll"), Hex("00")})},
      {"MacEmptyLabelIsOneZeroByte",
       [key](std::uint8_t* out) {
         // The NUL after the label enters even when the label is empty, so the message is 00 c0 c1
         // c2.
         const SdcpMacPart parts[] = {{kC.data(), kC.size()}};
         return SdcpMac(key, "", parts, 1, out, 32);
       },
       Concat({Hex("00"), kC})},
      {"MacPartsInOrderAndEmptyPartsAddNothing",
       [key](std::uint8_t* out) {
         // After "label" and its NUL come a0 to a4 and then c0 c1 c2. One empty part has a null
         // pointer and the other a real one; the length of 0 decides in both cases. The output
         // length is 48 here, to show that still only 32 bytes are written.
         const SdcpMacPart parts[] = {{kA.data(), 5}, {nullptr, 0}, {kB.data(), 0}, {kC.data(), kC.size()}};
         return SdcpMac(key, "label", parts, 4, out, 48);
       },
       Concat({Text("label"), Hex("00"), ByteVector(kA.begin(), kA.begin() + 5), kC})},
      {"ConnectTakes32BytesOfTheClaimHash",
       [key](std::uint8_t* out) { return SdcpMacConnect(key, kA.data(), kA.size(), out, 32); },
       Concat({Text("connect"), Hex("00"), ByteVector(kA.begin(), kA.begin() + 32)})},
      {"ReconnectTakes32Bytes",
       [key](std::uint8_t* out) { return SdcpMacReconnect(key, kB.data(), kB.size(), out, 32); },
       Concat({Text("reconnect"), Hex("00"), ByteVector(kB.begin(), kB.begin() + 32)})},
      {"SampleTakesFirstWholeSecond16ThirdWhole",
       [key](std::uint8_t* out) {
         // The message is 7 + 45 + 16 + 3 = 71 bytes: label with NUL, all of kA, the first 16
         // bytes of kB and all of kC.
         return SdcpMacSample(key, kA.data(), kA.size(), kB.data(), kB.size(), kC.data(), kC.size(), out, 32);
       },
       Concat({Text("sample"), Hex("00"), kA, ByteVector(kB.begin(), kB.begin() + 16), kC})},
      {"IdentifyTakesBothWhole",
       [key](std::uint8_t* out) { return SdcpMacIdentify(key, kC.data(), kC.size(), kB.data(), kB.size(), out, 32); },
       Concat({Text("identify"), Hex("00"), kC, kB})},
  };
}

class MacForms : public testing::TestWithParam<MacRow> {};

TEST_P(MacForms, AuthenticateExactlyTheirBytes) {
  const MacRow& row = GetParam();
  ByteVector output(48, 0x5a);
  ASSERT_EQ(row.call(output.data()), 0);
  EXPECT_EQ(ToHex(output.data(), 32), ToHex(Hmac(kMacKey, row.authenticated)));
  // Exactly 32 bytes are written, whatever the output length.
  EXPECT_EQ(ByteVector(output.begin() + 32, output.end()), ByteVector(16, 0x5a));
}

INSTANTIATE_TEST_SUITE_P(Rows, MacForms, testing::ValuesIn(MacRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// GoogleTest builds a new fixture object for each test, so a test may change id without affecting
// the next one. SetUp makes the identifier as the "enroll" MAC over the nonce, which is the value
// SdcpCheckEnrollId has to reproduce.
class EnrollId : public testing::Test {
 protected:
  void SetUp() override {
    const SdcpMacPart parts[] = {{nonce.data(), nonce.size()}};
    // A fatal failure here keeps the test body from running with an identifier that was never
    // made. Bytes 32 to 39 of id keep their 0xee fill.
    ASSERT_EQ(SdcpMac(kKeyBuffer.data(), "enroll", parts, 1, id.data(), 32), 0);
  }
  const ByteVector nonce = Pattern(20, 0x70);
  ByteVector id = ByteVector(40, 0xee);  // 32 bytes of identifier, then bytes that must be ignored
};

TEST_F(EnrollId, MatchingIdentifierPasses) {
  EXPECT_EQ(SdcpCheckEnrollId(kKeyBuffer.data(), nonce.data(), nonce.size(), id.data(), 32), 0);
  // With a length of 40 the trailing 0xee bytes are offered too, and must not enter the
  // comparison.
  EXPECT_EQ(SdcpCheckEnrollId(kKeyBuffer.data(), nonce.data(), nonce.size(), id.data(), id.size()), 0);
}

TEST_F(EnrollId, ALastByteDifferenceFails) {
  // The last of the 32 compared bytes changes, so a comparison that stopped early would wrongly
  // pass.
  id[31] ^= 0x01;
  EXPECT_EQ(SdcpCheckEnrollId(kKeyBuffer.data(), nonce.data(), nonce.size(), id.data(), 32),
            SDCP_ERR_MD_BAD_INPUT_DATA);
}

TEST_F(EnrollId, TheWholeNonceCounts) {
  // Leaving out the last nonce byte changes the computed MAC, so the caller sees the same error as
  // for a wrong identifier.
  EXPECT_EQ(SdcpCheckEnrollId(kKeyBuffer.data(), nonce.data(), nonce.size() - 1, id.data(), 32),
            SDCP_ERR_MD_BAD_INPUT_DATA);
}

TEST(SdcpDeriveIv, IsTheFirstHalfOfTheLabelledCounterMac) {
  // Four different bytes make the byte order visible: little-endian encoding would put 04 03 02 01
  // into the MAC.
  const std::uint32_t counter = 0x01020304;
  std::uint32_t counterCopy = counter;
  ByteVector iv(20, 0x5a);
  ASSERT_EQ(SdcpDeriveIv(kKeyBuffer.data(), &counterCopy, iv.data(), 16), 0);
  EXPECT_EQ(counterCopy, counter) << "the counter is only read";
  const ByteVector mac = Hmac(kMacKey, Hex("69760001020304"));  // "iv", NUL, BE32(counter)
  // The MAC has 32 bytes and the IV keeps the first 16; the four bytes after it in the buffer must
  // keep their fill.
  EXPECT_EQ(ToHex(iv.data(), 16), ToHex(mac.data(), 16));
  EXPECT_EQ(ByteVector(iv.begin() + 16, iv.end()), ByteVector(4, 0x5a));
}

TEST(SdcpDeriveIv, DiffersPerCounter) {
  std::array<std::uint8_t, 16> first{};
  std::array<std::uint8_t, 16> second{};
  const std::uint32_t one = 1;
  const std::uint32_t two = 2;
  ASSERT_EQ(SdcpDeriveIv(kKeyBuffer.data(), &one, first.data(), 16), 0);
  ASSERT_EQ(SdcpDeriveIv(kKeyBuffer.data(), &two, second.data(), 16), 0);
  EXPECT_NE(first, second);
}

TEST(ClaimDigests, FirmwareDigestHashesEveryByteOfAKeyLongerThan65) {
  const ByteVector firmwareHash = Pattern(32, 0x21);
  // One byte longer than an uncompressed point, so cutting the key at 65 would change the digest.
  // The whole hashed message is 2 + 32 + 66 = 100 bytes.
  const ByteVector key66 = Concat({Hex("04"), Pattern(65, 0x90)});
  ByteVector digest(40, 0x5a);
  ASSERT_EQ(SdcpFirmwareDigest(firmwareHash.data(), 32, key66.data(), key66.size(), digest.data(), 40), 0);
  EXPECT_EQ(ToHex(digest.data(), 32), ToHex(Sha256(Concat({Hex("c001"), firmwareHash, key66}))));
  EXPECT_EQ(ByteVector(digest.begin() + 32, digest.end()), ByteVector(8, 0x5a));
}

TEST(ClaimDigests, ClaimHashTakesThePiecesInConnectAnswerOrder) {
  const ByteVector certificate = Pattern(77, 0x01);
  const ByteVector deviceKey80 = Concat({Hex("04"), Pattern(79, 0x40)});  // only 65 bytes count
  const ByteVector firmwareKey = Concat({Hex("04"), Pattern(64, 0x80)});
  const ByteVector claim = Pattern(96, 0xc0);  // firmware hash, then device signature
  const ByteVector modelSignature = Pattern(64, 0x10);
  ByteVector digest(32);
  ASSERT_EQ(
      SdcpHashClaim(certificate.data(), certificate.size(), deviceKey80.data(), deviceKey80.size(), firmwareKey.data(),
                    firmwareKey.size(), claim.data(), modelSignature.data(), digest.data(), 32),
      0);
  // The model signature goes between the two parts of the claim, so the 96 claim bytes are not
  // hashed as one run. The total is 77 + 65 + 65 + 32 + 64 + 64 = 367 bytes.
  const ByteVector expected = Sha256(Concat({certificate, ByteVector(deviceKey80.begin(), deviceKey80.begin() + 65),
                                             firmwareKey, ByteVector(claim.begin(), claim.begin() + 32), modelSignature,
                                             ByteVector(claim.begin() + 32, claim.end())}));
  EXPECT_EQ(ToHex(digest), ToHex(expected));
}

TEST(SdcpHash, HashesExactly32BytesWhateverTheLengthArgument) {
  const ByteVector zeros(100, 0);
  // The buffer holds 100 bytes, so each length stays within it. The same digest for 0, 32 and 100
  // shows that the argument neither shortens nor extends the input.
  for (std::size_t length : {std::size_t{0}, std::size_t{32}, std::size_t{100}}) {
    ByteVector digest(32);
    ASSERT_EQ(SdcpHash(zeros.data(), length, digest.data()), 0);
    // SHA-256 of 32 zero bytes.
    EXPECT_EQ(ToHex(digest), "66687aadf862bd776c8fc18b8e9f8e20089714856ee233b3902a591d0d5f2925") << length;
  }
}

}  // namespace
