// The relay on the bridge: entry matching and the answer block for each built-in chain,
// claim lengths on the edges of the table, reconnects before and after a connect, failed
// requests, and device answers whose lengths do not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "adapter/entry/AdapterConventions.h"
#include "adapter/relay/SecureConnectionData.h"
#include "common/LittleEndian.h"
#include "sim/secure/TestCredentials.h"
#include "tests/relay/RelayOnBridge.h"

namespace ferrowyn::testing {
namespace {

namespace data = secure_connection_data;
constexpr HRESULT kSecureConnectNoEntries = static_cast<HRESULT>(SecureConnectError::NoCertificateTable);
constexpr HRESULT kSecureConnectNoParameters = static_cast<HRESULT>(SecureConnectError::NoParameters);
constexpr HRESULT kSecureConnectNoMatchingLength = static_cast<HRESULT>(SecureConnectError::NoCertificateLength);
constexpr HRESULT kSecureConnectCertificateDiffers = static_cast<HRESULT>(SecureConnectError::CertificateMismatch);
using ferrowyn::sim::BridgeConfig;
using ferrowyn::sim::TestModelCredentials;

BridgeConfig WithModel(ferrowyn::sim::ModelCredentials model) {
  BridgeConfig config;
  config.model = std::move(model);
  return config;
}

Bytes Block(const CMocSecureConnect& relay) { return Bytes(relay.OutputBuffer, relay.OutputBuffer + relay.OutputSize); }
Bytes Slice(const Bytes& bytes, std::size_t at, std::size_t length) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
}
Bytes Of(const UCHAR* p, ULONG length) { return Bytes(p, p + length); }

struct ChainCase {
  std::size_t entry;
  ULONG m, a1, a2;
};

class RelayChains : public RelayOnBridge, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(RelayChains, ConnectMatchesTheEntryAndLaysOutItsBlock) {
  const ChainCase& c = GetParam();
  Start(WithModel(TestModelCredentials(c.entry)));
  EXPECT_EQ(Relay().OutputSize, 3359u);
  EXPECT_EQ(Relay().ResponseSize, 1206u);
  EXPECT_EQ(Relay().ReconnectOutputSize, 52u);

  PWINBIO_SECURE_CONNECTION_DATA out = nullptr;
  ASSERT_EQ(Connect(NewHost().ConnectParameters(0, 7), out), S_OK);
  ASSERT_EQ(reinterpret_cast<PUCHAR>(out), Relay().OutputBuffer);
  EXPECT_EQ(Relay().MatchedEntry, c.entry);
  EXPECT_EQ(out->Size, 3359u);  // the room, whatever the chain
  EXPECT_EQ(out->Version, 7);
  EXPECT_EQ(out->Flags, 0);
  EXPECT_EQ(out->ModelCertificateSize, c.m);
  EXPECT_EQ(out->IntermediateCA1Size, c.a1);
  EXPECT_EQ(out->IntermediateCA2Size, c.a2);
  EXPECT_EQ(CountOf("85/01"), 1u);

  // Every part of the device's answer in its place, then the entry's CA certificates.
  const Bytes answer = LastAnswer();
  ASSERT_EQ(answer.size(), c.m + 360);
  const Bytes block = Block(Relay());
  EXPECT_EQ(Slice(block, data::kMacOffset, 32), Slice(answer, c.m + 328, 32));
  EXPECT_EQ(Slice(block, data::kDeviceRandomOffset, 32), Slice(answer, 2, 32));
  EXPECT_EQ(Slice(block, data::kModelCertificateOffset, c.m + 290), Slice(answer, 36, c.m + 290));
  const ModelCertificateEntry& entry = Relay().Entries[c.entry];
  EXPECT_EQ(Slice(block, data::IntermediateCa1Offset(c.m), c.a1), Of(entry.IntermediateCa1, c.a1));
  EXPECT_EQ(Slice(block, data::IntermediateCa2Offset(c.m, c.a1), c.a2), Of(entry.IntermediateCa2, c.a2));
  EXPECT_EQ(Slice(block, data::DataEnd(c.m, c.a1, c.a2), 3359 - data::DataEnd(c.m, c.a1, c.a2)),
            Bytes(3359 - data::DataEnd(c.m, c.a1, c.a2), 0));
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, RelayChains,
                         ::testing::Values(ChainCase{0, 807, 967, 1114}, ChainCase{1, 808, 967, 1114},
                                           ChainCase{2, 846, 1025, 1114}));

struct ClaimCase {
  std::size_t certificateLength;  // of a certificate none of the table holds
  HRESULT result;
  ULONG matched;
};

class RelayClaims : public RelayOnBridge, public ::testing::WithParamInterface<ClaimCase> {};

TEST_P(RelayClaims, TheClaimLengthChoosesTheEntryAndItsBytesMustBeTheEntrys) {
  const ClaimCase& c = GetParam();
  ferrowyn::sim::ModelCredentials model = TestModelCredentials(0);
  model.certificate.assign(c.certificateLength, 0x30);
  Start(WithModel(model));
  PWINBIO_SECURE_CONNECTION_DATA out = nullptr;
  EXPECT_EQ(Connect(NewHost().ConnectParameters(), out), c.result);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Relay().MatchedEntry, c.matched);
  EXPECT_EQ(ferrowyn::le::Load16(LastAnswer(), 34), c.certificateLength + 290);
}

INSTANTIATE_TEST_SUITE_P(Lengths, RelayClaims,
                         ::testing::Values(ClaimCase{807, kSecureConnectCertificateDiffers, 0},
                                           ClaimCase{808, kSecureConnectCertificateDiffers, 1},
                                           ClaimCase{846, kSecureConnectCertificateDiffers, 2},  // fills 1206 bytes
                                           ClaimCase{809, kSecureConnectNoMatchingLength, 0},
                                           ClaimCase{806, kSecureConnectNoMatchingLength, 0}));

class RelayRequests : public RelayOnBridge {};

TEST_F(RelayRequests, OneChangedCertificateByteIsRefusedAndAReconnectThenReportsThatEntry) {
  ferrowyn::sim::ModelCredentials model = TestModelCredentials(2);
  model.certificate[400] ^= 0x01;
  Start(WithModel(model));
  const HostValues host = NewHost();
  PWINBIO_SECURE_CONNECTION_DATA out = nullptr;
  EXPECT_EQ(Connect(host.ConnectParameters(), out), kSecureConnectCertificateDiffers);
  EXPECT_EQ(Relay().MatchedEntry, 2u);

  ASSERT_EQ(Connect(host.ReconnectParameters(), out), S_OK);
  EXPECT_EQ(out->Size, 52u);
  EXPECT_EQ(out->Flags, 1);
  EXPECT_EQ(out->ModelCertificateSize, 846u);
  EXPECT_EQ(out->IntermediateCA1Size, 1025u);
  EXPECT_EQ(out->IntermediateCA2Size, 1114u);
}

TEST_F(RelayRequests, AReconnectBeforeAnyConnectReportsEntryZeroAndTheDevicesMac) {
  BridgeConfig config = WithModel(TestModelCredentials(1));
  config.behaviour.acceptReconnectWithoutKeys = true;
  Start(config);
  PWINBIO_SECURE_CONNECTION_DATA out = nullptr;
  ASSERT_EQ(Connect(NewHost().ReconnectParameters(3), out), S_OK);
  EXPECT_EQ(out->Size, 52u);
  EXPECT_EQ(out->Version, 3);
  EXPECT_EQ(out->ModelCertificateSize, 807u);
  EXPECT_EQ(out->IntermediateCA1Size, 967u);
  EXPECT_EQ(out->IntermediateCA2Size, 1114u);
  EXPECT_EQ(CountOf("85/03"), 1u);
}

TEST_F(RelayRequests, AReconnectAfterAConnectCarriesTheMacOfTheWire) {
  Start(WithModel(TestModelCredentials(1)));
  const HostValues host = NewHost();
  PWINBIO_SECURE_CONNECTION_DATA out = nullptr;
  ASSERT_EQ(Connect(host.ConnectParameters(), out), S_OK);
  ASSERT_EQ(Connect(host.ReconnectParameters(), out), S_OK);
  Bytes wire;
  for (const ferrowyn::sim::CommandRecord& command : bridge_->Commands())
    if (command.Name() == "45/04") wire = command.dataIn;
  ASSERT_EQ(wire.size(), 34u);
  EXPECT_EQ(Slice(Block(Relay()), data::kMacOffset, 32), Slice(wire, 2, 32));
  EXPECT_EQ(out->ModelCertificateSize, 808u);
  EXPECT_NE(Slice(wire, 2, 32), Bytes(32, 0));
}

TEST_F(RelayRequests, AFailedRequestGivesTheMarkerWithItsWin32ErrorAndLeavesTheBlock) {
  Start(WithModel(TestModelCredentials(0)));
  const HostValues host = NewHost();
  PWINBIO_SECURE_CONNECTION_DATA out = nullptr;
  ASSERT_EQ(Connect(host.ConnectParameters(), out), S_OK);
  const Bytes before = Block(Relay());
  bridge_->ClearSecureSession();  // the device refuses a reconnect without keys
  out = nullptr;
  const HRESULT result = Connect(host.ReconnectParameters(), out);
  EXPECT_EQ(static_cast<std::uint32_t>(result) >> 16, 0xED04u);
  EXPECT_NE(static_cast<std::uint32_t>(result) & 0xFFFF, 0u);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Block(Relay()), before);
}

TEST_F(RelayRequests, MissingParametersSendNothing) {
  Start(WithModel(TestModelCredentials(0)));
  PWINBIO_SECURE_CONNECTION_DATA out = nullptr;
  EXPECT_EQ(MocConnectSecure(&Relay(), nullptr, &out), kSecureConnectNoParameters);
  EXPECT_EQ(CountOf("85/01") + CountOf("85/03"), 0u);
}

// Device answers whose lengths do not fit the layout: refused with the relay's code, the
// block and the matched entry as they were, no byte read past the answer.
struct LieCase {
  const char* name;
  std::size_t at;  // a u16 written into the answer
  std::uint16_t value;
};

class RelayLies : public RelayOnBridge, public ::testing::WithParamInterface<LieCase> {};

TEST_P(RelayLies, AnAnswerWhoseLengthsDoNotFitIsRefused) {
  const LieCase& c = GetParam();
  Start(WithModel(TestModelCredentials(2)));
  const HostValues host = NewHost();
  PWINBIO_SECURE_CONNECTION_DATA out = nullptr;
  ASSERT_EQ(Connect(host.ConnectParameters(), out), S_OK);
  const Bytes before = Block(Relay());
  rewriter_->Rewrite([&](std::span<std::uint8_t> answer) { ferrowyn::le::Store16(answer, c.at, c.value); });
  out = nullptr;
  EXPECT_EQ(Connect(host.ConnectParameters(), out), kSecureConnectNoMatchingLength);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Block(Relay()), before);
  EXPECT_EQ(Relay().MatchedEntry, 2u);
}

// Entry 2's answer: random length at 0, claim length at 34, MAC length at 1172.
INSTANTIATE_TEST_SUITE_P(Lengths, RelayLies,
                         ::testing::Values(LieCase{"RandomLonger", 0, 40}, LieCase{"RandomShorter", 0, 31},
                                           LieCase{"RandomHuge", 0, 0xFFFF}, LieCase{"ClaimUnderFixedPart", 34, 289},
                                           LieCase{"ClaimPastTheAnswer", 34, 1137},
                                           LieCase{"ClaimHuge", 34, 0xFFFF}, LieCase{"MacShorter", 1172, 31},
                                           LieCase{"MacLonger", 1172, 33}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RelayCreate, WithoutEntriesTheEmptyObjectStaysAndAnswersNoMatch) {
  WINBIO_PIPELINE pipeline{};
  SensorContext context{};
  ModelCertificateEntry table[kBuiltInEntryCount];
  BuildModelCertificateTable(table);
  EXPECT_EQ(MocSecureConnectCreate(&pipeline, table, 0, &context), kSecureConnectNoEntries);
  ASSERT_NE(context.SecureConnect, nullptr);
  EXPECT_EQ(context.SecureConnect->HandleSource, nullptr);
  EXPECT_EQ(context.SecureConnect->OutputBuffer, nullptr);
  EXPECT_EQ(context.SecureConnect->EntryCount, 0u);
  Bytes parameters = NewHost().ConnectParameters();
  PWINBIO_SECURE_CONNECTION_DATA out = nullptr;
  EXPECT_EQ(MocConnectSecure(context.SecureConnect, reinterpret_cast<PWINBIO_SECURE_CONNECTION_PARAMS>(parameters.data()),
                             &out),
            kSecureConnectNoMatchingLength);
  EXPECT_EQ(MocSecureConnectDestroy(context.SecureConnect), S_OK);
}

TEST(RelayCreate, TheObjectFormSizesFromTheEntriesItHolds) {
  ModelCertificateEntry table[kBuiltInEntryCount];
  BuildModelCertificateTable(table);
  WINBIO_PIPELINE pipeline{};
  CMocSecureConnect relay;
  relay.Entries = table;
  relay.EntryCount = 2;  // without entry 2 the longest are entry 1's and entry 0's
  ASSERT_TRUE(relay.Init(&pipeline));
  EXPECT_EQ(relay.HandleSource, &pipeline);
  EXPECT_EQ(relay.OutputSize, 808u + 967u + 1114u + 374u);
  EXPECT_EQ(relay.ResponseSize, 808u + 360u);
  EXPECT_EQ(Bytes(relay.OutputBuffer, relay.OutputBuffer + relay.OutputSize), Bytes(relay.OutputSize, 0));
  relay.Deinit();
  EXPECT_EQ(relay.OutputBuffer, nullptr);
  EXPECT_EQ(relay.ResponseBuffer, nullptr);
}

}  // namespace
}  // namespace ferrowyn::testing
