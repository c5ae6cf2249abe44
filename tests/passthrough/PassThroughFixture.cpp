// The pass-through fixture and the client side of its requests.
#include "tests/passthrough/PassThroughFixture.h"

#include "driver/transport/CDevLink.h"
#include "platform/trace/Trace.h"
#include "platform/win32/SmbiosBuilder.h"
#include "platform/win32/SystemConfig.h"
#include "platform/win32/Win32.h"
#include "platform/winbio/WinBio.h"
#include "tests/sim/DeviceSteps.h"
#include "tests/support/PluggedDevice.h"
#include "tests/support/TraceCapture.h"

namespace passthrough_test {

// Builds connect inputs and runs the real driver on a simulated bridge for one test at a time.
// SetUp fixes the machine's SMBIOS identity, makes the bridge, brings the driver up on it and
// clears the log last; TearDown takes the driver down before it resets the system configuration.
// Requests go through Send, which for a pass-through code also waits for PassThroughControl's
// closing trace message. ConnectSecurely and EnrolThroughDriver rely on that wait, as they look at
// session or device state between requests.
Bytes ConnectInput(const ferrowyn::sim::testing::SecureHost& host, USHORT flags, std::size_t length) {
  Bytes input(105, 0);
  input[0] = 105;
  input[4] = 1;  // Version
  input[6] = static_cast<std::uint8_t>(flags);
  input[7] = static_cast<std::uint8_t>(flags >> 8);
  std::copy(host.random.begin(), host.random.end(), input.begin() + 8);
  std::copy(host.PublicKey(), host.PublicKey() + 65, input.begin() + 40);
  // Cuts or pads the full 105 bytes: 40 keeps the header and random, 106 adds one 0x5A after the
  // key. Byte 0 says 105 unless the cut removes it.
  input.resize(length, 0x5A);
  return input;
}

void PassThroughTest::SetUp() {
  ferrowyn::win32::ResetSystemConfig();
  const ferrowyn::win32::smbios::Structure structures[] = {ferrowyn::win32::smbios::SystemInformation(kMachineUuid),
                                                           ferrowyn::win32::smbios::EndOfTable()};
  ferrowyn::win32::SetSmbiosTable(ferrowyn::win32::smbios::BuildRawTable(2, 8, structures));

  ferrowyn::sim::BridgeConfig config;
  config.state.enrollSamples = 2;
  Configure(config);
  // Must follow Configure: an override may have assigned `capacity` directly, and this hands that
  // value to SetCapacity.
  config.state.SetCapacity(config.state.capacity);
  bridge_ = std::make_shared<ferrowyn::sim::Bridge>(config);
  BeforeBringUp(*bridge_);
  ferrowyn::wdf::DeviceConfig device = ferrowyn::testing::PluggedDevice(bridge_, config.state);
  device.hardwareIds.resize(1);  // the full ID alone, with the revision
  ASSERT_NO_FATAL_FAILURE(BringUpDriver(device));
  // Later helpers dereference this chain without a test, so SetUp stops here if a link is absent.
  ASSERT_TRUE(device_->Link != nullptr && device_->Link->Session && device_->Link->Session->Protocol)
      << "bring-up made no device session";
  ASSERT_NO_FATAL_FAILURE(HoldD0());
  ClearLog();
}

void PassThroughTest::TearDown() {
  RemoveDriver();
  ExpectCleanEnd();
  ferrowyn::win32::ResetSystemConfig();
}

namespace {

// Send waits only for the codes listed here. A code listed without a matching "done" message would
// run into the timeout and fail the test.
bool IsPassThroughCode(ULONG code) {
  switch (code) {
    case IOCTL_MOC_CONNECT_SECURE:
    case IOCTL_MOC_ENROLL_BEGIN:
    case IOCTL_MOC_ENROLL_COMMIT:
    case IOCTL_MOC_IDENTIFY:
    case IOCTL_MOC_ACCEPT_SAMPLE:
    case IOCTL_MOC_CHECK_DUPLICATE:
    case IOCTL_MOC_READ_TEMPLATES:
    case IOCTL_MOC_DELETE_TEMPLATE:
      return true;
    default:
      return false;
  }
}

// PassThroughControl ends each request with a "done" message, after its after-effects.
std::size_t PassThroughsDone() {
  // Counts over the whole captured trace, so a caller must compare with a count taken before its
  // request.
  std::size_t done = 0;
  for (const ferrowyn::trace::Record& record : ferrowyn::trace::Captured())
    if (record.text.rfind("PassThroughControl", 0) == 0 && record.text.ends_with(": done")) ++done;
  return done;
}

}  // namespace

Reply PassThroughTest::Send(ULONG ioControlCode, std::span<const std::uint8_t> input, std::size_t outputLength) {
  const bool passThrough = IsPassThroughCode(ioControlCode);
  const std::size_t doneBefore = passThrough ? PassThroughsDone() : 0;
  Reply reply = ferrowyn::testing::SendRequest(client_, ioControlCode, input, outputLength);
  // The handler completes the request before PassThroughControl returns: wait for the rest
  // of the dispatch (its trace and after-effects) before the test looks at them.
  for (int waited = 0; passThrough && PassThroughsDone() == doneBefore && waited < 30000; ++waited) Sleep(1);
  // Reports a timeout after 30000 sleeps of 1 ms. EXPECT rather than ASSERT, because ASSERT
  // returns without a value and this method must return a Reply.
  EXPECT_TRUE(!passThrough || PassThroughsDone() > doneBefore) << "PassThroughControl did not return";
  return reply;
}

std::vector<ferrowyn::sim::CommandRecord> PassThroughTest::RecordsOf(const std::string& name) const {
  std::vector<ferrowyn::sim::CommandRecord> records;
  for (const auto& record : Records())
    if (record.Name() == name) records.push_back(record);
  return records;
}

std::vector<ULONG> PassThroughTest::TracedErrorCodes() const {
  static constexpr char kMarker[] = "DeviceErrorCode ";
  std::vector<ULONG> codes;
  for (const ferrowyn::trace::Record& record : ferrowyn::testing::DriverTraceRecords()) {
    const std::size_t at = record.text.find(kMarker);
    if (at == std::string::npos || record.text.rfind("PassThroughControl", 0) != 0) continue;
    // `sizeof kMarker - 1` leaves out the terminating null, so parsing starts at the hex digits;
    // E0810057 gives Code(0x08, 1, 87).
    codes.push_back(static_cast<ULONG>(std::stoul(record.text.substr(at + sizeof kMarker - 1), nullptr, 16)));
  }
  return codes;
}

CDevSession& PassThroughTest::Session() const { return *device_->Link->Session; }

void PassThroughTest::Touch(std::uint8_t purpose, const ferrowyn::sim::Finger& finger) {
  ferrowyn::sim::testing::Touch(*bridge_, purpose, finger);
}

void PassThroughTest::PrepareDeviceFor(ULONG ioControlCode, std::uint8_t purpose) {
  namespace steps = ferrowyn::sim::testing;
  switch (ioControlCode) {
    case IOCTL_MOC_IDENTIFY:
      steps::Sample(*bridge_, steps::kIdentifyPurpose);
      break;
    case IOCTL_MOC_ACCEPT_SAMPLE:
      Touch(purpose);
      break;
    case IOCTL_MOC_CHECK_DUPLICATE:
      if (Session().SecureSessionFlag != 0) {
        steps::Command(*bridge_, 0x45, 0x09, 0, 0, 32);
      } else {
        steps::Command(*bridge_, 0x05, 0x20, 0);
      }
      steps::Sample(*bridge_, steps::kEnrolPurpose);
      break;
    default:
      break;
  }
}

void PassThroughTest::ConnectSecurely() {
  const Reply reply = Send(IOCTL_MOC_CONNECT_SECURE, ConnectInput(secureHost_, 0), 1206);
  ASSERT_EQ(reply.status, STATUS_SUCCESS);
  ferrowyn::sim::testing::ConnectAnswer answer;
  ASSERT_TRUE(ferrowyn::sim::testing::ParseConnectAnswer(reply.output, answer));
  keys_ = ferrowyn::sim::testing::HostSessionKeys(secureHost_, answer);
  ASSERT_EQ(Session().SecureSessionFlag, 1u);
}

void PassThroughTest::EnrolThroughDriver(std::uint8_t slot, const Bytes& identity, std::uint8_t subFactor,
                                         const ferrowyn::sim::Finger& finger) {
  const bool secure = Session().SecureSessionFlag != 0;
  // In a secure session a begin without output is answered at once and sends no command, so 32
  // bytes must be asked for here.
  ASSERT_EQ(Send(IOCTL_MOC_ENROLL_BEGIN, {slot}, secure ? 32 : 0).status, STATUS_SUCCESS);
  for (std::uint8_t i = 0; i < bridge_->State().enrollSamples; ++i) {
    // The finger goes on the bridge first, so that the accept request below finds a capture to
    // take.
    Touch(ferrowyn::sim::testing::kEnrolPurpose, finger);
    const Reply sample = Send(IOCTL_MOC_ACCEPT_SAMPLE, {ferrowyn::sim::testing::kEnrolPurpose}, 9);
    ASSERT_EQ(sample.status, STATUS_SUCCESS);
    // The request can succeed while the device turns the sample down, so the first output byte is
    // checked apart from the status.
    ASSERT_EQ(sample.output[0], 0) << "sample refused";
  }
  // One subfactor byte, then the identity: a 32-byte identity makes the 33 bytes a commit must
  // have.
  Bytes commit{subFactor};
  commit.insert(commit.end(), identity.begin(), identity.end());
  ASSERT_EQ(Send(IOCTL_MOC_ENROLL_COMMIT, commit).status, STATUS_SUCCESS);
}

}  // namespace passthrough_test
