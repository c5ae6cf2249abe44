// The relay object, its creation and release, and the connect and reconnect requests.
#include "adapter/relay/CMocSecureConnect.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include "adapter/deviceio/DeviceRequest.h"
#include "adapter/entry/AdapterConventions.h"
#include "adapter/relay/SecureConnectionData.h"
#include "adapter/sensor/SensorContext.h"
#include "common/LittleEndian.h"
#include "common/MocIoctl.h"
#include "platform/win32/Win32.h"

namespace {

namespace response = ferrowyn::moc::connect_response;
namespace data = secure_connection_data;

PUCHAR ZeroedBlock(SIZE_T size) { return static_cast<PUCHAR>(AdapterHeapAlloc(size)); }

void FreeBlock(void* block) {
  if (block != nullptr) AdapterHeapFree(block);
}

constexpr HRESULT kNoEntries = static_cast<HRESULT>(SecureConnectError::NoCertificateTable);
constexpr HRESULT kNoParameters = static_cast<HRESULT>(SecureConnectError::NoParameters);
constexpr HRESULT kNoMatchingLength = static_cast<HRESULT>(SecureConnectError::NoCertificateLength);
constexpr HRESULT kCertificateDiffers = static_cast<HRESULT>(SecureConnectError::CertificateMismatch);

// Where the parts of a connect answer lie, once its lengths have been checked.
struct AnswerLayout {
  std::size_t random = 0;  // R
  std::size_t claim = 0;   // C
  std::size_t model = 0;   // M = C - 290
};

// The lengths of a connect answer against the bytes that arrived and the room of the
// buffers: the random and the MAC are 32 bytes, the claim holds at least its fixed part, and
// every field ends inside what arrived.
bool CheckAnswer(std::span<const std::uint8_t> answer, AnswerLayout& layout) {
  if (answer.size() < response::kRandomOffset) return false;
  const std::size_t r = ferrowyn::le::Load16(answer, response::kRandomLengthOffset);
  if (r != response::kRandomLength || response::ClaimLengthOffset(r) + 2 > answer.size()) return false;
  const std::size_t c = ferrowyn::le::Load16(answer, response::ClaimLengthOffset(r));
  if (c < response::kClaimFixedLength || response::MacLengthOffset(r, c) + 2 > answer.size()) return false;
  const std::size_t macLength = ferrowyn::le::Load16(answer, response::MacLengthOffset(r, c));
  if (macLength != response::kMacLength || response::MacOffset(r, c) + macLength > answer.size()) return false;
  layout = {r, c, c - response::kClaimFixedLength};
  return true;
}

void Store(PUCHAR to, std::size_t at, std::span<const std::uint8_t> bytes) { std::memcpy(to + at, bytes.data(), bytes.size()); }

void WriteHeader(std::span<std::uint8_t> out, ULONG size, const WINBIO_SECURE_CONNECTION_PARAMS& parameters,
                 const ModelCertificateEntry& entry) {
  ferrowyn::le::Store32(out, offsetof(WINBIO_SECURE_CONNECTION_DATA, Size), size);
  ferrowyn::le::Store16(out, offsetof(WINBIO_SECURE_CONNECTION_DATA, Version), parameters.Version);
  ferrowyn::le::Store16(out, offsetof(WINBIO_SECURE_CONNECTION_DATA, Flags), parameters.Flags);
  ferrowyn::le::Store32(out, offsetof(WINBIO_SECURE_CONNECTION_DATA, ModelCertificateSize), entry.ModelCertificateLength);
  ferrowyn::le::Store32(out, offsetof(WINBIO_SECURE_CONNECTION_DATA, IntermediateCA1Size), entry.IntermediateCa1Length);
  ferrowyn::le::Store32(out, offsetof(WINBIO_SECURE_CONNECTION_DATA, IntermediateCA2Size), entry.IntermediateCa2Length);
}

constexpr USHORT kReconnectFlags = 1;

}  // namespace

bool CMocSecureConnect::Init(PWINBIO_PIPELINE handleSource) {
  HandleSource = handleSource;
  ULONG longestModel = 0, longestCa1 = 0, longestCa2 = 0;
  for (ULONG i = 0; i < EntryCount; ++i) {
    longestModel = std::max(longestModel, Entries[i].ModelCertificateLength);
    longestCa1 = std::max(longestCa1, Entries[i].IntermediateCa1Length);
    longestCa2 = std::max(longestCa2, Entries[i].IntermediateCa2Length);
  }
  OutputSize = longestModel + longestCa1 + longestCa2 + static_cast<ULONG>(data::kFixedSize);
  ReconnectOutputSize = static_cast<ULONG>(data::kReconnectSize);
  ResponseSize = static_cast<ULONG>(response::Size(longestModel));
  OutputBuffer = ZeroedBlock(OutputSize);
  ResponseBuffer = ZeroedBlock(ResponseSize);
  if (OutputBuffer != nullptr && ResponseBuffer != nullptr) return true;
  Deinit();
  return false;
}

void CMocSecureConnect::Deinit() {
  FreeBlock(OutputBuffer);
  FreeBlock(ResponseBuffer);
  OutputBuffer = nullptr;
  ResponseBuffer = nullptr;
}

HRESULT MocSecureConnectCreate(PWINBIO_PIPELINE pipeline, const ModelCertificateEntry* entries, ULONG entryCount,
                               SensorContext* sensorContext) {
  void* block = ZeroedBlock(sizeof(CMocSecureConnect));
  if (block == nullptr) return E_OUTOFMEMORY;
  CMocSecureConnect* relay = new (block) CMocSecureConnect();
  sensorContext->SecureConnect = relay;
  if (entries == nullptr || entryCount == 0) return kNoEntries;

  auto* copy = static_cast<ModelCertificateEntry*>(AdapterHeapAlloc(sizeof(ModelCertificateEntry) * entryCount));
  if (copy == nullptr) return E_OUTOFMEMORY;
  std::copy(entries, entries + entryCount, copy);
  relay->Entries = copy;
  relay->EntryCount = entryCount;
  return relay->Init(pipeline) ? S_OK : E_OUTOFMEMORY;
}

HRESULT MocSecureConnectDestroy(CMocSecureConnect* relay) {
  if (relay == nullptr) return S_OK;
  relay->Deinit();
  FreeBlock(relay->Entries);
  relay->Entries = nullptr;
  relay->EntryCount = 0;
  relay->~CMocSecureConnect();
  FreeBlock(relay);
  return S_OK;
}

HRESULT MocConnectSecure(CMocSecureConnect* relay, const WINBIO_SECURE_CONNECTION_PARAMS* parameters,
                         PWINBIO_SECURE_CONNECTION_DATA* out) {
  if (parameters == nullptr || parameters->PayloadSize < sizeof(WINBIO_SECURE_CONNECTION_PARAMS))
    return kNoParameters;
  // A relay made without entries has no buffers to answer in.
  if (relay->ResponseBuffer == nullptr || relay->OutputBuffer == nullptr || relay->EntryCount == 0)
    return kNoMatchingLength;
  std::memset(relay->ResponseBuffer, 0, relay->ResponseSize);
  const bool reconnect = parameters->Flags == kReconnectFlags;
  const DWORD outputLength = reconnect ? static_cast<DWORD>(sizeof(ferrowyn::moc::ReconnectResponse)) : relay->ResponseSize;

  DWORD returned = 0;
  DWORD error = ERROR_SUCCESS;
  if (!SendDeviceRequest(relay->HandleSource, IOCTL_MOC_CONNECT_SECURE, parameters, parameters->PayloadSize,
                         relay->ResponseBuffer, outputLength, &error, &returned))
    return DeviceRequestErrorResult(DeviceRequestError::ConnectSecure, error);
  const std::span<std::uint8_t> output(relay->OutputBuffer, relay->OutputSize);

  if (reconnect) {
    const ModelCertificateEntry& entry = relay->Entries[std::min(relay->MatchedEntry, relay->EntryCount - 1)];
    WriteHeader(output, relay->ReconnectOutputSize, *parameters, entry);
    Store(relay->OutputBuffer, data::kMacOffset,
          {relay->ResponseBuffer + offsetof(ferrowyn::moc::ReconnectResponse, Mac), data::kMacSize});
    *out = reinterpret_cast<PWINBIO_SECURE_CONNECTION_DATA>(relay->OutputBuffer);
    return S_OK;
  }

  const std::span<const std::uint8_t> answer(relay->ResponseBuffer, std::min<std::size_t>(returned, relay->ResponseSize));
  AnswerLayout layout;
  if (!CheckAnswer(answer, layout)) return kNoMatchingLength;
  const std::size_t r = layout.random, c = layout.claim;
  std::memcpy(relay->DeviceRandom, answer.data() + response::kRandomOffset, sizeof relay->DeviceRandom);
  std::memcpy(relay->Mac, answer.data() + response::MacOffset(r, c), sizeof relay->Mac);

  ULONG matched = relay->EntryCount;
  for (ULONG i = 0; i < relay->EntryCount && matched == relay->EntryCount; ++i)
    if (relay->Entries[i].ModelCertificateLength == layout.model) matched = i;
  if (matched == relay->EntryCount) return kNoMatchingLength;
  relay->MatchedEntry = matched;
  const ModelCertificateEntry& entry = relay->Entries[matched];
  const std::size_t m = entry.ModelCertificateLength;
  const std::uint8_t* certificate = answer.data() + response::ModelCertificateOffset(r);
  if (std::memcmp(certificate, entry.ModelCertificate, m) != 0) return kCertificateDiffers;

  std::memcpy(relay->DevicePublicKey, answer.data() + response::DevicePublicKeyOffset(r, m), sizeof relay->DevicePublicKey);
  std::memcpy(relay->FirmwarePublicKey, answer.data() + response::FirmwarePublicKeyOffset(r, m),
              sizeof relay->FirmwarePublicKey);
  std::memcpy(relay->FirmwareHash, answer.data() + response::FirmwareHashOffset(r, m), sizeof relay->FirmwareHash);
  std::memcpy(relay->ModelSignature, answer.data() + response::ModelSignatureOffset(r, m), sizeof relay->ModelSignature);
  std::memcpy(relay->DeviceSignature, answer.data() + response::DeviceSignatureOffset(r, m),
              sizeof relay->DeviceSignature);

  WriteHeader(output, relay->OutputSize, *parameters, entry);
  Store(relay->OutputBuffer, data::kMacOffset, relay->Mac);
  Store(relay->OutputBuffer, data::kDeviceRandomOffset, relay->DeviceRandom);
  Store(relay->OutputBuffer, data::kModelCertificateOffset, {certificate, m});
  Store(relay->OutputBuffer, data::DevicePublicKeyOffset(m), relay->DevicePublicKey);
  Store(relay->OutputBuffer, data::FirmwarePublicKeyOffset(m), relay->FirmwarePublicKey);
  Store(relay->OutputBuffer, data::FirmwareHashOffset(m), relay->FirmwareHash);
  Store(relay->OutputBuffer, data::ModelSignatureOffset(m), relay->ModelSignature);
  Store(relay->OutputBuffer, data::DeviceSignatureOffset(m), relay->DeviceSignature);
  Store(relay->OutputBuffer, data::IntermediateCa1Offset(m), {entry.IntermediateCa1, entry.IntermediateCa1Length});
  Store(relay->OutputBuffer, data::IntermediateCa2Offset(m, entry.IntermediateCa1Length),
        {entry.IntermediateCa2, entry.IntermediateCa2Length});
  *out = reinterpret_cast<PWINBIO_SECURE_CONNECTION_DATA>(relay->OutputBuffer);
  return S_OK;
}
