// The engine's sample intake on real captures: the header checks read only inside the
// sample whatever offsets it carries, refuse before anything goes to the chip, and a
// failed request carries its marker above the Win32 error the client saw.
#include <gtest/gtest.h>

#include "common/LittleEndian.h"
#include "sim/BridgeFault.h"
#include "tests/service/ServiceOnBridge.h"
#include "tests/support/ClientRequest.h"

namespace service_test {
namespace {

using ferrowyn::sim::Fault;

struct SampleCase {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> alter;
  HRESULT result;
};

class SampleIntakeTest : public ServiceOnBridge, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(SampleIntakeTest, ChecksTheCaptureBeforeTheChipSeesIt) {
  ASSERT_NO_FATAL_FAILURE(StartService());
  alterSample_ = GetParam().alter;
  bridge_->ClearLog();
  const ferrowyn::service::MatchOutcome outcome = unit_->Identify();
  EXPECT_EQ(outcome.result, GetParam().result);
  EXPECT_EQ(CountOf("45/08"), GetParam().result == S_OK ? 1u : 0u);
}

void Store32(std::vector<std::uint8_t>& sample, std::size_t at, std::uint32_t value) {
  ferrowyn::le::Store32(sample, at, value);
}

// The driver's sample: header block at 32, standard block at 80, 136 bytes.
INSTANTIATE_TEST_SUITE_P(
    Service, SampleIntakeTest,
    ::testing::Values(
        SampleCase{"AsTheDriverSentIt", nullptr, S_OK},
        SampleCase{"OtherFormatType", [](auto& s) { s[32 + 42] = 0x02; }, E_INVALIDARG},
        SampleCase{"NotRawData", [](auto& s) { s[32 + 4] = 0x10; }, E_INVALIDARG},
        SampleCase{"PixelDepth16", [](auto& s) { s[80 + 34] = 16; }, WINBIO_E_UNSUPPORTED_DATA_FORMAT},
        SampleCase{"Compressed", [](auto& s) { s[80 + 35] = 1; }, WINBIO_E_UNSUPPORTED_DATA_FORMAT},
        SampleCase{"HeaderPastTheEnd", [](auto& s) { Store32(s, 4, 100); }, E_INVALIDARG},
        SampleCase{"HeaderOffsetWraps", [](auto& s) { Store32(s, 4, 0xFFFFFFF0u); }, E_INVALIDARG},
        SampleCase{"StandardBlockPastTheEnd", [](auto& s) { Store32(s, 12, 110); }, E_INVALIDARG},
        SampleCase{"ShorterThanItsRecord", [](auto& s) { s.resize(24); }, E_INVALIDARG},
        SampleCase{"EndsInsideTheStandardBlock", [](auto& s) { s.resize(80 + 35); }, E_INVALIDARG}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed request of the chip: the marker of the request above the Win32 error that a
// client sending the same request under the same fault sees.
TEST_F(ServiceOnBridge, FailedIdentifyCarriesItsMarkerAboveTheClientsError) {
  ASSERT_NO_FATAL_FAILURE(StartService());
  bridge_->Inject(Fault::Timeout().AtCommand(0x45, 0x22, 0));
  const ferrowyn::service::MatchOutcome outcome = unit_->Identify();
  const ferrowyn::testing::Reply client = Send(IOCTL_MOC_IDENTIFY, {}, 74);
  bridge_->ClearFaults();
  ASSERT_NE(client.error, 0u);
  EXPECT_EQ(static_cast<ULONG>(outcome.result), 0xEE050000u | (client.error & 0xFFFFu));
  EXPECT_EQ(PostedMatchResult(), 0xFF);  // no verdict, nothing posted
}

TEST_F(ServiceOnBridge, FailedSampleCarriesItsMarker) {
  ASSERT_NO_FATAL_FAILURE(StartService());
  bridge_->Inject(Fault::Timeout().AtCommand(0x45, 0x08, 0));
  const ferrowyn::service::MatchOutcome outcome = unit_->Identify();
  bridge_->ClearFaults();
  EXPECT_EQ(static_cast<ULONG>(outcome.result) >> 16, 0xEE06u);
  EXPECT_NE(static_cast<ULONG>(outcome.result) & 0xFFFFu, 0u);
}

}  // namespace
}  // namespace service_test
