// The adapter side of the Windows Biometric Framework: the records and the three interface
// tables through which the Biometric Service reaches a sensor, an engine and a storage
// adapter, and the per-unit pipeline record that the service owns and hands to each member.
//
// Written for this project from the framework's public adapter documentation: member order
// and signatures as the framework calls them, sizes checked for 8-byte pointers. The public
// WBDI records of the driver interface stay in WinBio.h.
#pragma once

#include <cstddef>

#include "platform/base/Status.h"
#include "platform/base/WinTypes.h"
#include "platform/io/DeviceIo.h"
#include "platform/winbio/WinBio.h"

// ---- Scalar types of the adapter interfaces ----
using WINBIO_BIOMETRIC_SUBTYPE = UCHAR;
using PWINBIO_BIOMETRIC_SUBTYPE = WINBIO_BIOMETRIC_SUBTYPE*;
using WINBIO_IDENTITY_TYPE = ULONG;
using WINBIO_ADAPTER_TYPE = ULONG;
using WINBIO_SENSOR_MODE = ULONG;
using WINBIO_INDICATOR_STATUS = ULONG;
using PWINBIO_INDICATOR_STATUS = WINBIO_INDICATOR_STATUS*;
using PWINBIO_SENSOR_STATUS = WINBIO_SENSOR_STATUS*;
using PWINBIO_REJECT_DETAIL = WINBIO_REJECT_DETAIL*;
using PWINBIO_UUID = WINBIO_UUID*;
using PWINBIO_REGISTERED_FORMAT = WINBIO_REGISTERED_FORMAT*;
using PWINBIO_VERSION = WINBIO_VERSION*;
using PWINBIO_BIR = WINBIO_BIR*;
using PSIZE_T = SIZE_T*;
using PBOOLEAN = BOOLEAN*;
using PULONGLONG = ULONGLONG*;
using WINBIO_WAKE_REASON = ULONG;
using PWINBIO_WAKE_REASON = WINBIO_WAKE_REASON*;

inline constexpr WINBIO_ADAPTER_TYPE WINBIO_ADAPTER_TYPE_SENSOR = 1;
inline constexpr WINBIO_ADAPTER_TYPE WINBIO_ADAPTER_TYPE_ENGINE = 2;
inline constexpr WINBIO_ADAPTER_TYPE WINBIO_ADAPTER_TYPE_STORAGE = 3;

inline constexpr WINBIO_IDENTITY_TYPE WINBIO_ID_TYPE_NULL = 0;
inline constexpr WINBIO_IDENTITY_TYPE WINBIO_ID_TYPE_WILDCARD = 1;
inline constexpr WINBIO_IDENTITY_TYPE WINBIO_ID_TYPE_GUID = 2;
inline constexpr WINBIO_IDENTITY_TYPE WINBIO_ID_TYPE_SID = 3;
inline constexpr WINBIO_IDENTITY_TYPE WINBIO_ID_TYPE_SECURE_ID = 4;
inline constexpr ULONG WINBIO_IDENTITY_WILDCARD = 0x25066282;

inline constexpr WINBIO_BIOMETRIC_SUBTYPE WINBIO_SUBTYPE_NO_INFORMATION = 0x00;
inline constexpr WINBIO_BIOMETRIC_SUBTYPE WINBIO_SUBTYPE_ANY = 0xFF;

inline constexpr WINBIO_SENSOR_MODE WINBIO_SENSOR_UNKNOWN_MODE = 0;
inline constexpr WINBIO_SENSOR_MODE WINBIO_SENSOR_BASIC_MODE = 1;
inline constexpr WINBIO_SENSOR_MODE WINBIO_SENSOR_ADVANCED_MODE = 2;
inline constexpr WINBIO_SENSOR_MODE WINBIO_SENSOR_NAVIGATION_MODE = 3;
inline constexpr WINBIO_SENSOR_MODE WINBIO_SENSOR_SLEEP_MODE = 4;

inline constexpr WINBIO_INDICATOR_STATUS WINBIO_INDICATOR_ON = 1;
inline constexpr WINBIO_INDICATOR_STATUS WINBIO_INDICATOR_OFF = 2;

// Reject details of fingerprint samples.
inline constexpr WINBIO_REJECT_DETAIL WINBIO_FP_TOO_HIGH = 1;
inline constexpr WINBIO_REJECT_DETAIL WINBIO_FP_TOO_LOW = 2;
inline constexpr WINBIO_REJECT_DETAIL WINBIO_FP_TOO_LEFT = 3;
inline constexpr WINBIO_REJECT_DETAIL WINBIO_FP_TOO_RIGHT = 4;
inline constexpr WINBIO_REJECT_DETAIL WINBIO_FP_TOO_FAST = 5;
inline constexpr WINBIO_REJECT_DETAIL WINBIO_FP_TOO_SLOW = 6;
inline constexpr WINBIO_REJECT_DETAIL WINBIO_FP_POOR_QUALITY = 7;
inline constexpr WINBIO_REJECT_DETAIL WINBIO_FP_TOO_SKEWED = 8;
inline constexpr WINBIO_REJECT_DETAIL WINBIO_FP_TOO_SHORT = 9;
inline constexpr WINBIO_REJECT_DETAIL WINBIO_FP_MERGE_FAILURE = 10;

// Power events of NotifyPowerChange.
inline constexpr ULONG PBT_APMSUSPEND = 4;
inline constexpr ULONG PBT_APMPOWERSTATUSCHANGE = 10;
inline constexpr ULONG PBT_APMRESUMEAUTOMATIC = 18;

// The result of a capture collected after a cancel while the display was off.
static_assert(HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_AVAILABLE) == FERROWYN_HR(0x800710DF));

// ---- Identity ----
inline constexpr std::size_t SECURITY_MAX_SID_SIZE = 68;
inline constexpr std::size_t WINBIO_SECURE_ID_SIZE = 32;

struct WINBIO_IDENTITY {
  WINBIO_IDENTITY_TYPE Type;
  union {
    ULONG Null;
    ULONG Wildcard;
    GUID TemplateGuid;
    struct {
      ULONG Size;
      UCHAR Data[SECURITY_MAX_SID_SIZE];
    } AccountSid;
    UCHAR SecureId[WINBIO_SECURE_ID_SIZE];
  } Value;
};
using PWINBIO_IDENTITY = WINBIO_IDENTITY*;
static_assert(sizeof(WINBIO_IDENTITY) == 76);
static_assert(offsetof(WINBIO_IDENTITY, Value) == 4);
static_assert(offsetof(WINBIO_IDENTITY, Value.AccountSid.Data) == 8);
static_assert(sizeof(WINBIO_IDENTITY::Value) == 72);

// ---- Records of the biometric information record (BIR) ----

// Header block of a BIR (48 bytes).
struct WINBIO_BIR_HEADER {
  USHORT ValidFields;
  UCHAR HeaderVersion;
  UCHAR PatronHeaderVersion;
  UCHAR DataFlags;
  ULONG Type;
  UCHAR Subtype;
  WINBIO_BIR_PURPOSE Purpose;
  CHAR DataQuality;
  LARGE_INTEGER CreationDate;
  struct {
    LARGE_INTEGER BeginDate;
    LARGE_INTEGER EndDate;
  } ValidityPeriod;
  WINBIO_REGISTERED_FORMAT BiometricDataFormat;
  WINBIO_REGISTERED_FORMAT ProductId;
};
static_assert(sizeof(WINBIO_BIR_HEADER) == 48);
static_assert(offsetof(WINBIO_BIR_HEADER, DataFlags) == 4 && offsetof(WINBIO_BIR_HEADER, Purpose) == 13);
static_assert(offsetof(WINBIO_BIR_HEADER, BiometricDataFormat) == 40);

// Standard data block header of an ANSI INCITS 381 finger image (40 bytes).
struct WINBIO_BDB_ANSI_381_HEADER {
  ULONG64 RecordLength;
  ULONG FormatIdentifier;
  ULONG VersionNumber;
  WINBIO_REGISTERED_FORMAT ProductId;
  USHORT CaptureDeviceId;
  USHORT ImageAcquisitionLevel;
  USHORT HorizontalScanResolution;
  USHORT VerticalScanResolution;
  USHORT HorizontalImageResolution;
  USHORT VerticalImageResolution;
  UCHAR ElementCount;
  UCHAR ScaleUnits;
  UCHAR PixelDepth;
  UCHAR ImageCompressionAlg;
  USHORT Reserved;
};
static_assert(sizeof(WINBIO_BDB_ANSI_381_HEADER) == 40);
static_assert(offsetof(WINBIO_BDB_ANSI_381_HEADER, PixelDepth) == 34);
static_assert(offsetof(WINBIO_BDB_ANSI_381_HEADER, ImageCompressionAlg) == 35);

// ---- Records the members pass ----

struct WINBIO_STORAGE_RECORD {
  PWINBIO_IDENTITY Identity;
  WINBIO_BIOMETRIC_SUBTYPE SubFactor;
  PULONG IndexVector;
  SIZE_T IndexElementCount;
  PUCHAR TemplateBlob;
  SIZE_T TemplateBlobSize;
  PUCHAR PayloadBlob;
  SIZE_T PayloadBlobSize;
};
using PWINBIO_STORAGE_RECORD = WINBIO_STORAGE_RECORD*;
static_assert(sizeof(WINBIO_STORAGE_RECORD) == 64);
static_assert(offsetof(WINBIO_STORAGE_RECORD, SubFactor) == 8 && offsetof(WINBIO_STORAGE_RECORD, IndexVector) == 16);
static_assert(offsetof(WINBIO_STORAGE_RECORD, PayloadBlobSize) == 56);

inline constexpr std::size_t MAX_PATH = 260;

// A database as the service registers it.
struct WINBIO_STORAGE_SCHEMA {
  WINBIO_BIOMETRIC_TYPE BiometricFactor;
  WINBIO_UUID DatabaseId;
  WINBIO_UUID DataFormat;
  ULONG Attributes;
  WCHAR FilePath[MAX_PATH + 1];
  WCHAR ConnectionString[MAX_PATH + 1];
};
using PWINBIO_STORAGE_SCHEMA = WINBIO_STORAGE_SCHEMA*;
static_assert(offsetof(WINBIO_STORAGE_SCHEMA, FilePath) == 40);

struct WINBIO_EXTENDED_SENSOR_INFO {
  WINBIO_CAPABILITIES GenericSensorCapabilities;
  WINBIO_BIOMETRIC_TYPE Factor;
  union {
    ULONG Null;
    struct {
      ULONG Reserved;
    } Fingerprint;
  } Specific;
};
using PWINBIO_EXTENDED_SENSOR_INFO = WINBIO_EXTENDED_SENSOR_INFO*;
static_assert(offsetof(WINBIO_EXTENDED_SENSOR_INFO, Factor) == 4);

struct WINBIO_EXTENDED_ENGINE_INFO {
  WINBIO_CAPABILITIES GenericEngineCapabilities;
  WINBIO_BIOMETRIC_TYPE Factor;
  union {
    ULONG Null;
    struct {
      WINBIO_CAPABILITIES Capabilities;
      struct {
        ULONG GeneralSamples;
        ULONG Center;
        ULONG TopEdge;
        ULONG BottomEdge;
        ULONG LeftEdge;
        ULONG RightEdge;
      } EnrollmentRequirements;
    } Fingerprint;
  } Specific;
};
using PWINBIO_EXTENDED_ENGINE_INFO = WINBIO_EXTENDED_ENGINE_INFO*;
static_assert(sizeof(WINBIO_EXTENDED_ENGINE_INFO) == 36);
static_assert(offsetof(WINBIO_EXTENDED_ENGINE_INFO, Specific.Fingerprint.EnrollmentRequirements) == 12);

struct WINBIO_EXTENDED_STORAGE_INFO {
  WINBIO_CAPABILITIES GenericStorageCapabilities;
  WINBIO_BIOMETRIC_TYPE Factor;
  union {
    ULONG Null;
    struct {
      WINBIO_CAPABILITIES Capabilities;
    } Fingerprint;
  } Specific;
};
using PWINBIO_EXTENDED_STORAGE_INFO = WINBIO_EXTENDED_STORAGE_INFO*;
static_assert(sizeof(WINBIO_EXTENDED_STORAGE_INFO) == 12);

struct WINBIO_EXTENDED_ENROLLMENT_PARAMETERS {
  SIZE_T Size;
  WINBIO_BIOMETRIC_SUBTYPE SubFactor;
};
using PWINBIO_EXTENDED_ENROLLMENT_PARAMETERS = WINBIO_EXTENDED_ENROLLMENT_PARAMETERS*;
static_assert(sizeof(WINBIO_EXTENDED_ENROLLMENT_PARAMETERS) == 16);

struct WINBIO_RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

// Enrolment progress as the service reads it; the largest factor-specific part (the facial
// one, with its opaque engine data) sets the size.
struct WINBIO_EXTENDED_ENROLLMENT_STATUS {
  HRESULT TemplateStatus;
  WINBIO_REJECT_DETAIL RejectDetail;
  ULONG PercentComplete;
  WINBIO_BIOMETRIC_TYPE Factor;
  WINBIO_BIOMETRIC_SUBTYPE SubFactor;
  union {
    ULONG Null;
    struct {
      WINBIO_RECT BoundingBox;
      LONG Distance;
      struct {
        GUID AdapterId;
        ULONG Data[78];
      } OpaqueEngineData;
    } FacialFeatures;
    struct {
      ULONG GeneralSamples;
      ULONG Center;
      ULONG TopEdge;
      ULONG BottomEdge;
      ULONG LeftEdge;
      ULONG RightEdge;
    } Fingerprint;
    double Alignment;  // the iris part holds doubles
  } Specific;
};
using PWINBIO_EXTENDED_ENROLLMENT_STATUS = WINBIO_EXTENDED_ENROLLMENT_STATUS*;
static_assert(sizeof(WINBIO_EXTENDED_ENROLLMENT_STATUS) == 376);
static_assert(offsetof(WINBIO_EXTENDED_ENROLLMENT_STATUS, Factor) == 12);
static_assert(offsetof(WINBIO_EXTENDED_ENROLLMENT_STATUS, Specific) == 24);

// Header of the secure-connection answer the sensor adapter hands to the service; the
// device's values and the certificates follow it.
struct WINBIO_SECURE_CONNECTION_DATA {
  DWORD Size;
  USHORT Version;
  USHORT Flags;
  DWORD ModelCertificateSize;
  DWORD IntermediateCA1Size;
  DWORD IntermediateCA2Size;
};
using PWINBIO_SECURE_CONNECTION_DATA = WINBIO_SECURE_CONNECTION_DATA*;
using PWINBIO_SECURE_CONNECTION_PARAMS = WINBIO_SECURE_CONNECTION_PARAMS*;
static_assert(sizeof(WINBIO_SECURE_CONNECTION_DATA) == 20);
static_assert(offsetof(WINBIO_SECURE_CONNECTION_DATA, ModelCertificateSize) == 8);
static_assert(offsetof(WINBIO_SECURE_CONNECTION_DATA, IntermediateCA2Size) == 16);

// Records of members this library does not support; only passed by pointer.
struct WINBIO_PRESENCE;
using PWINBIO_PRESENCE = WINBIO_PRESENCE*;
struct WINBIO_ACCOUNT_POLICY;
using PWINBIO_ACCOUNT_POLICY = WINBIO_ACCOUNT_POLICY*;
struct WINBIO_FRAMEWORK_INTERFACE;
using PWINBIO_FRAMEWORK_INTERFACE = WINBIO_FRAMEWORK_INTERFACE*;

// ---- The pipeline ----
// The three adapter contexts are the adapters' own records, declared at global scope by each
// adapter (SensorContext, EngineContext, StorageContext); the service never looks inside.
struct SensorContext;
struct EngineContext;
struct StorageContext;
using PWINIBIO_SENSOR_CONTEXT = ::SensorContext*;
using PWINIBIO_ENGINE_CONTEXT = ::EngineContext*;
using PWINIBIO_STORAGE_CONTEXT = ::StorageContext*;

struct WINBIO_SENSOR_INTERFACE;
struct WINBIO_ENGINE_INTERFACE;
struct WINBIO_STORAGE_INTERFACE;
using PWINBIO_SENSOR_INTERFACE = WINBIO_SENSOR_INTERFACE*;
using PWINBIO_ENGINE_INTERFACE = WINBIO_ENGINE_INTERFACE*;
using PWINBIO_STORAGE_INTERFACE = WINBIO_STORAGE_INTERFACE*;

struct WINBIO_PIPELINE {
  HANDLE SensorHandle;
  HANDLE EngineHandle;
  HANDLE StorageHandle;
  PWINBIO_SENSOR_INTERFACE SensorInterface;
  PWINBIO_ENGINE_INTERFACE EngineInterface;
  PWINBIO_STORAGE_INTERFACE StorageInterface;
  PWINIBIO_SENSOR_CONTEXT SensorContext;
  PWINIBIO_ENGINE_CONTEXT EngineContext;
  PWINIBIO_STORAGE_CONTEXT StorageContext;
  PWINBIO_FRAMEWORK_INTERFACE FrameworkInterface;
};
using PWINBIO_PIPELINE = WINBIO_PIPELINE*;
static_assert(sizeof(WINBIO_PIPELINE) == 80);
static_assert(offsetof(WINBIO_PIPELINE, SensorInterface) == 24 && offsetof(WINBIO_PIPELINE, SensorContext) == 48);
static_assert(offsetof(WINBIO_PIPELINE, FrameworkInterface) == 72);

// ---- Interface table header ----
struct WINBIO_ADAPTER_INTERFACE_VERSION {
  USHORT MajorVersion;
  USHORT MinorVersion;
};
static_assert(sizeof(WINBIO_ADAPTER_INTERFACE_VERSION) == 4);

inline constexpr WINBIO_ADAPTER_INTERFACE_VERSION WINBIO_SENSOR_INTERFACE_VERSION_6 = {6, 0};
inline constexpr WINBIO_ADAPTER_INTERFACE_VERSION WINBIO_ENGINE_INTERFACE_VERSION_6 = {6, 0};
inline constexpr WINBIO_ADAPTER_INTERFACE_VERSION WINBIO_STORAGE_INTERFACE_VERSION_5 = {5, 0};

// Size of a table: 32 bytes of header, one pointer per member.
constexpr SIZE_T WinBioInterfaceSize(SIZE_T members) { return 32 + 8 * members; }

// ---- Sensor adapter members ----
using PIBIO_SENSOR_ATTACH_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_SENSOR_DETACH_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_SENSOR_CLEAR_CONTEXT_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_SENSOR_QUERY_STATUS_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_SENSOR_STATUS Status);
using PIBIO_SENSOR_RESET_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_SENSOR_SET_MODE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, WINBIO_SENSOR_MODE Mode);
using PIBIO_SENSOR_SET_INDICATOR_STATUS_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline,
                                                         WINBIO_INDICATOR_STATUS IndicatorStatus);
using PIBIO_SENSOR_GET_INDICATOR_STATUS_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline,
                                                         PWINBIO_INDICATOR_STATUS IndicatorStatus);
using PIBIO_SENSOR_START_CAPTURE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, WINBIO_BIR_PURPOSE Purpose,
                                                  LPOVERLAPPED* Overlapped);
using PIBIO_SENSOR_FINISH_CAPTURE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_REJECT_DETAIL RejectDetail);
using PIBIO_SENSOR_EXPORT_SENSOR_DATA_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_BIR* SampleBuffer,
                                                       PSIZE_T SampleSize);
using PIBIO_SENSOR_CANCEL_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_SENSOR_PUSH_DATA_TO_ENGINE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, WINBIO_BIR_PURPOSE Purpose,
                                                        WINBIO_BIR_DATA_FLAGS Flags,
                                                        PWINBIO_REJECT_DETAIL RejectDetail);
using PIBIO_SENSOR_CONTROL_UNIT_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, ULONG ControlCode, PUCHAR SendBuffer,
                                                 SIZE_T SendBufferSize, PUCHAR ReceiveBuffer,
                                                 SIZE_T ReceiveBufferSize, PSIZE_T ReceiveDataSize,
                                                 PULONG OperationStatus);
using PIBIO_SENSOR_CONTROL_UNIT_PRIVILEGED_FN = PIBIO_SENSOR_CONTROL_UNIT_FN;
using PIBIO_SENSOR_NOTIFY_POWER_CHANGE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, ULONG PowerEventType);
using PIBIO_SENSOR_PIPELINE_INIT_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_SENSOR_PIPELINE_CLEANUP_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_SENSOR_ACTIVATE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_SENSOR_DEACTIVATE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_SENSOR_QUERY_EXTENDED_INFO_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline,
                                                        PWINBIO_EXTENDED_SENSOR_INFO SensorInfo,
                                                        SIZE_T SensorInfoSize);
using PIBIO_SENSOR_QUERY_CALIBRATION_FORMATS_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID FormatArray,
                                                              SIZE_T FormatArraySize, PSIZE_T FormatCount);
using PIBIO_SENSOR_SET_CALIBRATION_FORMAT_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID Format);
using PIBIO_SENSOR_ACCEPT_CALIBRATION_DATA_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PUCHAR CalibrationBuffer,
                                                            SIZE_T CalibrationBufferSize);
using PIBIO_SENSOR_ASYNC_IMPORT_RAW_BUFFER_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PUCHAR RawBufferAddress,
                                                            SIZE_T RawBufferSize, PUCHAR* ResultBufferAddress,
                                                            PSIZE_T ResultBufferSize);
using PIBIO_SENSOR_ASYNC_IMPORT_SECURE_BUFFER_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline,
                                                               GUID SecureBufferIdentifier,
                                                               PUCHAR MetadataBufferAddress,
                                                               SIZE_T MetadataBufferSize,
                                                               PUCHAR* ResultBufferAddress,
                                                               PSIZE_T ResultBufferSize);
using PIBIO_SENSOR_QUERY_PRIVATE_SENSOR_TYPE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline,
                                                              PUCHAR TypeInfoBufferAddress,
                                                              SIZE_T TypeInfoBufferSize,
                                                              PSIZE_T TypeInfoDataSize);
using PIBIO_SENSOR_CONNECT_SECURE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline,
                                                   const WINBIO_SECURE_CONNECTION_PARAMS* ConnectionParams,
                                                   PWINBIO_SECURE_CONNECTION_DATA* ConnectionData);
using PIBIO_SENSOR_START_CAPTURE_EX_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, WINBIO_BIR_PURPOSE Purpose,
                                                     const UCHAR* Nonce, SIZE_T NonceSize, UCHAR Flags,
                                                     LPOVERLAPPED* Overlapped);
using PIBIO_SENSOR_START_NOTIFY_WAKE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, LPOVERLAPPED* Overlapped);
using PIBIO_SENSOR_FINISH_NOTIFY_WAKE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_WAKE_REASON Reason);

struct WINBIO_SENSOR_INTERFACE {
  WINBIO_ADAPTER_INTERFACE_VERSION Version;
  WINBIO_ADAPTER_TYPE Type;
  SIZE_T Size;
  GUID AdapterId;

  PIBIO_SENSOR_ATTACH_FN Attach;
  PIBIO_SENSOR_DETACH_FN Detach;
  PIBIO_SENSOR_CLEAR_CONTEXT_FN ClearContext;
  PIBIO_SENSOR_QUERY_STATUS_FN QueryStatus;
  PIBIO_SENSOR_RESET_FN Reset;
  PIBIO_SENSOR_SET_MODE_FN SetMode;
  PIBIO_SENSOR_SET_INDICATOR_STATUS_FN SetIndicatorStatus;
  PIBIO_SENSOR_GET_INDICATOR_STATUS_FN GetIndicatorStatus;
  PIBIO_SENSOR_START_CAPTURE_FN StartCapture;
  PIBIO_SENSOR_FINISH_CAPTURE_FN FinishCapture;
  PIBIO_SENSOR_EXPORT_SENSOR_DATA_FN ExportSensorData;
  PIBIO_SENSOR_CANCEL_FN Cancel;
  PIBIO_SENSOR_PUSH_DATA_TO_ENGINE_FN PushDataToEngine;
  PIBIO_SENSOR_CONTROL_UNIT_FN ControlUnit;
  PIBIO_SENSOR_CONTROL_UNIT_PRIVILEGED_FN ControlUnitPrivileged;
  PIBIO_SENSOR_NOTIFY_POWER_CHANGE_FN NotifyPowerChange;
  PIBIO_SENSOR_PIPELINE_INIT_FN PipelineInit;
  PIBIO_SENSOR_PIPELINE_CLEANUP_FN PipelineCleanup;
  PIBIO_SENSOR_ACTIVATE_FN Activate;
  PIBIO_SENSOR_DEACTIVATE_FN Deactivate;
  PIBIO_SENSOR_QUERY_EXTENDED_INFO_FN QueryExtendedInfo;
  PIBIO_SENSOR_QUERY_CALIBRATION_FORMATS_FN QueryCalibrationFormats;
  PIBIO_SENSOR_SET_CALIBRATION_FORMAT_FN SetCalibrationFormat;
  PIBIO_SENSOR_ACCEPT_CALIBRATION_DATA_FN AcceptCalibrationData;
  PIBIO_SENSOR_ASYNC_IMPORT_RAW_BUFFER_FN AsyncImportRawBuffer;
  PIBIO_SENSOR_ASYNC_IMPORT_SECURE_BUFFER_FN AsyncImportSecureBuffer;
  PIBIO_SENSOR_QUERY_PRIVATE_SENSOR_TYPE_FN QueryPrivateSensorType;
  PIBIO_SENSOR_CONNECT_SECURE_FN ConnectSecure;
  PIBIO_SENSOR_START_CAPTURE_EX_FN StartCaptureEx;
  PIBIO_SENSOR_START_NOTIFY_WAKE_FN StartNotifyWake;
  PIBIO_SENSOR_FINISH_NOTIFY_WAKE_FN FinishNotifyWake;
};
static_assert(sizeof(WINBIO_SENSOR_INTERFACE) == WinBioInterfaceSize(31) && sizeof(WINBIO_SENSOR_INTERFACE) == 280);
static_assert(offsetof(WINBIO_SENSOR_INTERFACE, Size) == 8 && offsetof(WINBIO_SENSOR_INTERFACE, AdapterId) == 16);
static_assert(offsetof(WINBIO_SENSOR_INTERFACE, Attach) == 32);
static_assert(offsetof(WINBIO_SENSOR_INTERFACE, StartCapture) == 32 + 8 * 8);
static_assert(offsetof(WINBIO_SENSOR_INTERFACE, PushDataToEngine) == 32 + 8 * 12);
static_assert(offsetof(WINBIO_SENSOR_INTERFACE, ConnectSecure) == 32 + 8 * 27);
static_assert(offsetof(WINBIO_SENSOR_INTERFACE, FinishNotifyWake) == 32 + 8 * 30);

// ---- Engine adapter members ----
using PIBIO_ENGINE_ATTACH_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_ENGINE_DETACH_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_ENGINE_CLEAR_CONTEXT_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_ENGINE_QUERY_PREFERRED_FORMAT_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline,
                                                           PWINBIO_REGISTERED_FORMAT StandardFormat,
                                                           PWINBIO_UUID VendorFormat);
using PIBIO_ENGINE_QUERY_INDEX_VECTOR_SIZE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PSIZE_T IndexElementCount);
using PIBIO_ENGINE_QUERY_HASH_ALGORITHMS_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PSIZE_T AlgorithmCount,
                                                          PSIZE_T AlgorithmBufferSize, PUCHAR* AlgorithmBuffer);
using PIBIO_ENGINE_SET_HASH_ALGORITHM_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, SIZE_T AlgorithmBufferSize,
                                                       PUCHAR AlgorithmBuffer);
using PIBIO_ENGINE_QUERY_SAMPLE_HINT_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PSIZE_T SampleHint);
using PIBIO_ENGINE_ACCEPT_SAMPLE_DATA_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_BIR SampleBuffer,
                                                       SIZE_T SampleSize, WINBIO_BIR_PURPOSE Purpose,
                                                       PWINBIO_REJECT_DETAIL RejectDetail);
using PIBIO_ENGINE_EXPORT_ENGINE_DATA_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, WINBIO_BIR_DATA_FLAGS Flags,
                                                       PWINBIO_BIR* SampleBuffer, PSIZE_T SampleSize);
using PIBIO_ENGINE_VERIFY_FEATURE_SET_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                                       WINBIO_BIOMETRIC_SUBTYPE SubFactor, PBOOLEAN Match,
                                                       PUCHAR* PayloadBlob, PSIZE_T PayloadBlobSize,
                                                       PUCHAR* HashValue, PSIZE_T HashSize,
                                                       PWINBIO_REJECT_DETAIL RejectDetail);
using PIBIO_ENGINE_IDENTIFY_FEATURE_SET_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                                         PWINBIO_BIOMETRIC_SUBTYPE SubFactor, PUCHAR* PayloadBlob,
                                                         PSIZE_T PayloadBlobSize, PUCHAR* HashValue,
                                                         PSIZE_T HashSize, PWINBIO_REJECT_DETAIL RejectDetail);
using PIBIO_ENGINE_CREATE_ENROLLMENT_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_ENGINE_UPDATE_ENROLLMENT_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_REJECT_DETAIL RejectDetail);
using PIBIO_ENGINE_GET_ENROLLMENT_STATUS_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline,
                                                          PWINBIO_REJECT_DETAIL RejectDetail);
using PIBIO_ENGINE_GET_ENROLLMENT_HASH_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PUCHAR* HashValue,
                                                        PSIZE_T HashSize);
using PIBIO_ENGINE_CHECK_FOR_DUPLICATE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                                        PWINBIO_BIOMETRIC_SUBTYPE SubFactor, PBOOLEAN Duplicate);
using PIBIO_ENGINE_COMMIT_ENROLLMENT_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                                      WINBIO_BIOMETRIC_SUBTYPE SubFactor, PUCHAR PayloadBlob,
                                                      SIZE_T PayloadBlobSize);
using PIBIO_ENGINE_DISCARD_ENROLLMENT_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_ENGINE_CONTROL_UNIT_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, ULONG ControlCode, PUCHAR SendBuffer,
                                                 SIZE_T SendBufferSize, PUCHAR ReceiveBuffer,
                                                 SIZE_T ReceiveBufferSize, PSIZE_T ReceiveDataSize,
                                                 PULONG OperationStatus);
using PIBIO_ENGINE_CONTROL_UNIT_PRIVILEGED_FN = PIBIO_ENGINE_CONTROL_UNIT_FN;
using PIBIO_ENGINE_NOTIFY_POWER_CHANGE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, ULONG PowerEventType);
using PIBIO_ENGINE_RESERVED_1_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity);
using PIBIO_ENGINE_PIPELINE_INIT_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_ENGINE_PIPELINE_CLEANUP_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_ENGINE_ACTIVATE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_ENGINE_DEACTIVATE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_ENGINE_QUERY_EXTENDED_INFO_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline,
                                                        PWINBIO_EXTENDED_ENGINE_INFO EngineInfo,
                                                        SIZE_T EngineInfoSize);
using PIBIO_ENGINE_IDENTIFY_ALL_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PSIZE_T PresenceCount,
                                                 PWINBIO_PRESENCE* PresenceArray);
using PIBIO_ENGINE_SET_ENROLLMENT_SELECTOR_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, ULONGLONG SelectorValue);
using PIBIO_ENGINE_SET_ENROLLMENT_PARAMETERS_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline,
                                                              PWINBIO_EXTENDED_ENROLLMENT_PARAMETERS Parameters);
using PIBIO_ENGINE_QUERY_EXTENDED_ENROLLMENT_STATUS_FN = HRESULT (*)(
    PWINBIO_PIPELINE Pipeline, PWINBIO_EXTENDED_ENROLLMENT_STATUS EnrollmentStatus, SIZE_T EnrollmentStatusSize);
using PIBIO_ENGINE_REFRESH_CACHE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_ENGINE_SELECT_CALIBRATION_FORMAT_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID FormatArray,
                                                              SIZE_T FormatCount, PWINBIO_UUID SelectedFormat,
                                                              PSIZE_T MaxBufferSize);
using PIBIO_ENGINE_QUERY_CALIBRATION_DATA_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline,
                                                           PBOOLEAN DiscardAndRepeatCapture,
                                                           PUCHAR CalibrationBuffer, PSIZE_T CalibrationBufferSize,
                                                           SIZE_T MaxBufferSize);
using PIBIO_ENGINE_SET_ACCOUNT_POLICY_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline,
                                                       PWINBIO_ACCOUNT_POLICY PolicyItemArray,
                                                       SIZE_T PolicyItemCount);
using PIBIO_ENGINE_CREATE_KEY_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, const UCHAR* Key, SIZE_T KeySize,
                                               PUCHAR KeyIdentifier, SIZE_T KeyIdentifierSize,
                                               PSIZE_T ResultSize);
using PIBIO_ENGINE_IDENTIFY_FEATURE_SET_SECURE_FN = HRESULT (*)(
    PWINBIO_PIPELINE Pipeline, const UCHAR* Nonce, SIZE_T NonceSize, const UCHAR* KeyIdentifier,
    SIZE_T KeyIdentifierSize, PWINBIO_IDENTITY Identity, PWINBIO_BIOMETRIC_SUBTYPE SubFactor,
    PWINBIO_REJECT_DETAIL RejectDetail, PUCHAR* Authorization, PSIZE_T AuthorizationSize);
using PIBIO_ENGINE_ACCEPT_PRIVATE_SENSOR_TYPE_INFO_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline,
                                                                    const UCHAR* TypeInfoBufferAddress,
                                                                    SIZE_T TypeInfoBufferSize);
using PIBIO_ENGINE_CREATE_ENROLLMENT_AUTHENTICATED_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PUCHAR* Nonce,
                                                                    PSIZE_T NonceSize);
using PIBIO_ENGINE_IDENTIFY_FEATURE_SET_AUTHENTICATED_FN = HRESULT (*)(
    PWINBIO_PIPELINE Pipeline, const UCHAR* Nonce, SIZE_T NonceSize, PWINBIO_IDENTITY Identity,
    PWINBIO_BIOMETRIC_SUBTYPE SubFactor, PWINBIO_REJECT_DETAIL RejectDetail, PUCHAR* Authentication,
    PSIZE_T AuthenticationSize);

struct WINBIO_ENGINE_INTERFACE {
  WINBIO_ADAPTER_INTERFACE_VERSION Version;
  WINBIO_ADAPTER_TYPE Type;
  SIZE_T Size;
  GUID AdapterId;

  PIBIO_ENGINE_ATTACH_FN Attach;
  PIBIO_ENGINE_DETACH_FN Detach;
  PIBIO_ENGINE_CLEAR_CONTEXT_FN ClearContext;
  PIBIO_ENGINE_QUERY_PREFERRED_FORMAT_FN QueryPreferredFormat;
  PIBIO_ENGINE_QUERY_INDEX_VECTOR_SIZE_FN QueryIndexVectorSize;
  PIBIO_ENGINE_QUERY_HASH_ALGORITHMS_FN QueryHashAlgorithms;
  PIBIO_ENGINE_SET_HASH_ALGORITHM_FN SetHashAlgorithm;
  PIBIO_ENGINE_QUERY_SAMPLE_HINT_FN QuerySampleHint;
  PIBIO_ENGINE_ACCEPT_SAMPLE_DATA_FN AcceptSampleData;
  PIBIO_ENGINE_EXPORT_ENGINE_DATA_FN ExportEngineData;
  PIBIO_ENGINE_VERIFY_FEATURE_SET_FN VerifyFeatureSet;
  PIBIO_ENGINE_IDENTIFY_FEATURE_SET_FN IdentifyFeatureSet;
  PIBIO_ENGINE_CREATE_ENROLLMENT_FN CreateEnrollment;
  PIBIO_ENGINE_UPDATE_ENROLLMENT_FN UpdateEnrollment;
  PIBIO_ENGINE_GET_ENROLLMENT_STATUS_FN GetEnrollmentStatus;
  PIBIO_ENGINE_GET_ENROLLMENT_HASH_FN GetEnrollmentHash;
  PIBIO_ENGINE_CHECK_FOR_DUPLICATE_FN CheckForDuplicate;
  PIBIO_ENGINE_COMMIT_ENROLLMENT_FN CommitEnrollment;
  PIBIO_ENGINE_DISCARD_ENROLLMENT_FN DiscardEnrollment;
  PIBIO_ENGINE_CONTROL_UNIT_FN ControlUnit;
  PIBIO_ENGINE_CONTROL_UNIT_PRIVILEGED_FN ControlUnitPrivileged;
  PIBIO_ENGINE_NOTIFY_POWER_CHANGE_FN NotifyPowerChange;
  PIBIO_ENGINE_RESERVED_1_FN Reserved_1;
  PIBIO_ENGINE_PIPELINE_INIT_FN PipelineInit;
  PIBIO_ENGINE_PIPELINE_CLEANUP_FN PipelineCleanup;
  PIBIO_ENGINE_ACTIVATE_FN Activate;
  PIBIO_ENGINE_DEACTIVATE_FN Deactivate;
  PIBIO_ENGINE_QUERY_EXTENDED_INFO_FN QueryExtendedInfo;
  PIBIO_ENGINE_IDENTIFY_ALL_FN IdentifyAll;
  PIBIO_ENGINE_SET_ENROLLMENT_SELECTOR_FN SetEnrollmentSelector;
  PIBIO_ENGINE_SET_ENROLLMENT_PARAMETERS_FN SetEnrollmentParameters;
  PIBIO_ENGINE_QUERY_EXTENDED_ENROLLMENT_STATUS_FN QueryExtendedEnrollmentStatus;
  PIBIO_ENGINE_REFRESH_CACHE_FN RefreshCache;
  PIBIO_ENGINE_SELECT_CALIBRATION_FORMAT_FN SelectCalibrationFormat;
  PIBIO_ENGINE_QUERY_CALIBRATION_DATA_FN QueryCalibrationData;
  PIBIO_ENGINE_SET_ACCOUNT_POLICY_FN SetAccountPolicy;
  PIBIO_ENGINE_CREATE_KEY_FN CreateKey;
  PIBIO_ENGINE_IDENTIFY_FEATURE_SET_SECURE_FN IdentifyFeatureSetSecure;
  PIBIO_ENGINE_ACCEPT_PRIVATE_SENSOR_TYPE_INFO_FN AcceptPrivateSensorTypeInfo;
  PIBIO_ENGINE_CREATE_ENROLLMENT_AUTHENTICATED_FN CreateEnrollmentAuthenticated;
  PIBIO_ENGINE_IDENTIFY_FEATURE_SET_AUTHENTICATED_FN IdentifyFeatureSetAuthenticated;
};
static_assert(sizeof(WINBIO_ENGINE_INTERFACE) == WinBioInterfaceSize(41) && sizeof(WINBIO_ENGINE_INTERFACE) == 360);
static_assert(offsetof(WINBIO_ENGINE_INTERFACE, Attach) == 32);
static_assert(offsetof(WINBIO_ENGINE_INTERFACE, AcceptSampleData) == 32 + 8 * 8);
static_assert(offsetof(WINBIO_ENGINE_INTERFACE, VerifyFeatureSet) == 32 + 8 * 10);
static_assert(offsetof(WINBIO_ENGINE_INTERFACE, CommitEnrollment) == 32 + 8 * 17);
static_assert(offsetof(WINBIO_ENGINE_INTERFACE, Activate) == 32 + 8 * 25);
static_assert(offsetof(WINBIO_ENGINE_INTERFACE, CreateEnrollmentAuthenticated) == 32 + 8 * 39);
static_assert(offsetof(WINBIO_ENGINE_INTERFACE, IdentifyFeatureSetAuthenticated) == 32 + 8 * 40);

// ---- Storage adapter members ----
using PIBIO_STORAGE_ATTACH_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_STORAGE_DETACH_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_STORAGE_CLEAR_CONTEXT_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_STORAGE_CREATE_DATABASE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID DatabaseId,
                                                     WINBIO_BIOMETRIC_TYPE Factor, PWINBIO_UUID Format,
                                                     LPCWSTR FilePath, LPCWSTR ConnectString,
                                                     SIZE_T IndexElementCount, SIZE_T InitialSize);
using PIBIO_STORAGE_ERASE_DATABASE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID DatabaseId,
                                                    LPCWSTR FilePath, LPCWSTR ConnectString);
using PIBIO_STORAGE_OPEN_DATABASE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID DatabaseId,
                                                   LPCWSTR FilePath, LPCWSTR ConnectString);
using PIBIO_STORAGE_CLOSE_DATABASE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_STORAGE_GET_DATA_FORMAT_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID Format,
                                                     PWINBIO_VERSION Version);
using PIBIO_STORAGE_GET_DATABASE_SIZE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PSIZE_T AvailableRecordCount,
                                                       PSIZE_T TotalRecordCount);
using PIBIO_STORAGE_ADD_RECORD_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_STORAGE_RECORD RecordContents);
using PIBIO_STORAGE_DELETE_RECORD_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                                   WINBIO_BIOMETRIC_SUBTYPE SubFactor);
using PIBIO_STORAGE_QUERY_BY_SUBJECT_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                                      WINBIO_BIOMETRIC_SUBTYPE SubFactor);
using PIBIO_STORAGE_QUERY_BY_CONTENT_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, WINBIO_BIOMETRIC_SUBTYPE SubFactor,
                                                      ULONG IndexVector[], SIZE_T IndexElementCount);
using PIBIO_STORAGE_GET_RECORD_COUNT_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PSIZE_T RecordCount);
using PIBIO_STORAGE_FIRST_RECORD_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_STORAGE_NEXT_RECORD_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_STORAGE_GET_CURRENT_RECORD_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline,
                                                        PWINBIO_STORAGE_RECORD RecordContents);
using PIBIO_STORAGE_CONTROL_UNIT_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, ULONG ControlCode, PUCHAR SendBuffer,
                                                  SIZE_T SendBufferSize, PUCHAR ReceiveBuffer,
                                                  SIZE_T ReceiveBufferSize, PSIZE_T ReceiveDataSize,
                                                  PULONG OperationStatus);
using PIBIO_STORAGE_CONTROL_UNIT_PRIVILEGED_FN = PIBIO_STORAGE_CONTROL_UNIT_FN;
using PIBIO_STORAGE_NOTIFY_POWER_CHANGE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, ULONG PowerEventType);
using PIBIO_STORAGE_PIPELINE_INIT_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_STORAGE_PIPELINE_CLEANUP_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_STORAGE_ACTIVATE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_STORAGE_DEACTIVATE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline);
using PIBIO_STORAGE_QUERY_EXTENDED_INFO_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline,
                                                         PWINBIO_EXTENDED_STORAGE_INFO StorageInfo,
                                                         SIZE_T StorageInfoSize);
using PIBIO_STORAGE_NOTIFY_DATABASE_CHANGE_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, BOOL RecordsAdded);
using PIBIO_STORAGE_RESERVED_1_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                                PULONGLONG Reserved1, PULONGLONG Reserved2);
using PIBIO_STORAGE_RESERVED_2_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity);
using PIBIO_STORAGE_UPDATE_RECORD_BEGIN_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                                         WINBIO_BIOMETRIC_SUBTYPE SubFactor,
                                                         PWINBIO_STORAGE_RECORD RecordContents);
using PIBIO_STORAGE_UPDATE_RECORD_COMMIT_FN = HRESULT (*)(PWINBIO_PIPELINE Pipeline,
                                                          PWINBIO_STORAGE_RECORD RecordContents);

struct WINBIO_STORAGE_INTERFACE {
  WINBIO_ADAPTER_INTERFACE_VERSION Version;
  WINBIO_ADAPTER_TYPE Type;
  SIZE_T Size;
  GUID AdapterId;

  PIBIO_STORAGE_ATTACH_FN Attach;
  PIBIO_STORAGE_DETACH_FN Detach;
  PIBIO_STORAGE_CLEAR_CONTEXT_FN ClearContext;
  PIBIO_STORAGE_CREATE_DATABASE_FN CreateDatabase;
  PIBIO_STORAGE_ERASE_DATABASE_FN EraseDatabase;
  PIBIO_STORAGE_OPEN_DATABASE_FN OpenDatabase;
  PIBIO_STORAGE_CLOSE_DATABASE_FN CloseDatabase;
  PIBIO_STORAGE_GET_DATA_FORMAT_FN GetDataFormat;
  PIBIO_STORAGE_GET_DATABASE_SIZE_FN GetDatabaseSize;
  PIBIO_STORAGE_ADD_RECORD_FN AddRecord;
  PIBIO_STORAGE_DELETE_RECORD_FN DeleteRecord;
  PIBIO_STORAGE_QUERY_BY_SUBJECT_FN QueryBySubject;
  PIBIO_STORAGE_QUERY_BY_CONTENT_FN QueryByContent;
  PIBIO_STORAGE_GET_RECORD_COUNT_FN GetRecordCount;
  PIBIO_STORAGE_FIRST_RECORD_FN FirstRecord;
  PIBIO_STORAGE_NEXT_RECORD_FN NextRecord;
  PIBIO_STORAGE_GET_CURRENT_RECORD_FN GetCurrentRecord;
  PIBIO_STORAGE_CONTROL_UNIT_FN ControlUnit;
  PIBIO_STORAGE_CONTROL_UNIT_PRIVILEGED_FN ControlUnitPrivileged;
  PIBIO_STORAGE_NOTIFY_POWER_CHANGE_FN NotifyPowerChange;
  PIBIO_STORAGE_PIPELINE_INIT_FN PipelineInit;
  PIBIO_STORAGE_PIPELINE_CLEANUP_FN PipelineCleanup;
  PIBIO_STORAGE_ACTIVATE_FN Activate;
  PIBIO_STORAGE_DEACTIVATE_FN Deactivate;
  PIBIO_STORAGE_QUERY_EXTENDED_INFO_FN QueryExtendedInfo;
  PIBIO_STORAGE_NOTIFY_DATABASE_CHANGE_FN NotifyDatabaseChange;
  PIBIO_STORAGE_RESERVED_1_FN Reserved1;
  PIBIO_STORAGE_RESERVED_2_FN Reserved2;
  PIBIO_STORAGE_UPDATE_RECORD_BEGIN_FN UpdateRecordBegin;
  PIBIO_STORAGE_UPDATE_RECORD_COMMIT_FN UpdateRecordCommit;
};
static_assert(sizeof(WINBIO_STORAGE_INTERFACE) == WinBioInterfaceSize(30) && sizeof(WINBIO_STORAGE_INTERFACE) == 272);
static_assert(offsetof(WINBIO_STORAGE_INTERFACE, Attach) == 32);
static_assert(offsetof(WINBIO_STORAGE_INTERFACE, AddRecord) == 32 + 8 * 9);
static_assert(offsetof(WINBIO_STORAGE_INTERFACE, GetCurrentRecord) == 32 + 8 * 16);
static_assert(offsetof(WINBIO_STORAGE_INTERFACE, QueryExtendedInfo) == 32 + 8 * 24);
static_assert(offsetof(WINBIO_STORAGE_INTERFACE, UpdateRecordCommit) == 32 + 8 * 29);

// ---- Library entry ----
inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;
inline constexpr DWORD DLL_THREAD_ATTACH = 2;
inline constexpr DWORD DLL_THREAD_DETACH = 3;

// The exports of an adapter library, as the service looks them up.
using PWINBIO_QUERY_SENSOR_INTERFACE_FN = HRESULT (*)(PWINBIO_SENSOR_INTERFACE* SensorInterface);
using PWINBIO_QUERY_ENGINE_INTERFACE_FN = HRESULT (*)(PWINBIO_ENGINE_INTERFACE* EngineInterface);
using PWINBIO_QUERY_STORAGE_INTERFACE_FN = HRESULT (*)(PWINBIO_STORAGE_INTERFACE* StorageInterface);
using PDLL_MAIN_FN = BOOL (*)(HINSTANCE instance, DWORD reason, LPVOID reserved);
