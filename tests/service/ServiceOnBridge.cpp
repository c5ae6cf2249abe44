// The service fixture: bring-up, the unit, and the capture through the driver.
#include "tests/service/ServiceOnBridge.h"

#include "common/LittleEndian.h"
#include "driver/entry/DeviceContext.h"
#include "platform/trace/Trace.h"
#include "tests/support/ClientRequest.h"
#include "tests/support/PluggedDevice.h"

namespace service_test {

using ferrowyn::service::BiometricUnit;

std::array<std::uint8_t, 32> SecureIdBytes(std::uint8_t first) {
  std::array<std::uint8_t, 32> id{};
  for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(first + i);
  return id;
}

ferrowyn::sim::BridgeState DefaultState() {
  ferrowyn::sim::BridgeState state;
  auto& account = state.slots[0];
  account.inUse = 1;
  account.identityKind = 0;
  account.subFactor = kAccountSubFactor;
  const auto sid = AccountSidBytes(1);
  std::copy(sid.begin(), sid.end(), account.identity.begin());
  account.finger = kAccountFinger;
  auto& secure = state.slots[1];
  secure.inUse = 1;
  secure.identityKind = 1;
  secure.subFactor = kSecureSubFactor;
  secure.identity = SecureIdBytes(0x70);
  secure.finger = kSecureFinger;
  return state;
}

std::vector<std::uint8_t> CaptureParameters(WINBIO_BIR_PURPOSE purpose) {
  std::vector<std::uint8_t> parameters(sizeof(WINBIO_CAPTURE_PARAMETERS), 0);
  parameters[0] = static_cast<std::uint8_t>(parameters.size());
  parameters[4] = purpose;
  ferrowyn::le::Store16(parameters, 6, WINBIO_ANSI_381_FORMAT_OWNER);
  ferrowyn::le::Store16(parameters, 8, WINBIO_ANSI_381_FORMAT_TYPE);
  parameters[28] = WINBIO_DATA_FLAG_RAW;
  return parameters;
}

ferrowyn::service::UnitOptions EngineOnly() {
  ferrowyn::service::UnitOptions options;
  options.adapters.sensor = false;
  options.adapters.storage = false;
  return options;
}

void ServiceOnBridge::SetUp() { ferrowyn::trace::ClearCaptured(); }

void ServiceOnBridge::TearDown() {
  unit_.reset();
  library_.reset();
  RemoveDriver();
  ExpectCleanEnd();
}

void ServiceOnBridge::StartService(const ferrowyn::sim::BridgeState& state, ferrowyn::service::UnitOptions options,
                                   const std::function<void(BiometricUnit&)>& beforeConfigure) {
  bridge_ = std::make_shared<ferrowyn::sim::Bridge>(ferrowyn::sim::BridgeConfig{state, {}, {}, model_});
  ASSERT_NO_FATAL_FAILURE(BringUpDriver(ferrowyn::testing::PluggedDevice(bridge_)));
  std::string error;
  library_ = ferrowyn::service::AdapterLibrary::Load({}, &error);
  ASSERT_NE(library_, nullptr) << error;
  unit_ = std::make_unique<BiometricUnit>(*library_, std::move(options));
  unit_->SetCaptureStep([this](BiometricUnit& unit, WINBIO_BIR_PURPOSE purpose, WINBIO_REJECT_DETAIL* reject) {
    return DriverCapture(unit, purpose, reject);
  });
  if (beforeConfigure) beforeConfigure(*unit_);
  ASSERT_EQ(unit_->OpenSensor(), S_OK);
  ASSERT_EQ(unit_->Configure(), S_OK);
  ASSERT_EQ(unit_->Activate(), S_OK);
}

HRESULT ServiceOnBridge::DriverCapture(BiometricUnit& unit, WINBIO_BIR_PURPOSE purpose,
                                       WINBIO_REJECT_DETAIL* rejectDetail) {
  const std::vector<std::uint8_t> parameters = CaptureParameters(purpose);
  bridge_->PlaceFinger(finger_);
  const ferrowyn::testing::Reply reply =
      ferrowyn::testing::SendRequest(unit.Pipeline()->SensorHandle, IOCTL_BIOMETRIC_CAPTURE_DATA, parameters, 161,
                                     {.cancelAfterMs = captureCancelAfterMs_});
  bridge_->LiftFinger();
  if (reply.status != STATUS_SUCCESS) return HRESULT_FROM_WIN32(reply.error);
  const std::size_t size = ferrowyn::le::Load32(reply.output, 16);
  if (size > reply.output.size() - 20) return E_FAIL;
  lastSample_.assign(reply.output.begin() + 20, reply.output.begin() + 20 + static_cast<std::ptrdiff_t>(size));
  std::vector<std::uint8_t> sample = lastSample_;
  if (alterSample_) alterSample_(sample);
  WINBIO_PIPELINE* pipeline = unit.Pipeline();
  return unit.Logged("Engine.AcceptSampleData",
                     pipeline->EngineInterface->AcceptSampleData(pipeline, reinterpret_cast<PWINBIO_BIR>(sample.data()),
                                                                 sample.size(), purpose, rejectDetail));
}

void ServiceOnBridge::RestoreAccountEnrolment() {
  WINBIO_IDENTITY account = AccountSid(1);
  unit_->Run([&] {
    WINBIO_STORAGE_RECORD record{};
    record.Identity = &account;
    record.SubFactor = kAccountSubFactor;
    ASSERT_EQ(Pipeline()->StorageInterface->AddRecord(Pipeline(), &record), S_OK);
  });
  bridge_->UpdateState([](ferrowyn::sim::BridgeState& state) { state.slots[0] = DefaultState().slots[0]; });
}

UCHAR ServiceOnBridge::PostedMatchResult() const { return device_->LastResultCode.load(); }

}  // namespace service_test
