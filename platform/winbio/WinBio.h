// The public items of the Windows Biometric Framework and of its driver interface (WBDI)
// that both deliverables use: the biometric device interface class, the public control
// codes, the scalar types and constants, and the public payload records of those codes.
//
// Written for this project from the layouts the two deliverables rely on. Every record
// that crosses between driver and adapter is checked for size and field offsets here, so
// a layout change fails the build instead of the wire. All integers are little-endian;
// texts are UTF-16 (WCHAR is 2 bytes).
#pragma once

#include <bit>
#include <cstddef>

#include "platform/base/Status.h"
#include "platform/base/WinTypes.h"

static_assert(std::endian::native == std::endian::little, "the records below are laid out little-endian");

// The device interface class the driver publishes and the Biometric Service opens. Its value
// is this platform's own.
inline constexpr GUID GUID_DEVINTERFACE_BIOMETRIC_READER = {
    0x4d985f2e, 0xa99e, 0x4ccc, {0xa2, 0x61, 0x85, 0x06, 0x54, 0x4a, 0xe0, 0xce}};

// ---- Control-code packing ----
inline constexpr ULONG FILE_DEVICE_BIOMETRIC = 0x00000044;
inline constexpr ULONG METHOD_BUFFERED = 0;
inline constexpr ULONG FILE_ANY_ACCESS = 0;

constexpr ULONG CTL_CODE(ULONG deviceType, ULONG function, ULONG method, ULONG access) {
  return (deviceType << 16) | (access << 14) | (function << 2) | method;
}
// A buffered, any-access code of the biometric device type: 0x440000 | function << 2.
constexpr ULONG BiometricControlCode(ULONG function) {
  return CTL_CODE(FILE_DEVICE_BIOMETRIC, function, METHOD_BUFFERED, FILE_ANY_ACCESS);
}

// ---- Public WBDI control codes ----
inline constexpr ULONG IOCTL_BIOMETRIC_GET_ATTRIBUTES = BiometricControlCode(0x001);
inline constexpr ULONG IOCTL_BIOMETRIC_RESET = BiometricControlCode(0x002);
inline constexpr ULONG IOCTL_BIOMETRIC_CALIBRATE = BiometricControlCode(0x003);
inline constexpr ULONG IOCTL_BIOMETRIC_GET_SENSOR_STATUS = BiometricControlCode(0x004);
inline constexpr ULONG IOCTL_BIOMETRIC_CAPTURE_DATA = BiometricControlCode(0x005);
inline constexpr ULONG IOCTL_BIOMETRIC_VENDOR = BiometricControlCode(0x800);
static_assert(IOCTL_BIOMETRIC_GET_ATTRIBUTES == 0x00440004 && IOCTL_BIOMETRIC_RESET == 0x00440008);
static_assert(IOCTL_BIOMETRIC_CALIBRATE == 0x0044000C && IOCTL_BIOMETRIC_GET_SENSOR_STATUS == 0x00440010);
static_assert(IOCTL_BIOMETRIC_CAPTURE_DATA == 0x00440014 && IOCTL_BIOMETRIC_VENDOR == 0x00442000);

// ---- Scalar types and constants ----
using WINBIO_BIOMETRIC_TYPE = ULONG;
using WINBIO_BIOMETRIC_SENSOR_SUBTYPE = ULONG;
using WINBIO_CAPABILITIES = ULONG;
using WINBIO_SENSOR_STATUS = ULONG;
using WINBIO_REJECT_DETAIL = ULONG;
using WINBIO_BIR_PURPOSE = UCHAR;
using WINBIO_BIR_DATA_FLAGS = UCHAR;
using WINBIO_UUID = GUID;

inline constexpr WINBIO_BIOMETRIC_TYPE WINBIO_TYPE_FINGERPRINT = 0x00000008;
inline constexpr WINBIO_BIOMETRIC_SENSOR_SUBTYPE WINBIO_FP_SENSOR_SUBTYPE_TOUCH = 0x00000002;

inline constexpr WINBIO_SENSOR_STATUS WINBIO_SENSOR_ACCEPT = 1;
inline constexpr WINBIO_SENSOR_STATUS WINBIO_SENSOR_READY = 3;

inline constexpr WINBIO_BIR_PURPOSE WINBIO_PURPOSE_VERIFY = 0x01;
inline constexpr WINBIO_BIR_PURPOSE WINBIO_PURPOSE_IDENTIFY = 0x02;
inline constexpr WINBIO_BIR_PURPOSE WINBIO_PURPOSE_ENROLL = 0x04;
inline constexpr WINBIO_BIR_PURPOSE WINBIO_PURPOSE_ENROLL_FOR_VERIFICATION = 0x08;
inline constexpr WINBIO_BIR_PURPOSE WINBIO_PURPOSE_ENROLL_FOR_IDENTIFICATION = 0x10;
inline constexpr WINBIO_BIR_PURPOSE WINBIO_PURPOSE_AUDIT = 0x80;

inline constexpr WINBIO_BIR_DATA_FLAGS WINBIO_DATA_FLAG_RAW = 0x20;

// The ANSI INCITS 381 finger-image format, the one format the sensor reports.
inline constexpr USHORT WINBIO_ANSI_381_FORMAT_OWNER = 0x001B;
inline constexpr USHORT WINBIO_ANSI_381_FORMAT_TYPE = 0x0401;

// Fixed-length text of the sensor attributes: 256 UTF-16 characters.
inline constexpr std::size_t WINBIO_STRING_LENGTH = 256;
using WINBIO_STRING = WCHAR[WINBIO_STRING_LENGTH];

struct WINBIO_VERSION {
  DWORD MajorVersion;
  DWORD MinorVersion;
};
static_assert(sizeof(WINBIO_VERSION) == 8);

struct WINBIO_REGISTERED_FORMAT {
  USHORT Owner;
  USHORT Type;
};
static_assert(sizeof(WINBIO_REGISTERED_FORMAT) == 4 && offsetof(WINBIO_REGISTERED_FORMAT, Type) == 2);

// ---- Public payload records of the WBDI codes ----

// Every public reply starts with these two fields: the full size of the reply and its result.
struct WINBIO_BLANK_PAYLOAD {
  DWORD PayloadSize;
  HRESULT WinBioHresult;
};
static_assert(sizeof(WINBIO_BLANK_PAYLOAD) == 8 && offsetof(WINBIO_BLANK_PAYLOAD, WinBioHresult) == 4);

// Reply of IOCTL_BIOMETRIC_GET_ATTRIBUTES (1580 bytes).
struct WINBIO_SENSOR_ATTRIBUTES {
  DWORD PayloadSize;
  HRESULT WinBioHresult;
  WINBIO_VERSION WinBioVersion;
  WINBIO_BIOMETRIC_TYPE SensorType;
  WINBIO_BIOMETRIC_SENSOR_SUBTYPE SensorSubType;
  WINBIO_CAPABILITIES Capabilities;
  WINBIO_STRING ManufacturerName;
  WINBIO_STRING ModelName;
  WINBIO_STRING SerialNumber;
  WINBIO_VERSION FirmwareVersion;
  DWORD SupportedFormatEntries;
  WINBIO_REGISTERED_FORMAT SupportedFormat[1];
};
static_assert(sizeof(WINBIO_SENSOR_ATTRIBUTES) == 1580);
static_assert(offsetof(WINBIO_SENSOR_ATTRIBUTES, PayloadSize) == 0);
static_assert(offsetof(WINBIO_SENSOR_ATTRIBUTES, WinBioHresult) == 4);
static_assert(offsetof(WINBIO_SENSOR_ATTRIBUTES, WinBioVersion) == 8);
static_assert(offsetof(WINBIO_SENSOR_ATTRIBUTES, SensorType) == 16);
static_assert(offsetof(WINBIO_SENSOR_ATTRIBUTES, SensorSubType) == 20);
static_assert(offsetof(WINBIO_SENSOR_ATTRIBUTES, Capabilities) == 24);
static_assert(offsetof(WINBIO_SENSOR_ATTRIBUTES, ManufacturerName) == 28);
static_assert(offsetof(WINBIO_SENSOR_ATTRIBUTES, ModelName) == 540);
static_assert(offsetof(WINBIO_SENSOR_ATTRIBUTES, SerialNumber) == 1052);
static_assert(offsetof(WINBIO_SENSOR_ATTRIBUTES, FirmwareVersion) == 1564);
static_assert(offsetof(WINBIO_SENSOR_ATTRIBUTES, SupportedFormatEntries) == 1572);
static_assert(offsetof(WINBIO_SENSOR_ATTRIBUTES, SupportedFormat) == 1576);

// Reply of IOCTL_BIOMETRIC_GET_SENSOR_STATUS (20 bytes).
struct WINBIO_DIAGNOSTICS {
  DWORD PayloadSize;
  HRESULT WinBioHresult;
  WINBIO_SENSOR_STATUS SensorStatus;
  UCHAR VendorDiagnostics[8];
};
static_assert(sizeof(WINBIO_DIAGNOSTICS) == 20);
static_assert(offsetof(WINBIO_DIAGNOSTICS, WinBioHresult) == 4 && offsetof(WINBIO_DIAGNOSTICS, SensorStatus) == 8);
static_assert(offsetof(WINBIO_DIAGNOSTICS, VendorDiagnostics) == 12);

// Reply of IOCTL_BIOMETRIC_CALIBRATE (16 bytes); the calibration data is not interpreted.
struct WINBIO_CALIBRATION_INFO {
  DWORD PayloadSize;
  HRESULT WinBioHresult;
  UCHAR CalibrationData[8];
};
static_assert(sizeof(WINBIO_CALIBRATION_INFO) == 16 && offsetof(WINBIO_CALIBRATION_INFO, CalibrationData) == 8);

// Input of IOCTL_BIOMETRIC_CAPTURE_DATA (32 bytes).
struct WINBIO_CAPTURE_PARAMETERS {
  DWORD PayloadSize;
  WINBIO_BIR_PURPOSE Purpose;
  WINBIO_REGISTERED_FORMAT Format;
  WINBIO_UUID VendorFormat;
  WINBIO_BIR_DATA_FLAGS Flags;
};
static_assert(sizeof(WINBIO_CAPTURE_PARAMETERS) == 32);
static_assert(offsetof(WINBIO_CAPTURE_PARAMETERS, Purpose) == 4);
static_assert(offsetof(WINBIO_CAPTURE_PARAMETERS, Format) == 6);
static_assert(offsetof(WINBIO_CAPTURE_PARAMETERS, VendorFormat) == 12);
static_assert(offsetof(WINBIO_CAPTURE_PARAMETERS, Flags) == 28);

// One data block of a biometric information record: size and offset from the record's start.
struct WINBIO_BIR_DATA {
  ULONG Size;
  ULONG Offset;
};
static_assert(sizeof(WINBIO_BIR_DATA) == 8 && offsetof(WINBIO_BIR_DATA, Offset) == 4);

// A biometric information record: four block descriptors, the blocks follow.
struct WINBIO_BIR {
  WINBIO_BIR_DATA HeaderBlock;
  WINBIO_BIR_DATA StandardDataBlock;
  WINBIO_BIR_DATA VendorDataBlock;
  WINBIO_BIR_DATA SignatureBlock;
};
static_assert(sizeof(WINBIO_BIR) == 32);
static_assert(offsetof(WINBIO_BIR, StandardDataBlock) == 8 && offsetof(WINBIO_BIR, VendorDataBlock) == 16);
static_assert(offsetof(WINBIO_BIR, SignatureBlock) == 24);

// Reply of IOCTL_BIOMETRIC_CAPTURE_DATA: a 20-byte header, then CaptureData.Size bytes of a
// WINBIO_BIR. The bare record (with one data byte, padded) is the 24-byte error reply.
struct WINBIO_CAPTURE_DATA {
  DWORD PayloadSize;
  HRESULT WinBioHresult;
  WINBIO_SENSOR_STATUS SensorStatus;
  WINBIO_REJECT_DETAIL RejectDetail;
  struct {
    ULONG Size;
    UCHAR Data[1];
  } CaptureData;
};
static_assert(sizeof(WINBIO_CAPTURE_DATA) == 24);
static_assert(offsetof(WINBIO_CAPTURE_DATA, WinBioHresult) == 4);
static_assert(offsetof(WINBIO_CAPTURE_DATA, SensorStatus) == 8);
static_assert(offsetof(WINBIO_CAPTURE_DATA, RejectDetail) == 12);
static_assert(offsetof(WINBIO_CAPTURE_DATA, CaptureData) == 16);
static_assert(offsetof(WINBIO_CAPTURE_DATA, CaptureData.Data) == 20);

// Header of the secure-connection input; the host's values follow it.
struct WINBIO_SECURE_CONNECTION_PARAMS {
  DWORD PayloadSize;
  USHORT Version;
  USHORT Flags;
};
static_assert(sizeof(WINBIO_SECURE_CONNECTION_PARAMS) == 8);
static_assert(offsetof(WINBIO_SECURE_CONNECTION_PARAMS, Version) == 4);
static_assert(offsetof(WINBIO_SECURE_CONNECTION_PARAMS, Flags) == 6);
