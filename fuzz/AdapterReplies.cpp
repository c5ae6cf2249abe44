// Fuzz target: the adapters' view of the driver. A scripted device stands where the driver
// would, and answers each control request with a status, an information value and output
// bytes from the fuzzer; the device-I/O requests (identification with and without a nonce,
// sample acceptance, duplicate check, template table, enrolment begin), the sensor
// adapter's capture-reply reader and the secure-connection relay read those answers. No
// reader may read or write outside its buffers, whatever the driver says.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "adapter/deviceio/CMocDeviceBuffers.h"
#include "adapter/deviceio/CMocDeviceHandle.h"
#include "adapter/deviceio/MocRequests.h"
#include "adapter/relay/CMocSecureConnect.h"
#include "adapter/relay/ModelCertificateEntry.h"
#include "adapter/sensor/CaptureReply.h"
#include "common/MocIoctl.h"
#include "fuzz/harness/FuzzInput.h"
#include "platform/io/DeviceIo.h"
#include "platform/io/IoRequest.h"

using ferrowyn::fuzzing::FuzzInput;

namespace {

constexpr int kMaxOperations = 8;

// Answers each request at once from the fuzzer's bytes.
class ScriptedDriver final : public ferrowyn::io::IoTarget {
 public:
  // Holds the input by reference, so the scripted answers and the choice of operations draw on one
  // byte stream: each request handled here moves the position from which the main loop reads its
  // next operation.
  explicit ScriptedDriver(FuzzInput& in) : in_(in) {}
  void Submit(std::shared_ptr<ferrowyn::io::IoRequest> request) override {
    // One byte steers the whole answer: bits 0 and 1 pick the status, bit 2 takes the information
    // value from the input, bit 3 limits the output bytes. For example 0x0E gives
    // STATUS_BUFFER_OVERFLOW (14 & 3 = 2), with both the information value and the limit read from
    // the input.
    const std::uint8_t how = in_.U8();
    static constexpr NTSTATUS kStatuses[] = {STATUS_SUCCESS, STATUS_UNSUCCESSFUL, STATUS_BUFFER_OVERFLOW,
                                             STATUS_INVALID_PARAMETER};
    const NTSTATUS status = kStatuses[how & 3];
    const std::size_t output = request->OutputLength();
    // May be any value up to 65535, unrelated to the output length or to the bytes copied below,
    // so a reader that trusts it as a length would run past its buffer.
    const ULONG_PTR information = (how & 4) != 0 ? in_.U16() : output;
    if (request->OutputBuffer() != nullptr) {
      // The minimum keeps this copy inside the request's buffer; a short answer leaves the
      // remaining bytes as the caller had them.
      const auto given = in_.Take(std::min<std::size_t>(output, (how & 8) != 0 ? in_.U16() : output));
      std::copy(given.begin(), given.end(), request->OutputBuffer());
    }
    // Completion happens inside Submit, so no request stays pending when it returns.
    request->Complete(status, information);
  }

 private:
  FuzzInput& in_;
};

void SecureConnect(PWINBIO_PIPELINE pipeline, FuzzInput& in) {
  SensorContext context{};
  ModelCertificateEntry table[kBuiltInEntryCount];
  BuildModelCertificateTable(table);
  // The table is a local of this function, so it outlives the connection object, which is
  // destroyed below before returning.
  if (MocSecureConnectCreate(pipeline, table, kBuiltInEntryCount, &context) == S_OK) {
    std::array<std::uint8_t, ferrowyn::moc::kConnectInputSize> parameters{};
    parameters[0] = static_cast<std::uint8_t>(parameters.size());
    parameters[4] = 1;
    parameters[6] = in.U8() & 1;  // a connect or a reconnect
    PWINBIO_SECURE_CONNECTION_DATA data = nullptr;
    MocConnectSecure(context.SecureConnect,
                     reinterpret_cast<const WINBIO_SECURE_CONNECTION_PARAMS*>(parameters.data()), &data);
  }
  // Tests the pointer and not the result of the create call, so an object left in the context is
  // freed on either path.
  if (context.SecureConnect != nullptr) MocSecureConnectDestroy(context.SecureConnect);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzInput in({bytes, size});
  auto driver = std::make_shared<ScriptedDriver>(in);
  WINBIO_PIPELINE pipeline{};
  pipeline.SensorHandle = ferrowyn::io::OpenTarget(driver);
  CMocDeviceBuffers* buffers = nullptr;
  CMocDeviceHandle* handle = nullptr;
  MocDeviceBuffersCreate(&pipeline, &buffers);
  MocDeviceHandleCreate(&pipeline, &handle);
  // Stops here since the operations below use both objects without a null test.
  if (buffers == nullptr || handle == nullptr) std::abort();

  for (int i = 0; i < kMaxOperations && !in.Empty(); ++i) {
    // Seven of the eight remainders have a case label, so only 7 reaches the default; 0 and 1
    // share one body.
    switch (in.U8() % 8) {
      case 0:
      case 1: {
        const std::array<UCHAR, ferrowyn::moc::kIdentifyNonceSize> nonce{};
        // The parity of the operation's position decides, not the fuzzer's byte: an identification
        // at i = 0 goes without a nonce, one at i = 1 with the all-zero nonce.
        const bool secure = (i & 1) != 0;
        WINBIO_IDENTITY identity{};
        UCHAR subFactor = 0;
        ULONG rejectDetail = 0;
        PUCHAR authentication = nullptr;
        SIZE_T authenticationSize = 0;
        std::array<UCHAR, 8> matchInfo{};
        MocIdentify(buffers, secure ? nonce.data() : nullptr, secure ? static_cast<ULONG>(nonce.size()) : 0, &identity,
                    &subFactor, &rejectDetail, &authentication, &authenticationSize, matchInfo.data());
        break;
      }
      case 2: {
        ULONG rejectDetail = 0;
        std::array<UCHAR, sizeof(ferrowyn::moc::SampleResult::SampleValue)> value{};
        MocAcceptSample(handle, 4, &rejectDetail, value.data());
        break;
      }
      case 3: {
        WINBIO_IDENTITY identity{};
        UCHAR subFactor = 0;
        UCHAR found = 0;
        MocCheckDuplicate(handle, &identity, &subFactor, &found);
        break;
      }
      case 4: {
        // Sizes run from 0 to 1023; a draw of 1024 wraps to 0 and tests an empty table.
        std::vector<UCHAR> table(in.U16() % 1024);
        MocReadTemplates(handle, table.data(), static_cast<ULONG>(table.size()));
        break;
      }
      case 5: {
        PUCHAR nonce = nullptr;
        SIZE_T nonceSize = 0;
        MocEnrollBegin(buffers, in.U8(), &nonce, &nonceSize);
        break;
      }
      case 6: {
        // Sends no request: the reader gets the bytes directly, and input shorter than the buffer
        // leaves a zero tail.
        std::array<std::uint8_t, kCaptureBufferSize> reply{};
        const auto given = in.Take(reply.size());
        std::copy(given.begin(), given.end(), reply.begin());
        capture_reply::Read(reply);
        break;
      }
      default:
        SecureConnect(&pipeline, in);
        break;
    }
  }
  // Both objects were created from the pipeline, so they go before its sensor handle is closed.
  MocDeviceBuffersDestroy(buffers);
  MocDeviceHandleDestroy(handle);
  CloseHandle(pipeline.SensorHandle);
  return 0;
}
