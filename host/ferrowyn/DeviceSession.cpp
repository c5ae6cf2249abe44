// Bringing the driver up for one run of the tool and sending it control requests.
//
// Requests always carry an OVERLAPPED, because that is where a client sees the completion
// status itself (a synchronous call shows only the Win32 error); without --overlapped the
// tool waits at once, as a blocking call would.
#include "host/ferrowyn/DeviceSession.h"

#include <algorithm>

#include "platform/io/DeviceIo.h"
#include "platform/win32/Win32.h"
#include "platform/winbio/WinBio.h"

namespace ferrowyn::tool {

DeviceSession::~DeviceSession() {
  if (device_ != INVALID_HANDLE_VALUE) CloseHandle(device_);
  host_.Shutdown();
}

bool DeviceSession::Open(const Options& options, std::string& error) {
  ConfigureHostSmbios(options);
  bridge_ = std::make_unique<BridgeRun>(options.bridge);
  if (!host_.Start(bridge_->DeviceConfig(), options.library)) {
    error = host_.Error();
    return false;
  }
  device_ = io::OpenDeviceInterface(GUID_DEVINTERFACE_BIOMETRIC_READER);
  if (device_ == INVALID_HANDLE_VALUE) {
    error = "the biometric device interface cannot be opened";
    return false;
  }
  return true;
}

Completion DeviceSession::Send(ULONG ioControlCode, std::span<const std::uint8_t> input, std::size_t outputLength,
                               bool reportPending) {
  Completion completion;
  std::vector<std::uint8_t> inputCopy(input.begin(), input.end());
  completion.output.assign(outputLength, 0);
  OVERLAPPED overlapped = {};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!overlapped.hEvent) {
    completion.error = GetLastError();
    completion.status = STATUS_INSUFFICIENT_RESOURCES;
    completion.output.clear();
    return completion;
  }
  DWORD returned = 0;
  // A call refused, or a request that fails at once (the device is gone), leaves this as its status.
  overlapped.Internal = static_cast<ULONG_PTR>(static_cast<std::uint32_t>(STATUS_UNSUCCESSFUL));
  BOOL done = DeviceIoControl(device_, ioControlCode, inputCopy.empty() ? nullptr : inputCopy.data(),
                              static_cast<DWORD>(inputCopy.size()),
                              completion.output.empty() ? nullptr : completion.output.data(),
                              static_cast<DWORD>(completion.output.size()), &returned, &overlapped);
  if (!done && GetLastError() == ERROR_IO_PENDING) {
    completion.pending = reportPending;
    done = GetOverlappedResult(device_, &overlapped, &returned, TRUE);
  }
  completion.error = done ? 0 : GetLastError();
  // The request has completed (or never started): the OVERLAPPED holds its final values.
  completion.status = static_cast<NTSTATUS>(overlapped.Internal);
  completion.information = static_cast<DWORD>(overlapped.InternalHigh);
  completion.output.resize(done ? std::min<std::size_t>(returned, completion.output.size()) : 0);
  CloseHandle(overlapped.hEvent);
  return completion;
}

}  // namespace ferrowyn::tool
