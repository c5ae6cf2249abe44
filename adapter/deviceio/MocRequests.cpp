// The private requests of the engine and storage adapters and the match-result reader.
// Each request is built here once, on the pipeline a device object names; the object and
// function forms below only hand their handle source (and buffers) over.
#include "adapter/deviceio/MocRequests.h"

#include <cstring>

#include "adapter/deviceio/DeviceRequest.h"
#include "adapter/deviceio/IdentityField.h"
#include "adapter/entry/AdapterConventions.h"

namespace {

ULONG EnrollCommit(PWINBIO_PIPELINE source, const WINBIO_IDENTITY* identity, UCHAR subFactor) {
  EnrollCommitRequest request{};
  request.SubFactor = subFactor;
  // An account SID longer than the field is refused rather than cut.
  if (!IdentityFieldFromIdentity(*identity, false, request.Identity)) return static_cast<ULONG>(E_INVALIDARG);
  return SendMarkedRequest(source, DeviceRequestError::EnrollCommit, IOCTL_MOC_ENROLL_COMMIT, &request,
                           sizeof(request), nullptr, 0);
}

ULONG AcceptSample(PWINBIO_PIPELINE source, UCHAR purpose, ULONG* rejectDetail, UCHAR* sampleValue) {
  *rejectDetail = 0;
  SampleResult result{};
  const ULONG code = SendMarkedRequest(source, DeviceRequestError::AcceptSample, IOCTL_MOC_ACCEPT_SAMPLE, &purpose,
                                       sizeof(purpose), &result, sizeof(result));
  if (code != 0) return code;
  if (sampleValue != nullptr) std::memcpy(sampleValue, result.SampleValue, sizeof(result.SampleValue));
  *rejectDetail = RejectDetailFromStatus(result.Status);
  return 0;
}

ULONG CheckDuplicate(PWINBIO_PIPELINE source, WINBIO_IDENTITY* identity, UCHAR* subFactor, UCHAR* found) {
  DuplicateResult result{};
  const ULONG code = SendMarkedRequest(source, DeviceRequestError::CheckDuplicate, IOCTL_MOC_CHECK_DUPLICATE,
                                       nullptr, 0, &result, sizeof(result));
  if (code != 0) return code;
  if (result.DuplicateStatus != 0) {
    *found = 0;
    return 0;
  }
  *found = 1;
  *subFactor = result.SubFactor;
  if (result.SecureSession == 1)
    SecureIdentityFromField(result.Identity.Bytes, *identity);
  else
    AccountSidIdentityFromField(result.Identity.Bytes, *identity);
  return 0;
}

ULONG DeleteTemplate(PWINBIO_PIPELINE source, UCHAR slotIndex) {
  return SendMarkedRequest(source, DeviceRequestError::DeleteTemplate, IOCTL_MOC_DELETE_TEMPLATE, &slotIndex,
                           sizeof(slotIndex), nullptr, 0);
}

ULONG ReadTemplates(PWINBIO_PIPELINE source, PUCHAR buffer, ULONG bufferSize) {
  return SendMarkedRequest(source, DeviceRequestError::ReadTemplates, IOCTL_MOC_READ_TEMPLATES, nullptr, 0, buffer,
                           bufferSize);
}

// The verdict of a MatchResult status byte other than 0.
ULONG VerdictOfStatus(UCHAR status, ULONG* rejectDetail) {
  if (status == kMatchStatusNoMatch) return static_cast<ULONG>(WINBIO_E_UNKNOWN_ID);
  *rejectDetail = RejectDetailFromStatus(status);
  return static_cast<ULONG>(WINBIO_E_BAD_CAPTURE);
}

}  // namespace

// ---- CMocDeviceBuffers ----

ULONG CMocDeviceBuffers::Init(PWINBIO_PIPELINE handleSource) {
  HandleSource = handleSource;
  NonceBufferSize = kNonceSize;
  AuthenticationBufferSize = kAuthenticationSize;
  NonceBuffer = static_cast<PUCHAR>(AdapterHeapAlloc(NonceBufferSize));
  AuthenticationBuffer = static_cast<PUCHAR>(AdapterHeapAlloc(AuthenticationBufferSize));
  return 0;
}

ULONG CMocDeviceBuffers::Deinit() {
  AdapterHeapFree(NonceBuffer);
  AdapterHeapFree(AuthenticationBuffer);
  NonceBuffer = nullptr;
  AuthenticationBuffer = nullptr;
  return 0;
}

ULONG CMocDeviceBuffers::MocEnrollBegin(UCHAR slotIndex, PUCHAR* nonce, SIZE_T* nonceSize) {
  if (nonce == nullptr)
    return SendMarkedRequest(HandleSource, DeviceRequestError::EnrollBegin, IOCTL_MOC_ENROLL_BEGIN, &slotIndex,
                             sizeof(slotIndex), nullptr, 0);
  if (nonceSize != nullptr) *nonceSize = NonceBufferSize;
  if (NonceBuffer == nullptr) return static_cast<ULONG>(E_OUTOFMEMORY);
  std::memset(NonceBuffer, 0, NonceBufferSize);
  const ULONG code = SendMarkedRequest(HandleSource, DeviceRequestError::EnrollBegin, IOCTL_MOC_ENROLL_BEGIN,
                                       &slotIndex, sizeof(slotIndex), NonceBuffer, NonceBufferSize);
  if (code == 0) *nonce = NonceBuffer;
  return code;
}

ULONG CMocDeviceBuffers::MocEnrollCommit(const WINBIO_IDENTITY* identity, UCHAR subFactor) {
  return EnrollCommit(HandleSource, identity, subFactor);
}

ULONG CMocDeviceBuffers::MocIdentify(const UCHAR* nonce, ULONG nonceSize, WINBIO_IDENTITY* identity,
                                     UCHAR* subFactor, ULONG* rejectDetail, PUCHAR* authentication,
                                     SIZE_T* authenticationSize, UCHAR* matchInfo) {
  ClearIdentity(*identity);
  *subFactor = 0;
  *rejectDetail = 0;
  MatchResult reply{};
  const bool withNonce = nonce != nullptr && nonceSize != 0;
  ULONG result = SendMarkedRequest(HandleSource, DeviceRequestError::Identify, IOCTL_MOC_IDENTIFY,
                                   withNonce ? nonce : nullptr, withNonce ? nonceSize : 0, &reply, sizeof(reply));
  if (result == 0) {
    if (reply.Status != kMatchStatusMatch) {
      result = VerdictOfStatus(reply.Status, rejectDetail);
    } else if (withNonce) {
      if (AuthenticationBuffer == nullptr) {
        result = static_cast<ULONG>(E_OUTOFMEMORY);
      } else {
        *subFactor = reply.SubFactor;
        SecureIdentityFromField(reply.Identity.Bytes, *identity);
        std::memcpy(AuthenticationBuffer, reply.Tail.Secure.Authentication, AuthenticationBufferSize);
        if (authentication != nullptr) {
          *authentication = AuthenticationBuffer;
          if (authenticationSize != nullptr) *authenticationSize = AuthenticationBufferSize;
        }
      }
    } else {
      *subFactor = reply.SubFactor;
      const UCHAR* tail = reply.Identity.Bytes + kAccountSidFieldSize;
      if ((tail[0] | tail[1] | tail[2] | tail[3]) != 0)
        SecureIdentityFromField(reply.Identity.Bytes, *identity);
      else
        AccountSidIdentityFromField(reply.Identity.Bytes, *identity);
    }
  }
  if (matchInfo != nullptr)
    std::memcpy(matchInfo, withNonce ? reply.Tail.Secure.MatchInfo : reply.Tail.Plain.MatchInfo, kMatchInfoSize);
  return result;
}

ULONG CMocDeviceBuffers::MocAcceptSample(UCHAR purpose, ULONG* rejectDetail, UCHAR* sampleValue) {
  return AcceptSample(HandleSource, purpose, rejectDetail, sampleValue);
}

ULONG CMocDeviceBuffers::MocCheckDuplicate(WINBIO_IDENTITY* identity, UCHAR* subFactor, UCHAR* found) {
  return CheckDuplicate(HandleSource, identity, subFactor, found);
}

ULONG CMocDeviceBuffers::MocDeleteTemplate(UCHAR slotIndex) { return DeleteTemplate(HandleSource, slotIndex); }

ULONG CMocDeviceBuffers::MocReadTemplates(PUCHAR buffer, ULONG bufferSize) {
  return ReadTemplates(HandleSource, buffer, bufferSize);
}

// ---- CMocDeviceHandle ----

ULONG CMocDeviceHandle::Init(PWINBIO_PIPELINE handleSource) {
  HandleSource = handleSource;
  return 0;
}

ULONG CMocDeviceHandle::Deinit() { return 0; }

ULONG CMocDeviceHandle::MocEnrollCommit(const WINBIO_IDENTITY* identity, UCHAR subFactor) {
  return EnrollCommit(HandleSource, identity, subFactor);
}

ULONG CMocDeviceHandle::MocAcceptSample(UCHAR purpose, ULONG* rejectDetail, UCHAR* sampleValue) {
  return AcceptSample(HandleSource, purpose, rejectDetail, sampleValue);
}

ULONG CMocDeviceHandle::MocCheckDuplicate(WINBIO_IDENTITY* identity, UCHAR* subFactor, UCHAR* found) {
  return CheckDuplicate(HandleSource, identity, subFactor, found);
}

ULONG CMocDeviceHandle::MocDeleteTemplate(UCHAR slotIndex) { return DeleteTemplate(HandleSource, slotIndex); }

ULONG CMocDeviceHandle::MocReadTemplates(PUCHAR buffer, ULONG bufferSize) {
  return ReadTemplates(HandleSource, buffer, bufferSize);
}

// ---- Life cycle, function form ----

ULONG MocDeviceBuffersCreate(PWINBIO_PIPELINE handleSource, CMocDeviceBuffers** object) {
  *object = nullptr;
  void* memory = AdapterHeapAlloc(sizeof(CMocDeviceBuffers));
  if (memory == nullptr) return 0;
  auto* device = new (memory) CMocDeviceBuffers();
  device->Init(handleSource);
  *object = device;
  return 0;
}

ULONG MocDeviceBuffersDestroy(CMocDeviceBuffers* object) {
  if (object == nullptr) return 0;
  object->Deinit();
  object->~CMocDeviceBuffers();
  AdapterHeapFree(object);
  return 0;
}

ULONG MocDeviceHandleCreate(PWINBIO_PIPELINE handleSource, CMocDeviceHandle** object) {
  *object = nullptr;
  void* memory = AdapterHeapAlloc(sizeof(CMocDeviceHandle));
  if (memory == nullptr) return 0;
  auto* device = new (memory) CMocDeviceHandle();
  device->Init(handleSource);
  *object = device;
  return 0;
}

ULONG MocDeviceHandleDestroy(CMocDeviceHandle* object) {
  if (object == nullptr) return 0;
  object->Deinit();
  object->~CMocDeviceHandle();
  AdapterHeapFree(object);
  return 0;
}

// ---- Requests, function form ----

ULONG MocEnrollBegin(CMocDeviceBuffers* device, UCHAR slotIndex, PUCHAR* nonce, SIZE_T* nonceSize) {
  return device->MocEnrollBegin(slotIndex, nonce, nonceSize);
}
ULONG MocEnrollCommit(CMocDeviceBuffers* device, const WINBIO_IDENTITY* identity, UCHAR subFactor) {
  return device->MocEnrollCommit(identity, subFactor);
}
ULONG MocEnrollCommit(CMocDeviceHandle* device, const WINBIO_IDENTITY* identity, UCHAR subFactor) {
  return device->MocEnrollCommit(identity, subFactor);
}
ULONG MocIdentify(CMocDeviceBuffers* device, const UCHAR* nonce, ULONG nonceSize, WINBIO_IDENTITY* identity,
                  UCHAR* subFactor, ULONG* rejectDetail, PUCHAR* authentication, SIZE_T* authenticationSize,
                  UCHAR* matchInfo) {
  return device->MocIdentify(nonce, nonceSize, identity, subFactor, rejectDetail, authentication,
                             authenticationSize, matchInfo);
}
ULONG MocAcceptSample(CMocDeviceBuffers* device, UCHAR purpose, ULONG* rejectDetail, UCHAR* sampleValue) {
  return device->MocAcceptSample(purpose, rejectDetail, sampleValue);
}
ULONG MocAcceptSample(CMocDeviceHandle* device, UCHAR purpose, ULONG* rejectDetail, UCHAR* sampleValue) {
  return device->MocAcceptSample(purpose, rejectDetail, sampleValue);
}
ULONG MocCheckDuplicate(CMocDeviceBuffers* device, WINBIO_IDENTITY* identity, UCHAR* subFactor, UCHAR* found) {
  return device->MocCheckDuplicate(identity, subFactor, found);
}
ULONG MocCheckDuplicate(CMocDeviceHandle* device, WINBIO_IDENTITY* identity, UCHAR* subFactor, UCHAR* found) {
  return device->MocCheckDuplicate(identity, subFactor, found);
}
ULONG MocDeleteTemplate(CMocDeviceBuffers* device, UCHAR slotIndex) { return device->MocDeleteTemplate(slotIndex); }
ULONG MocDeleteTemplate(CMocDeviceHandle* device, UCHAR slotIndex) { return device->MocDeleteTemplate(slotIndex); }
ULONG MocReadTemplates(CMocDeviceBuffers* device, PUCHAR buffer, ULONG bufferSize) {
  return device->MocReadTemplates(buffer, bufferSize);
}
ULONG MocReadTemplates(CMocDeviceHandle* device, PUCHAR buffer, ULONG bufferSize) {
  return device->MocReadTemplates(buffer, bufferSize);
}
