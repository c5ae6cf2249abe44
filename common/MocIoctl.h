// The control codes and payload records that pass between the driver and the adapter
// library, defined once for both.
//
// The public WBDI codes and records come from platform/winbio/WinBio.h; this header adds
// the private IOCTL_MOC_* codes (device type 0x44, buffered, any access) and the records
// they carry. Every record here goes on the wire between the two deliverables: its size
// and the offset of each field are checked below, multi-byte fields are little-endian,
// and records whose fields do not fall on their natural alignment are packed.
#pragma once

#include <cstddef>

#include "platform/base/WinTypes.h"
#include "platform/winbio/WinBio.h"

// ---- Private control codes ----
inline constexpr ULONG IOCTL_MOC_CONNECT_SECURE = BiometricControlCode(0x00B);
inline constexpr ULONG IOCTL_MOC_ENROLL_BEGIN = BiometricControlCode(0xC01);
inline constexpr ULONG IOCTL_MOC_ENROLL_COMMIT = BiometricControlCode(0xC02);
inline constexpr ULONG IOCTL_MOC_IDENTIFY = BiometricControlCode(0xC03);
inline constexpr ULONG IOCTL_MOC_ACCEPT_SAMPLE = BiometricControlCode(0xC04);
inline constexpr ULONG IOCTL_MOC_CHECK_DUPLICATE = BiometricControlCode(0xC05);
inline constexpr ULONG IOCTL_MOC_READ_TEMPLATES = BiometricControlCode(0xC06);
inline constexpr ULONG IOCTL_MOC_DELETE_TEMPLATE = BiometricControlCode(0xC07);
inline constexpr ULONG IOCTL_MOC_GET_DEVICE_PARAMETERS = BiometricControlCode(0xC08);
inline constexpr ULONG IOCTL_MOC_GET_HOST_ID = BiometricControlCode(0xC09);
inline constexpr ULONG IOCTL_MOC_POST_MATCH_RESULT = BiometricControlCode(0xC0A);
inline constexpr ULONG IOCTL_MOC_ENROLL_END = BiometricControlCode(0xC0B);
inline constexpr ULONG IOCTL_MOC_CHECK_SLOTS_FULL = BiometricControlCode(0xC0C);
inline constexpr ULONG IOCTL_MOC_GET_CONNECT_FLAG = BiometricControlCode(0xC0D);
inline constexpr ULONG IOCTL_MOC_POST_SAMPLE_RESULT = BiometricControlCode(0xC0E);
inline constexpr ULONG IOCTL_MOC_DELETE_TEMPLATES = BiometricControlCode(0xC0F);
inline constexpr ULONG IOCTL_MOC_RECORD_BEGIN = BiometricControlCode(0xC1E);
inline constexpr ULONG IOCTL_MOC_RECORD_PIPE = BiometricControlCode(0xC1F);
inline constexpr ULONG IOCTL_MOC_RECORD_READ = BiometricControlCode(0xC20);
inline constexpr ULONG IOCTL_MOC_RECORD_READ_FREE = BiometricControlCode(0xC21);
inline constexpr ULONG IOCTL_MOC_GET_VERSION_INFO = BiometricControlCode(0xC22);
inline constexpr ULONG IOCTL_MOC_UPDATE_FIRMWARE_FILE = BiometricControlCode(0xC23);

static_assert(IOCTL_MOC_CONNECT_SECURE == 0x0044002C);
static_assert(IOCTL_MOC_ENROLL_BEGIN == 0x00443004 && IOCTL_MOC_ENROLL_COMMIT == 0x00443008);
static_assert(IOCTL_MOC_IDENTIFY == 0x0044300C && IOCTL_MOC_ACCEPT_SAMPLE == 0x00443010);
static_assert(IOCTL_MOC_CHECK_DUPLICATE == 0x00443014 && IOCTL_MOC_READ_TEMPLATES == 0x00443018);
static_assert(IOCTL_MOC_DELETE_TEMPLATE == 0x0044301C && IOCTL_MOC_GET_DEVICE_PARAMETERS == 0x00443020);
static_assert(IOCTL_MOC_GET_HOST_ID == 0x00443024 && IOCTL_MOC_POST_MATCH_RESULT == 0x00443028);
static_assert(IOCTL_MOC_ENROLL_END == 0x0044302C && IOCTL_MOC_CHECK_SLOTS_FULL == 0x00443030);
static_assert(IOCTL_MOC_GET_CONNECT_FLAG == 0x00443034 && IOCTL_MOC_POST_SAMPLE_RESULT == 0x00443038);
static_assert(IOCTL_MOC_DELETE_TEMPLATES == 0x0044303C && IOCTL_MOC_RECORD_BEGIN == 0x00443078);
static_assert(IOCTL_MOC_RECORD_PIPE == 0x0044307C && IOCTL_MOC_RECORD_READ == 0x00443080);
static_assert(IOCTL_MOC_RECORD_READ_FREE == 0x00443084 && IOCTL_MOC_GET_VERSION_INFO == 0x00443088);
static_assert(IOCTL_MOC_UPDATE_FIRMWARE_FILE == 0x0044308C);

namespace ferrowyn::moc {

// Reply of IOCTL_MOC_GET_DEVICE_PARAMETERS, assembled by the driver at start.
struct DeviceParameters {
  UCHAR SampleCountPlusOne;  // enrolment samples + 1 (at least 2)
  UCHAR TemplateSlotCount;
  UCHAR SlotFormat;          // 1: 52-byte host-bound template slots, 0: 35-byte slots
  UCHAR IdentityHashing;     // 1: secure identifiers are compared and stored as SHA-256
  UCHAR Reserved[4];         // always 0
};
static_assert(sizeof(DeviceParameters) == 8);
static_assert(offsetof(DeviceParameters, TemplateSlotCount) == 1 && offsetof(DeviceParameters, SlotFormat) == 2);
static_assert(offsetof(DeviceParameters, IdentityHashing) == 3 && offsetof(DeviceParameters, Reserved) == 4);

// Reply of IOCTL_MOC_GET_HOST_ID: the host's SMBIOS system UUID; sixteen 0xDD bytes when
// none was found, all zero until it is first read.
struct HostId {
  UCHAR Bytes[16];
};
static_assert(sizeof(HostId) == 16);
inline constexpr UCHAR kHostIdNotFoundByte = 0xDD;

// Reply of IOCTL_MOC_GET_VERSION_INFO (the sensor adapter asks for its first 32 bytes).
struct VersionInfo {
  USHORT FileVersion[4];      // driver file version, most significant number first
  UCHAR InfoBlock10[8];       // firmware version, byte 3 most significant
  UCHAR InfoBlock12[8];
  UCHAR InfoBlock11[8];
  CHAR VersionText[128];      // "%d.%d.%d.%d" of FileVersion, zero-filled
};
static_assert(sizeof(VersionInfo) == 160);
static_assert(offsetof(VersionInfo, InfoBlock10) == 8 && offsetof(VersionInfo, InfoBlock12) == 16);
static_assert(offsetof(VersionInfo, InfoBlock11) == 24 && offsetof(VersionInfo, VersionText) == 32);

// The 32-byte form of a WINBIO_IDENTITY on the device and in the database file.
struct IdentityField {
  UCHAR Bytes[32];
};
static_assert(sizeof(IdentityField) == 32);

// One record of the device's template table, 35 bytes; the host-bound form adds the host
// slot and host id of the committing host (52 bytes). Records lie back to back.
struct TemplateSlot {
  UCHAR InUse;         // exactly 1 when used
  UCHAR IdentityKind;  // 1: secure identifier
  UCHAR SubFactor;
  IdentityField Identity;
};
static_assert(sizeof(TemplateSlot) == 35);
static_assert(offsetof(TemplateSlot, IdentityKind) == 1 && offsetof(TemplateSlot, SubFactor) == 2);
static_assert(offsetof(TemplateSlot, Identity) == 3);

struct HostBoundTemplateSlot {
  UCHAR InUse;
  UCHAR IdentityKind;
  UCHAR SubFactor;
  IdentityField Identity;
  UCHAR HostSlot;
  HostId Host;
};
static_assert(sizeof(HostBoundTemplateSlot) == 52);
static_assert(offsetof(HostBoundTemplateSlot, Identity) == 3 && offsetof(HostBoundTemplateSlot, HostSlot) == 35);
static_assert(offsetof(HostBoundTemplateSlot, Host) == 36);

inline constexpr UCHAR kTemplateSlotUsed = 1;
inline constexpr UCHAR kDeleteAllTemplates = 255;  // slot index of IOCTL_MOC_DELETE_TEMPLATE: every slot

// Input of IOCTL_MOC_ENROLL_COMMIT (33 bytes).
struct EnrollCommitRequest {
  UCHAR SubFactor;
  IdentityField Identity;  // raw: secure identifiers are never hashed here
};
static_assert(sizeof(EnrollCommitRequest) == 33 && offsetof(EnrollCommitRequest, Identity) == 1);

// Output of IOCTL_MOC_IDENTIFY (74 bytes). Without a nonce the device fills the first 42
// bytes (the plain form); with one, all 74 (the authenticated form).
struct MatchResult {
  UCHAR Status;  // 0 match, 11 no match, 12 unusable sample (reject detail 8), else reject detail
  UCHAR SubFactor;
  IdentityField Identity;
  union {
    struct {
      UCHAR MatchInfo[8];
    } Plain;
    struct {
      UCHAR Authentication[32];
      UCHAR MatchInfo[8];
    } Secure;
  } Tail;
};
static_assert(sizeof(MatchResult) == 74);
static_assert(offsetof(MatchResult, SubFactor) == 1 && offsetof(MatchResult, Identity) == 2);
static_assert(offsetof(MatchResult, Tail.Plain.MatchInfo) == 34);
static_assert(offsetof(MatchResult, Tail.Secure.Authentication) == 34);
static_assert(offsetof(MatchResult, Tail.Secure.MatchInfo) == 66);
inline constexpr std::size_t kPlainMatchResultSize = 42;
inline constexpr std::size_t kIdentifyNonceSize = 32;

// Output of IOCTL_MOC_ACCEPT_SAMPLE (9 bytes).
struct SampleResult {
  UCHAR Status;  // 0 taken, else the reject detail (12 reported as 8)
  UCHAR SampleValue[8];
};
static_assert(sizeof(SampleResult) == 9 && offsetof(SampleResult, SampleValue) == 1);

// Input of IOCTL_MOC_POST_SAMPLE_RESULT (exactly 9 bytes).
struct SampleEcho {
  UCHAR RejectDetail;
  UCHAR SampleValue[8];
};
static_assert(sizeof(SampleEcho) == 9 && offsetof(SampleEcho, SampleValue) == 1);

// Output of IOCTL_MOC_CHECK_DUPLICATE (35 bytes).
struct DuplicateResult {
  UCHAR SecureSession;    // driver: 1 in a secure session (the identity is a secure identifier)
  UCHAR DuplicateStatus;  // device: 0 when a duplicate exists
  UCHAR SubFactor;
  IdentityField Identity;
};
static_assert(sizeof(DuplicateResult) == 35);
static_assert(offsetof(DuplicateResult, DuplicateStatus) == 1 && offsetof(DuplicateResult, SubFactor) == 2);
static_assert(offsetof(DuplicateResult, Identity) == 3);

#pragma pack(push, 1)
// Input of IOCTL_MOC_CONNECT_SECURE: the public parameters header and the host's values. A
// reconnect (Flags 1) needs the first 40 bytes, a connect all 105.
struct ConnectSecureInput {
  WINBIO_SECURE_CONNECTION_PARAMS Header;
  UCHAR HostRandom[32];
  UCHAR HostPublicKey[65];
};

// Output of IOCTL_MOC_RECORD_READ and IOCTL_MOC_RECORD_READ_FREE: this header, then the
// record's bytes while a record exists.
struct EnrollRecordReply {
  UCHAR Status;
  ULONG CaptureDetail;  // bytes 1 to 4 of the last capture status
};
#pragma pack(pop)
static_assert(sizeof(ConnectSecureInput) == 105);
static_assert(offsetof(ConnectSecureInput, HostRandom) == 8 && offsetof(ConnectSecureInput, HostPublicKey) == 40);
inline constexpr std::size_t kReconnectInputSize = offsetof(ConnectSecureInput, HostPublicKey);
inline constexpr std::size_t kConnectInputSize = sizeof(ConnectSecureInput);
static_assert(sizeof(EnrollRecordReply) == 5 && offsetof(EnrollRecordReply, CaptureDetail) == 1);

// The device's answer to a reconnect (34 bytes), relayed unchanged.
struct ReconnectResponse {
  USHORT MacLength;  // 32
  UCHAR Mac[32];
};
static_assert(sizeof(ReconnectResponse) == 34 && offsetof(ReconnectResponse, Mac) == 2);

// The device's answer to a connect, relayed unchanged. It has variable parts, so it is
// described by offsets: R = RandomLength, C = ClaimLength, M = C - 290 (the model
// certificate's length). With R and MacLength 32 the whole answer is M + 360 bytes.
namespace connect_response {
inline constexpr std::size_t kRandomLengthOffset = 0;
inline constexpr std::size_t kRandomOffset = 2;
inline constexpr std::size_t kClaimFixedLength = 290;  // keys, hash and signatures after the certificate
inline constexpr std::size_t kRandomLength = 32;
inline constexpr std::size_t kMacLength = 32;
constexpr std::size_t ClaimLengthOffset(std::size_t r) { return 2 + r; }
constexpr std::size_t ModelCertificateOffset(std::size_t r) { return 4 + r; }
constexpr std::size_t DevicePublicKeyOffset(std::size_t r, std::size_t m) { return 4 + r + m; }
constexpr std::size_t FirmwarePublicKeyOffset(std::size_t r, std::size_t m) { return 69 + r + m; }
constexpr std::size_t FirmwareHashOffset(std::size_t r, std::size_t m) { return 134 + r + m; }
constexpr std::size_t ModelSignatureOffset(std::size_t r, std::size_t m) { return 166 + r + m; }
constexpr std::size_t DeviceSignatureOffset(std::size_t r, std::size_t m) { return 230 + r + m; }
constexpr std::size_t MacLengthOffset(std::size_t r, std::size_t c) { return 4 + r + c; }
constexpr std::size_t MacOffset(std::size_t r, std::size_t c) { return 6 + r + c; }
constexpr std::size_t Size(std::size_t m) { return m + 360; }
static_assert(DeviceSignatureOffset(32, 0) + 64 == ModelCertificateOffset(32) + kClaimFixedLength);
static_assert(MacOffset(32, kClaimFixedLength + 10) + kMacLength == Size(10));
}  // namespace connect_response

}  // namespace ferrowyn::moc
