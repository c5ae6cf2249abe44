// Known answers of the two primitives under the key schedule and the MACs: HMAC-SHA-256
// (RFC 4231) through the digest context every MAC uses, and the SP 800-108 counter-mode
// engine with HMAC-SHA-256 (NIST CAVP KBKDF, counter before the fixed input, 32-bit
// counter) under SdcpKdf.
#include <gtest/gtest.h>

#include <array>

#include "sdcp/CounterKdf.h"
#include "sdcp/SdcpContexts.h"
#include "tests/sdcp/SdcpTestData.h"

namespace {

using namespace sdcp_test;

// The tests compare mac.size() / 2 bytes, so a short mac checks the leading bytes alone: the 32
// digits of Case5Truncated cover 16 of the 32 bytes computed.
struct HmacVector {
  const char* name;
  ByteVector key;
  ByteVector data;
  std::string mac;  // hex; shorter than 64 digits for the truncated case
};

std::vector<HmacVector> Rfc4231Vectors() {
  // 131 bytes exceed the 64-byte block of SHA-256, so HMAC replaces this key by its hash before
  // use. Case6 and Case7 cover that path.
  const ByteVector longKey(131, 0xaa);
  return {
      {"Case1", ByteVector(20, 0x0b), Text("Hi There"),
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Case2", Text("Jefe"), Text("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"Case3", ByteVector(20, 0xaa), ByteVector(50, 0xdd),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"Case4", Pattern(25, 1), ByteVector(50, 0xcd),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {"Case5Truncated", ByteVector(20, 0x0c), Text("Test With Truncation"), "a3b6167473100ee06e0c796c2955552b"},
      {"Case6", longKey, Text("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"Case7", longKey,
       Text("This is a test using a larger than block-size key and a larger than block-size data. The key needs "
            "to be hashed before being used by the HMAC algorithm."),
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
}

class Rfc4231 : public testing::TestWithParam<HmacVector> {};

TEST_P(Rfc4231, HmacSha256MatchesWhetherFedWholeOrInPieces) {
  const HmacVector& vector = GetParam();
  // The splits give an empty second piece, a lone first byte and two halves: for the 8 bytes of
  // Case1 that is 8 + 0, 1 + 7 and 4 + 4. A vector's data must not be empty, or the split at 1
  // would pass its end and the subtraction below would wrap.
  for (std::size_t split : {vector.data.size(), std::size_t{1}, vector.data.size() / 2}) {
    // A new context for each split keeps the runs independent, so a wrong result belongs to the
    // split named in the failure message.
    sdcp::Sha256Context hmac;
    ASSERT_EQ(hmac.Setup(true), 0);
    ASSERT_EQ(hmac.HmacStarts(vector.key), 0);
    ASSERT_EQ(hmac.HmacUpdate({vector.data.data(), split}), 0);
    ASSERT_EQ(hmac.HmacUpdate({vector.data.data() + split, vector.data.size() - split}), 0);
    std::array<std::uint8_t, 32> mac{};
    ASSERT_EQ(hmac.HmacFinish(mac.data()), 0);
    EXPECT_EQ(ToHex(mac.data(), vector.mac.size() / 2), vector.mac) << "split at " << split;
  }
}

TEST_P(Rfc4231, ResetStartsANewMessageUnderTheSameKey) {
  const HmacVector& vector = GetParam();
  sdcp::Sha256Context hmac;
  ASSERT_EQ(hmac.Setup(true), 0);
  ASSERT_EQ(hmac.HmacStarts(vector.key), 0);
  // This message is finished and its MAC is overwritten later. It is there so that anything left
  // of it in the context would spoil the second result.
  ASSERT_EQ(hmac.HmacUpdate(Text("something else first")), 0);
  std::array<std::uint8_t, 32> mac{};
  ASSERT_EQ(hmac.HmacFinish(mac.data()), 0);
  // No second HmacStarts follows, so the reset alone has to bring back the state just after
  // keying.
  ASSERT_EQ(hmac.HmacReset(), 0);
  ASSERT_EQ(hmac.HmacUpdate(vector.data), 0);
  ASSERT_EQ(hmac.HmacFinish(mac.data()), 0);
  EXPECT_EQ(ToHex(mac.data(), vector.mac.size() / 2), vector.mac);
}

// The names become part of the test names, so googletest needs them unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Vectors, Rfc4231, testing::ValuesIn(Rfc4231Vectors()),
                         [](const auto& info) { return std::string(info.param.name); });

// The fields stay hex text until the test decodes them. output also sets how many bytes are
// requested: 40 digits ask for 20 bytes.
struct KbkdfVector {
  const char* name;
  const char* key;
  const char* fixedInput;
  const char* output;  // L bits = 4 x hex digits
};

// [PRF=HMAC_SHA256] [CTRLOCATION=BEFORE_FIXED] [RLEN=32_BITS]: L = 128, 256, 160 (a cut
// block) and 320 (two blocks, the second cut).
const KbkdfVector kCavpKbkdf[] = {
    {"Count0_L128", "dd1d91b7d90b2bd3138533ce92b272fbf8a369316aefe242e659cc0ae238afe0",
     "01322b96b30acd197979444e468e1c5c6859bf1b1cf951b7e725303e237e46b864a145fab25e517b08f8683d0315bb2911d80a0e8aba"
     "17f3b413faac",
     "10621342bfb0fd40046c0e29f2cfdbf0"},
    {"Count10_L256", "e204d6d466aad507ffaf6d6dab0a5b26152c9e21e764370464e360c8fbc765c6",
     "7b03b98d9f94b899e591f3ef264b71b193fba7043c7e953cde23bc5384bc1a6293580115fae3495fd845dadbd02bd6455cf48d0f62b3"
     "3e62364a3a80",
     "770dfab6a6a4a4bee0257ff335213f78d8287b4fd537d5c1fffa956910e7c779"},
    {"Count20_L160", "dc60338d884eecb72975c603c27b360605011756c697c4fc388f5176ef81efb1",
     "44d7aa08feba26093c14979c122c2437c3117b63b78841cd10a4bc5ed55c56586ad8986d55307dca1d198edcffbc516a8fbe6152aa42"
     "8cdd800c062d",
     "29ac07dccf1f28d506cd623e6e3fc2fa255bd60b"},
    {"Count30_L320", "c4bedbddb66493e7c7259a3bbbc25f8c7e0ca7fe284d92d431d9cd99a0d214ac",
     "1c69c54766791e315c2cc5c47ecd3ffab87d0d273dd920e70955814c220eacace6a5946542da3dfe24ff626b4897898cafb7db83bdff"
     "3c14fa46fd4b",
     "1da47638d6c9c4d04d74d4640bbd42ab814d9e8cc22f4326695239f96b0693f12d0dd1152cf44430"},
};

class CavpKbkdf : public testing::TestWithParam<KbkdfVector> {};

TEST_P(CavpKbkdf, CounterModeEngineMatches) {
  const KbkdfVector& vector = GetParam();
  const ByteVector key = Hex(vector.key);
  // The fixed input goes in exactly as the vector gives it. Laying out label, context and length
  // is the work of SdcpKdf, so a failure here points at the counter, the HMAC or the joining of
  // blocks.
  const ByteVector fixed = Hex(vector.fixedInput);
  const ByteVector expected = Hex(vector.output);
  // Eight guard bytes follow the requested output. They matter for the cut blocks: with 20 bytes
  // requested, copying a full 32-byte HMAC block would run into them.
  ByteVector output(expected.size() + 8, 0x5a);
  ASSERT_EQ(sdcp::CounterModeKdf(key, {fixed}, {output.data(), expected.size()}), 0);
  EXPECT_EQ(ToHex(output.data(), expected.size()), vector.output);
  // Nothing past the requested length.
  EXPECT_EQ(ByteVector(output.end() - 8, output.end()), ByteVector(8, 0x5a));

  // The fixed input may come in pieces.
  ByteVector pieces(expected.size());
  const sdcp::ConstBytes whole(fixed);
  // Pieces of 7 bytes, none and the rest must hash as one continuous run, with the empty piece
  // adding nothing. A vector needs at least 7 bytes of fixed input for first(7) to be valid.
  ASSERT_EQ(sdcp::CounterModeKdf(key, {whole.first(7), whole.subspan(7, 0), whole.subspan(7)}, pieces), 0);
  EXPECT_EQ(pieces, expected);
}

INSTANTIATE_TEST_SUITE_P(Vectors, CavpKbkdf, testing::ValuesIn(kCavpKbkdf),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
