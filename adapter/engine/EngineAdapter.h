// The engine adapter's members, in the order of the engine interface table. The engine
// extracts and matches nothing itself: samples and matches go to the chip through the
// driver, and the members check, translate and report.
#pragma once

#include "platform/winbio/WinBioAdapter.h"

// The engine's vendor format, reported with the standard ANSI-381 format.
inline constexpr GUID kEngineVendorFormat = {0x5e0f2b97, 0x1c3a, 0x4d68, {0xb4, 0x2e, 0x91, 0x07, 0xfa, 0x3c, 0x6d, 0x18}};

HRESULT EngineAdapterAttach(PWINBIO_PIPELINE Pipeline);
HRESULT EngineAdapterDetach(PWINBIO_PIPELINE Pipeline);
HRESULT EngineAdapterClearContext(PWINBIO_PIPELINE Pipeline);
HRESULT EngineAdapterQueryPreferredFormat(PWINBIO_PIPELINE Pipeline, PWINBIO_REGISTERED_FORMAT StandardFormat,
                                          PWINBIO_UUID VendorFormat);
HRESULT EngineAdapterQueryIndexVectorSize(PWINBIO_PIPELINE Pipeline, PSIZE_T IndexElementCount);
HRESULT EngineAdapterQueryHashAlgorithms(PWINBIO_PIPELINE Pipeline, PSIZE_T AlgorithmCount,
                                         PSIZE_T AlgorithmBufferSize, PUCHAR* AlgorithmBuffer);
HRESULT EngineAdapterSetHashAlgorithm(PWINBIO_PIPELINE Pipeline, SIZE_T AlgorithmBufferSize,
                                      PUCHAR AlgorithmBuffer);
HRESULT EngineAdapterQuerySampleHint(PWINBIO_PIPELINE Pipeline, PSIZE_T SampleHint);
HRESULT EngineAdapterAcceptSampleData(PWINBIO_PIPELINE Pipeline, PWINBIO_BIR SampleBuffer, SIZE_T SampleSize,
                                      WINBIO_BIR_PURPOSE Purpose, PWINBIO_REJECT_DETAIL RejectDetail);
HRESULT EngineAdapterExportEngineData(PWINBIO_PIPELINE Pipeline, WINBIO_BIR_DATA_FLAGS Flags,
                                      PWINBIO_BIR* SampleBuffer, PSIZE_T SampleSize);
HRESULT EngineAdapterVerifyFeatureSet(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                      WINBIO_BIOMETRIC_SUBTYPE SubFactor, PBOOLEAN Match, PUCHAR* PayloadBlob,
                                      PSIZE_T PayloadBlobSize, PUCHAR* HashValue, PSIZE_T HashSize,
                                      PWINBIO_REJECT_DETAIL RejectDetail);
HRESULT EngineAdapterIdentifyFeatureSet(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                        PWINBIO_BIOMETRIC_SUBTYPE SubFactor, PUCHAR* PayloadBlob,
                                        PSIZE_T PayloadBlobSize, PUCHAR* HashValue, PSIZE_T HashSize,
                                        PWINBIO_REJECT_DETAIL RejectDetail);
HRESULT EngineAdapterCreateEnrollment(PWINBIO_PIPELINE Pipeline);
HRESULT EngineAdapterUpdateEnrollment(PWINBIO_PIPELINE Pipeline, PWINBIO_REJECT_DETAIL RejectDetail);
HRESULT EngineAdapterGetEnrollmentStatus(PWINBIO_PIPELINE Pipeline, PWINBIO_REJECT_DETAIL RejectDetail);
HRESULT EngineAdapterGetEnrollmentHash(PWINBIO_PIPELINE Pipeline, PUCHAR* HashValue, PSIZE_T HashSize);
HRESULT EngineAdapterCheckForDuplicate(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                       PWINBIO_BIOMETRIC_SUBTYPE SubFactor, PBOOLEAN Duplicate);
HRESULT EngineAdapterCommitEnrollment(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                      WINBIO_BIOMETRIC_SUBTYPE SubFactor, PUCHAR PayloadBlob,
                                      SIZE_T PayloadBlobSize);
HRESULT EngineAdapterDiscardEnrollment(PWINBIO_PIPELINE Pipeline);
HRESULT EngineAdapterControlUnit(PWINBIO_PIPELINE Pipeline, ULONG ControlCode, PUCHAR SendBuffer,
                                 SIZE_T SendBufferSize, PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize,
                                 PSIZE_T ReceiveDataSize, PULONG OperationStatus);
HRESULT EngineAdapterControlUnitPrivileged(PWINBIO_PIPELINE Pipeline, ULONG ControlCode, PUCHAR SendBuffer,
                                           SIZE_T SendBufferSize, PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize,
                                           PSIZE_T ReceiveDataSize, PULONG OperationStatus);
HRESULT EngineAdapterNotifyPowerChange(PWINBIO_PIPELINE Pipeline, ULONG PowerEventType);
HRESULT EngineAdapterReserved1(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity);
HRESULT EngineAdapterPipelineInit(PWINBIO_PIPELINE Pipeline);
HRESULT EngineAdapterPipelineCleanup(PWINBIO_PIPELINE Pipeline);
HRESULT EngineAdapterActivate(PWINBIO_PIPELINE Pipeline);
HRESULT EngineAdapterDeactivate(PWINBIO_PIPELINE Pipeline);
HRESULT EngineAdapterQueryExtendedInfo(PWINBIO_PIPELINE Pipeline, PWINBIO_EXTENDED_ENGINE_INFO EngineInfo,
                                       SIZE_T EngineInfoSize);
HRESULT EngineAdapterIdentifyAll(PWINBIO_PIPELINE Pipeline, PSIZE_T PresenceCount, PWINBIO_PRESENCE* PresenceArray);
HRESULT EngineAdapterSetEnrollmentSelector(PWINBIO_PIPELINE Pipeline, ULONGLONG SelectorValue);
HRESULT EngineAdapterSetEnrollmentParameters(PWINBIO_PIPELINE Pipeline,
                                             PWINBIO_EXTENDED_ENROLLMENT_PARAMETERS Parameters);
HRESULT EngineAdapterQueryExtendedEnrollmentStatus(PWINBIO_PIPELINE Pipeline,
                                                   PWINBIO_EXTENDED_ENROLLMENT_STATUS EnrollmentStatus,
                                                   SIZE_T EnrollmentStatusSize);
HRESULT EngineAdapterRefreshCache(PWINBIO_PIPELINE Pipeline);
HRESULT EngineAdapterSelectCalibrationFormat(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID FormatArray,
                                             SIZE_T FormatCount, PWINBIO_UUID SelectedFormat,
                                             PSIZE_T MaxBufferSize);
HRESULT EngineAdapterQueryCalibrationData(PWINBIO_PIPELINE Pipeline, PBOOLEAN DiscardAndRepeatCapture,
                                          PUCHAR CalibrationBuffer, PSIZE_T CalibrationBufferSize,
                                          SIZE_T MaxBufferSize);
HRESULT EngineAdapterSetAccountPolicy(PWINBIO_PIPELINE Pipeline, PWINBIO_ACCOUNT_POLICY PolicyItemArray,
                                      SIZE_T PolicyItemCount);
HRESULT EngineAdapterCreateKey(PWINBIO_PIPELINE Pipeline, const UCHAR* Key, SIZE_T KeySize, PUCHAR KeyIdentifier,
                               SIZE_T KeyIdentifierSize, PSIZE_T ResultSize);
HRESULT EngineAdapterIdentifyFeatureSetSecure(PWINBIO_PIPELINE Pipeline, const UCHAR* Nonce, SIZE_T NonceSize,
                                              const UCHAR* KeyIdentifier, SIZE_T KeyIdentifierSize,
                                              PWINBIO_IDENTITY Identity, PWINBIO_BIOMETRIC_SUBTYPE SubFactor,
                                              PWINBIO_REJECT_DETAIL RejectDetail, PUCHAR* Authorization,
                                              PSIZE_T AuthorizationSize);
HRESULT EngineAdapterAcceptPrivateSensorTypeInfo(PWINBIO_PIPELINE Pipeline, const UCHAR* TypeInfoBufferAddress,
                                                 SIZE_T TypeInfoBufferSize);
HRESULT EngineAdapterCreateEnrollmentAuthenticated(PWINBIO_PIPELINE Pipeline, PUCHAR* Nonce, PSIZE_T NonceSize);
HRESULT EngineAdapterIdentifyFeatureSetAuthenticated(PWINBIO_PIPELINE Pipeline, const UCHAR* Nonce,
                                                     SIZE_T NonceSize, PWINBIO_IDENTITY Identity,
                                                     PWINBIO_BIOMETRIC_SUBTYPE SubFactor,
                                                     PWINBIO_REJECT_DETAIL RejectDetail, PUCHAR* Authentication,
                                                     PSIZE_T AuthenticationSize);
