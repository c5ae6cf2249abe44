// The relay fixture on the bridge.
#include "tests/relay/RelayOnBridge.h"

#include <algorithm>
#include <cstring>

#include "adapter/relay/ModelCertificateEntry.h"
#include "common/MocIoctl.h"
#include "platform/io/DeviceIo.h"
#include "platform/win32/Win32.h"
#include "sdcp/Sdcp.h"
#include "tests/support/PluggedDevice.h"

namespace ferrowyn::testing {

ferrowyn::usb::TransferResult AnswerRewriter::BulkWrite(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                                                        ULONG timeoutMs) {
  {
    std::lock_guard guard(lock_);
    answerNext_ = data.size() == 12 && data[0] == 0x45 && data[1] == opcode_;
  }
  return bridge_->BulkWrite(endpoint, data, timeoutMs);
}

ferrowyn::usb::TransferResult AnswerRewriter::BulkRead(std::uint8_t endpoint, std::span<std::uint8_t> data,
                                                       ULONG timeoutMs) {
  const ferrowyn::usb::TransferResult result = bridge_->BulkRead(endpoint, data, timeoutMs);
  std::lock_guard guard(lock_);
  if (answerNext_ && rewrite_ && result.bytes > 5) rewrite_(data.first(result.bytes));
  answerNext_ = false;
  return result;
}

Bytes HostValues::ConnectParameters(USHORT flags, USHORT version) const {
  Bytes parameters(ferrowyn::moc::kConnectInputSize);
  auto* input = reinterpret_cast<ferrowyn::moc::ConnectSecureInput*>(parameters.data());
  input->Header = {static_cast<DWORD>(parameters.size()), version, flags};
  std::memcpy(input->HostRandom, random.data(), random.size());
  std::memcpy(input->HostPublicKey, keyPair.data(), 65);
  return parameters;
}

Bytes HostValues::ReconnectParameters(USHORT version) const {
  Bytes parameters = ConnectParameters(1, version);
  parameters.resize(ferrowyn::moc::kReconnectInputSize);
  reinterpret_cast<WINBIO_SECURE_CONNECTION_PARAMS*>(parameters.data())->PayloadSize =
      static_cast<DWORD>(parameters.size());
  return parameters;
}

HostValues NewHost() {
  HostValues host;
  EXPECT_EQ(SdcpKeyGen(host.keyPair.data()), SDCP_OK);
  EXPECT_EQ(SdcpGenRand(host.random.data(), host.random.size()), SDCP_OK);
  return host;
}

void RelayOnBridge::Start(ferrowyn::sim::BridgeConfig config) {
  bridge_ = std::make_shared<ferrowyn::sim::Bridge>(std::move(config));
  rewriter_ = std::make_shared<AnswerRewriter>(bridge_);
  ASSERT_TRUE(host_.Start(PluggedDevice(rewriter_, bridge_->State()))) << host_.Error();
  pipeline_.SensorHandle = ferrowyn::io::OpenDeviceInterface(GUID_DEVINTERFACE_BIOMETRIC_READER);
  ASSERT_NE(pipeline_.SensorHandle, INVALID_HANDLE_VALUE);
  ModelCertificateEntry table[kBuiltInEntryCount];
  BuildModelCertificateTable(table);
  ASSERT_EQ(MocSecureConnectCreate(&pipeline_, table, kBuiltInEntryCount, &context_), S_OK);
}

void RelayOnBridge::TearDown() {
  if (context_.SecureConnect != nullptr) MocSecureConnectDestroy(context_.SecureConnect);
  context_.SecureConnect = nullptr;
  if (pipeline_.SensorHandle != nullptr && pipeline_.SensorHandle != INVALID_HANDLE_VALUE)
    CloseHandle(pipeline_.SensorHandle);
  host_.Shutdown();
  if (bridge_) EXPECT_TRUE(bridge_->Violations().empty()) << ferrowyn::sim::FormatViolations(bridge_->Violations());
}

HRESULT RelayOnBridge::Connect(Bytes parameters, PWINBIO_SECURE_CONNECTION_DATA& data) {
  data = nullptr;
  return MocConnectSecure(context_.SecureConnect, reinterpret_cast<PWINBIO_SECURE_CONNECTION_PARAMS>(parameters.data()),
                          &data);
}

Bytes RelayOnBridge::LastAnswer() const {
  Bytes answer;
  for (const ferrowyn::sim::CommandRecord& command : bridge_->Commands())
    if (command.Name() == "45/02") answer = command.dataIn;
  return answer;
}

std::size_t RelayOnBridge::CountOf(const char* name) const {
  const auto commands = bridge_->CommandSequence();
  return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), std::string(name)));
}

}  // namespace ferrowyn::testing
