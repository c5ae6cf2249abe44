// Engine members the system does not support: each sends its entry message and answers
// E_NOTIMPL without testing anything.
#include "adapter/engine/EngineAdapter.h"
#include "adapter/entry/AdapterTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x4e8a2d71, 0x0b5c, 0x4f93, {0xa7, 0x1d, 0x66, 0x2e, 0x90, 0xb8, 0x3c, 0x05}};
}  // namespace

#define ENGINE_NOT_SUPPORTED(number, member) \
  ADAPTER_TRACE_ENTRY(number, member);       \
  return E_NOTIMPL

HRESULT EngineAdapterQueryHashAlgorithms(PWINBIO_PIPELINE, PSIZE_T, PSIZE_T, PUCHAR*) {
  ENGINE_NOT_SUPPORTED(1, "EngineAdapterQueryHashAlgorithms");
}
HRESULT EngineAdapterSetHashAlgorithm(PWINBIO_PIPELINE, SIZE_T, PUCHAR) {
  ENGINE_NOT_SUPPORTED(2, "EngineAdapterSetHashAlgorithm");
}
HRESULT EngineAdapterExportEngineData(PWINBIO_PIPELINE, WINBIO_BIR_DATA_FLAGS, PWINBIO_BIR*, PSIZE_T) {
  ENGINE_NOT_SUPPORTED(3, "EngineAdapterExportEngineData");
}
HRESULT EngineAdapterGetEnrollmentHash(PWINBIO_PIPELINE, PUCHAR*, PSIZE_T) {
  ENGINE_NOT_SUPPORTED(4, "EngineAdapterGetEnrollmentHash");
}
HRESULT EngineAdapterReserved1(PWINBIO_PIPELINE, PWINBIO_IDENTITY) { ENGINE_NOT_SUPPORTED(5, "EngineAdapterReserved1"); }
HRESULT EngineAdapterIdentifyAll(PWINBIO_PIPELINE, PSIZE_T, PWINBIO_PRESENCE*) {
  ENGINE_NOT_SUPPORTED(6, "EngineAdapterIdentifyAll");
}
HRESULT EngineAdapterSetEnrollmentSelector(PWINBIO_PIPELINE, ULONGLONG) {
  ENGINE_NOT_SUPPORTED(7, "EngineAdapterSetEnrollmentSelector");
}
HRESULT EngineAdapterSelectCalibrationFormat(PWINBIO_PIPELINE, PWINBIO_UUID, SIZE_T, PWINBIO_UUID, PSIZE_T) {
  ENGINE_NOT_SUPPORTED(8, "EngineAdapterSelectCalibrationFormat");
}
HRESULT EngineAdapterQueryCalibrationData(PWINBIO_PIPELINE, PBOOLEAN, PUCHAR, PSIZE_T, SIZE_T) {
  ENGINE_NOT_SUPPORTED(9, "EngineAdapterQueryCalibrationData");
}
HRESULT EngineAdapterSetAccountPolicy(PWINBIO_PIPELINE, PWINBIO_ACCOUNT_POLICY, SIZE_T) {
  ENGINE_NOT_SUPPORTED(10, "EngineAdapterSetAccountPolicy");
}
HRESULT EngineAdapterCreateKey(PWINBIO_PIPELINE, const UCHAR*, SIZE_T, PUCHAR, SIZE_T, PSIZE_T) {
  ENGINE_NOT_SUPPORTED(11, "EngineAdapterCreateKey");
}
HRESULT EngineAdapterIdentifyFeatureSetSecure(PWINBIO_PIPELINE, const UCHAR*, SIZE_T, const UCHAR*, SIZE_T,
                                              PWINBIO_IDENTITY, PWINBIO_BIOMETRIC_SUBTYPE, PWINBIO_REJECT_DETAIL,
                                              PUCHAR*, PSIZE_T) {
  ENGINE_NOT_SUPPORTED(12, "EngineAdapterIdentifyFeatureSetSecure");
}
HRESULT EngineAdapterAcceptPrivateSensorTypeInfo(PWINBIO_PIPELINE, const UCHAR*, SIZE_T) {
  ENGINE_NOT_SUPPORTED(13, "EngineAdapterAcceptPrivateSensorTypeInfo");
}

