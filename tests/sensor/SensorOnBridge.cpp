// The sensor fixture.
#include "tests/sensor/SensorOnBridge.h"

#include <algorithm>

#include "platform/io/DeviceIo.h"
#include "platform/win32/Win32.h"
#include "tests/support/PluggedDevice.h"

namespace ferrowyn::testing {
namespace {

HRESULT QueryPreferredFormat(PWINBIO_PIPELINE, PWINBIO_REGISTERED_FORMAT standard, PWINBIO_UUID vendor) {
  ++RecordedEngine().formatQueries;
  *standard = RecordedEngine().preferred;
  *vendor = RecordedEngine().vendorFormat;
  return S_OK;
}

HRESULT AcceptSampleData(PWINBIO_PIPELINE, PWINBIO_BIR sample, SIZE_T size, WINBIO_BIR_PURPOSE purpose,
                         PWINBIO_REJECT_DETAIL reject) {
  EngineRecord& engine = RecordedEngine();
  ++engine.samples;
  engine.lastSample = sample;
  engine.lastSampleSize = size;
  engine.lastPurpose = purpose;
  *reject = 0;
  return S_OK;
}

}  // namespace

EngineRecord& RecordedEngine() {
  static EngineRecord record;
  return record;
}

void SensorOnBridge::SetUp() {
  RecordedEngine() = EngineRecord{};
  engineTable_.QueryPreferredFormat = QueryPreferredFormat;
  engineTable_.AcceptSampleData = AcceptSampleData;
}

void SensorOnBridge::Start(ferrowyn::sim::BridgeConfig config) {
  bridge_ = std::make_shared<ferrowyn::sim::Bridge>(std::move(config));
  ASSERT_TRUE(host_.Start(PluggedDevice(bridge_))) << host_.Error();
  std::string error;
  library_ = ferrowyn::service::AdapterLibrary::Load({}, &error);
  ASSERT_NE(library_, nullptr) << error;
  pipeline_.SensorHandle = ferrowyn::io::OpenDeviceInterface(GUID_DEVINTERFACE_BIOMETRIC_READER);
  ASSERT_NE(pipeline_.SensorHandle, INVALID_HANDLE_VALUE);
  pipeline_.EngineHandle = INVALID_HANDLE_VALUE;
  pipeline_.StorageHandle = INVALID_HANDLE_VALUE;
  pipeline_.SensorInterface = library_->SensorInterface();
  pipeline_.EngineInterface = &engineTable_;
  ASSERT_EQ(Sensor()->Attach(&pipeline_), S_OK);
}

void SensorOnBridge::TearDown() {
  ferrowyn::faults::DisarmAll();
  if (library_ && pipeline_.SensorContext != nullptr) EXPECT_EQ(Sensor()->Detach(&pipeline_), S_OK);
  if (pipeline_.SensorHandle != nullptr && pipeline_.SensorHandle != INVALID_HANDLE_VALUE)
    CloseHandle(pipeline_.SensorHandle);
  library_.reset();
  host_.Shutdown();
  if (bridge_) EXPECT_TRUE(bridge_->Violations().empty()) << ferrowyn::sim::FormatViolations(bridge_->Violations());
}

HRESULT SensorOnBridge::Capture(WINBIO_BIR_PURPOSE purpose, WINBIO_REJECT_DETAIL& reject) {
  LPOVERLAPPED overlapped = nullptr;
  const HRESULT started = Sensor()->StartCapture(&pipeline_, purpose, &overlapped);
  if (FAILED(started)) return started;
  EXPECT_EQ(WaitForSingleObject(overlapped->hEvent, 30000), WAIT_OBJECT_0);
  return Sensor()->FinishCapture(&pipeline_, &reject);
}

std::size_t SensorOnBridge::CountOf(const char* name) const {
  const auto commands = bridge_->CommandSequence();
  return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), std::string(name)));
}

}  // namespace ferrowyn::testing
