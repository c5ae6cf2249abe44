// Sample intake: the engine checks the headers of a captured sample, hands it to the chip
// and, after an enrolment sample, echoes the chip's answer to the driver.
//
// The sample comes from the driver's capture reply through the sensor adapter; its block
// offsets are the driver's. Every field the checks read must lie inside the sample: the
// record's block descriptors, the header's flags and format, and the standard block's pixel
// depth and compression. The blocks' own Size fields are not trusted for this (the driver
// leaves them 0).
#include <cstring>
#include <span>

#include "adapter/deviceio/DeviceRequest.h"
#include "adapter/deviceio/MocRequests.h"
#include "adapter/engine/EngineAdapter.h"
#include "adapter/engine/EngineContext.h"
#include "adapter/entry/AdapterConventions.h"
#include "adapter/entry/AdapterTrace.h"
#include "common/LittleEndian.h"

namespace {
constexpr GUID kTraceFileGuid = {0xb5e927c3, 0x6a18, 0x4d04, {0x9f, 0x72, 0x31, 0xab, 0x5c, 0x0e, 0xd8, 0x47}};

constexpr std::uint64_t kHeaderFlagsAt = offsetof(WINBIO_BIR_HEADER, DataFlags);
constexpr std::uint64_t kHeaderFormatAt = offsetof(WINBIO_BIR_HEADER, BiometricDataFormat);
constexpr std::uint64_t kHeaderBytesRead = kHeaderFormatAt + sizeof(WINBIO_REGISTERED_FORMAT);
constexpr std::uint64_t kPixelDepthAt = offsetof(WINBIO_BDB_ANSI_381_HEADER, PixelDepth);
constexpr std::uint64_t kCompressionAt = offsetof(WINBIO_BDB_ANSI_381_HEADER, ImageCompressionAlg);
constexpr std::uint64_t kStandardBytesRead = kCompressionAt + 1;
constexpr UCHAR kPixelDepth = 8;
constexpr UCHAR kNoCompression = 0;

bool IsSamplePurpose(WINBIO_BIR_PURPOSE purpose) {
  switch (purpose) {
    case WINBIO_PURPOSE_VERIFY:
    case WINBIO_PURPOSE_IDENTIFY:
    case WINBIO_PURPOSE_ENROLL:
    case WINBIO_PURPOSE_ENROLL_FOR_VERIFICATION:
    case WINBIO_PURPOSE_ENROLL_FOR_IDENTIFICATION:
    case WINBIO_PURPOSE_AUDIT:
      return true;
    default:
      return false;
  }
}

// Whether `width` bytes at `offset` lie inside the sample (64-bit, so no sum wraps).
bool Inside(std::uint64_t offset, std::uint64_t width, std::uint64_t sampleSize) {
  return offset <= sampleSize && width <= sampleSize - offset;
}

// The header and standard-block checks, before the context test.
HRESULT CheckSampleHeaders(std::span<const std::uint8_t> sample) {
  if (!Inside(0, sizeof(WINBIO_BIR), sample.size())) return E_INVALIDARG;
  const std::uint64_t headerAt = ferrowyn::le::Load32(sample, offsetof(WINBIO_BIR, HeaderBlock.Offset));
  const std::uint64_t standardAt = ferrowyn::le::Load32(sample, offsetof(WINBIO_BIR, StandardDataBlock.Offset));
  if (!Inside(headerAt, kHeaderBytesRead, sample.size())) {
    ADAPTER_TRACE_INFO(1, "EngineAdapterAcceptSampleData: header at %llu outside the sample", headerAt);
    return E_INVALIDARG;
  }
  const USHORT owner = ferrowyn::le::Load16(sample, headerAt + kHeaderFormatAt);
  const USHORT type = ferrowyn::le::Load16(sample, headerAt + kHeaderFormatAt + 2);
  if (owner != WINBIO_ANSI_381_FORMAT_OWNER || type != WINBIO_ANSI_381_FORMAT_TYPE) {
    ADAPTER_TRACE_INFO(2, "EngineAdapterAcceptSampleData: format owner 0x%X type 0x%X", static_cast<ULONG>(owner),
                       static_cast<ULONG>(type));
    return E_INVALIDARG;
  }
  const UCHAR flags = sample[headerAt + kHeaderFlagsAt];
  if (flags != WINBIO_DATA_FLAG_RAW) {
    ADAPTER_TRACE_INFO(3, "EngineAdapterAcceptSampleData: data flags 0x%X", static_cast<ULONG>(flags));
    return E_INVALIDARG;
  }
  if (!Inside(standardAt, kStandardBytesRead, sample.size())) {
    ADAPTER_TRACE_INFO(4, "EngineAdapterAcceptSampleData: standard block at %llu outside the sample", standardAt);
    return E_INVALIDARG;
  }
  const UCHAR depth = sample[standardAt + kPixelDepthAt];
  if (depth != kPixelDepth) {
    ADAPTER_TRACE_INFO(5, "EngineAdapterAcceptSampleData: pixel depth %u", static_cast<ULONG>(depth));
    return WINBIO_E_UNSUPPORTED_DATA_FORMAT;
  }
  const UCHAR compression = sample[standardAt + kCompressionAt];
  if (compression != kNoCompression) {
    ADAPTER_TRACE_INFO(6, "EngineAdapterAcceptSampleData: compression %u", static_cast<ULONG>(compression));
    return WINBIO_E_UNSUPPORTED_DATA_FORMAT;
  }
  return S_OK;
}
}  // namespace

HRESULT EngineAdapterAcceptSampleData(PWINBIO_PIPELINE Pipeline, PWINBIO_BIR SampleBuffer, SIZE_T SampleSize,
                                      WINBIO_BIR_PURPOSE Purpose, PWINBIO_REJECT_DETAIL RejectDetail) {
  ADAPTER_TRACE_ENTRY(7, "EngineAdapterAcceptSampleData");
  if (Pipeline == nullptr || SampleBuffer == nullptr || RejectDetail == nullptr)
    ADAPTER_RETURN(8, "EngineAdapterAcceptSampleData", E_POINTER);
  ADAPTER_TRACE_INFO(9, "EngineAdapterAcceptSampleData: size %llu, purpose 0x%X",
                     static_cast<std::uint64_t>(SampleSize), static_cast<ULONG>(Purpose));
  if (SampleSize == 0 || !IsSamplePurpose(Purpose)) ADAPTER_RETURN(8, "EngineAdapterAcceptSampleData", E_INVALIDARG);
  *RejectDetail = 0;
  const HRESULT headers =
      CheckSampleHeaders(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(SampleBuffer), SampleSize));
  if (FAILED(headers)) ADAPTER_RETURN(8, "EngineAdapterAcceptSampleData", headers);

  EngineContext* context = Pipeline->EngineContext;
  if (context == nullptr) ADAPTER_RETURN(8, "EngineAdapterAcceptSampleData", WINBIO_E_INVALID_DEVICE_STATE);

  ULONG rejectDetail = 0;
  const ULONG sent = MocAcceptSample(context->DeviceBuffers, Purpose, &rejectDetail, context->SampleValue);
  if (sent != 0) {
    ADAPTER_TRACE_ERROR(10, "EngineAdapterAcceptSampleData: sample request failed, error %u", sent & 0xFFFFu);
    ADAPTER_RETURN(8, "EngineAdapterAcceptSampleData", static_cast<HRESULT>(sent));
  }
  *RejectDetail = rejectDetail;

  if (Purpose == WINBIO_PURPOSE_ENROLL) {
    SampleEcho echo{};
    echo.RejectDetail = static_cast<UCHAR>(rejectDetail);
    std::memcpy(echo.SampleValue, context->SampleValue, sizeof(echo.SampleValue));
    DWORD error = ERROR_SUCCESS;
    if (!SendDeviceRequest(Pipeline, IOCTL_MOC_POST_SAMPLE_RESULT, &echo, sizeof(echo), nullptr, 0, &error)) {
      ADAPTER_TRACE_ERROR(11, "EngineAdapterAcceptSampleData: sample echo failed, error %u", error);
      ADAPTER_RETURN(8, "EngineAdapterAcceptSampleData", AdapterHresultFromWin32(error));
    }
  }
  ADAPTER_RETURN(8, "EngineAdapterAcceptSampleData", rejectDetail != 0 ? WINBIO_E_BAD_CAPTURE : S_OK);
}
