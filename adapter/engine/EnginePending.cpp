// Engine members not built yet: each answers E_NOTIMPL until its own file replaces it.
#include "adapter/engine/EngineAdapter.h"

HRESULT EngineAdapterAttach(PWINBIO_PIPELINE Pipeline) {
  UNREFERENCED_PARAMETER(Pipeline);
  return E_NOTIMPL;
}

HRESULT EngineAdapterDetach(PWINBIO_PIPELINE Pipeline) {
  UNREFERENCED_PARAMETER(Pipeline);
  return E_NOTIMPL;
}

HRESULT EngineAdapterClearContext(PWINBIO_PIPELINE Pipeline) {
  UNREFERENCED_PARAMETER(Pipeline);
  return E_NOTIMPL;
}

HRESULT EngineAdapterQueryPreferredFormat(PWINBIO_PIPELINE Pipeline, PWINBIO_REGISTERED_FORMAT StandardFormat, PWINBIO_UUID VendorFormat) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(StandardFormat);
  UNREFERENCED_PARAMETER(VendorFormat);
  return E_NOTIMPL;
}

HRESULT EngineAdapterQueryIndexVectorSize(PWINBIO_PIPELINE Pipeline, PSIZE_T IndexElementCount) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(IndexElementCount);
  return E_NOTIMPL;
}

HRESULT EngineAdapterQueryHashAlgorithms(PWINBIO_PIPELINE Pipeline, PSIZE_T AlgorithmCount, PSIZE_T AlgorithmBufferSize, PUCHAR* AlgorithmBuffer) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(AlgorithmCount);
  UNREFERENCED_PARAMETER(AlgorithmBufferSize);
  UNREFERENCED_PARAMETER(AlgorithmBuffer);
  return E_NOTIMPL;
}

HRESULT EngineAdapterSetHashAlgorithm(PWINBIO_PIPELINE Pipeline, SIZE_T AlgorithmBufferSize, PUCHAR AlgorithmBuffer) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(AlgorithmBufferSize);
  UNREFERENCED_PARAMETER(AlgorithmBuffer);
  return E_NOTIMPL;
}

HRESULT EngineAdapterQuerySampleHint(PWINBIO_PIPELINE Pipeline, PSIZE_T SampleHint) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(SampleHint);
  return E_NOTIMPL;
}

HRESULT EngineAdapterAcceptSampleData(PWINBIO_PIPELINE Pipeline, PWINBIO_BIR SampleBuffer, SIZE_T SampleSize, WINBIO_BIR_PURPOSE Purpose, PWINBIO_REJECT_DETAIL RejectDetail) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(SampleBuffer);
  UNREFERENCED_PARAMETER(SampleSize);
  UNREFERENCED_PARAMETER(Purpose);
  UNREFERENCED_PARAMETER(RejectDetail);
  return E_NOTIMPL;
}

HRESULT EngineAdapterExportEngineData(PWINBIO_PIPELINE Pipeline, WINBIO_BIR_DATA_FLAGS Flags, PWINBIO_BIR* SampleBuffer, PSIZE_T SampleSize) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(Flags);
  UNREFERENCED_PARAMETER(SampleBuffer);
  UNREFERENCED_PARAMETER(SampleSize);
  return E_NOTIMPL;
}

HRESULT EngineAdapterVerifyFeatureSet(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity, WINBIO_BIOMETRIC_SUBTYPE SubFactor, PBOOLEAN Match, PUCHAR* PayloadBlob, PSIZE_T PayloadBlobSize, PUCHAR* HashValue, PSIZE_T HashSize, PWINBIO_REJECT_DETAIL RejectDetail) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(Identity);
  UNREFERENCED_PARAMETER(SubFactor);
  UNREFERENCED_PARAMETER(Match);
  UNREFERENCED_PARAMETER(PayloadBlob);
  UNREFERENCED_PARAMETER(PayloadBlobSize);
  UNREFERENCED_PARAMETER(HashValue);
  UNREFERENCED_PARAMETER(HashSize);
  UNREFERENCED_PARAMETER(RejectDetail);
  return E_NOTIMPL;
}

HRESULT EngineAdapterIdentifyFeatureSet(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity, PWINBIO_BIOMETRIC_SUBTYPE SubFactor, PUCHAR* PayloadBlob, PSIZE_T PayloadBlobSize, PUCHAR* HashValue, PSIZE_T HashSize, PWINBIO_REJECT_DETAIL RejectDetail) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(Identity);
  UNREFERENCED_PARAMETER(SubFactor);
  UNREFERENCED_PARAMETER(PayloadBlob);
  UNREFERENCED_PARAMETER(PayloadBlobSize);
  UNREFERENCED_PARAMETER(HashValue);
  UNREFERENCED_PARAMETER(HashSize);
  UNREFERENCED_PARAMETER(RejectDetail);
  return E_NOTIMPL;
}

HRESULT EngineAdapterCreateEnrollment(PWINBIO_PIPELINE Pipeline) {
  UNREFERENCED_PARAMETER(Pipeline);
  return E_NOTIMPL;
}

HRESULT EngineAdapterUpdateEnrollment(PWINBIO_PIPELINE Pipeline, PWINBIO_REJECT_DETAIL RejectDetail) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(RejectDetail);
  return E_NOTIMPL;
}

HRESULT EngineAdapterGetEnrollmentStatus(PWINBIO_PIPELINE Pipeline, PWINBIO_REJECT_DETAIL RejectDetail) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(RejectDetail);
  return E_NOTIMPL;
}

HRESULT EngineAdapterGetEnrollmentHash(PWINBIO_PIPELINE Pipeline, PUCHAR* HashValue, PSIZE_T HashSize) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(HashValue);
  UNREFERENCED_PARAMETER(HashSize);
  return E_NOTIMPL;
}

HRESULT EngineAdapterCheckForDuplicate(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity, PWINBIO_BIOMETRIC_SUBTYPE SubFactor, PBOOLEAN Duplicate) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(Identity);
  UNREFERENCED_PARAMETER(SubFactor);
  UNREFERENCED_PARAMETER(Duplicate);
  return E_NOTIMPL;
}

HRESULT EngineAdapterCommitEnrollment(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity, WINBIO_BIOMETRIC_SUBTYPE SubFactor, PUCHAR PayloadBlob, SIZE_T PayloadBlobSize) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(Identity);
  UNREFERENCED_PARAMETER(SubFactor);
  UNREFERENCED_PARAMETER(PayloadBlob);
  UNREFERENCED_PARAMETER(PayloadBlobSize);
  return E_NOTIMPL;
}

HRESULT EngineAdapterDiscardEnrollment(PWINBIO_PIPELINE Pipeline) {
  UNREFERENCED_PARAMETER(Pipeline);
  return E_NOTIMPL;
}

HRESULT EngineAdapterControlUnit(PWINBIO_PIPELINE Pipeline, ULONG ControlCode, PUCHAR SendBuffer, SIZE_T SendBufferSize, PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize, PSIZE_T ReceiveDataSize, PULONG OperationStatus) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(ControlCode);
  UNREFERENCED_PARAMETER(SendBuffer);
  UNREFERENCED_PARAMETER(SendBufferSize);
  UNREFERENCED_PARAMETER(ReceiveBuffer);
  UNREFERENCED_PARAMETER(ReceiveBufferSize);
  UNREFERENCED_PARAMETER(ReceiveDataSize);
  UNREFERENCED_PARAMETER(OperationStatus);
  return E_NOTIMPL;
}

HRESULT EngineAdapterControlUnitPrivileged(PWINBIO_PIPELINE Pipeline, ULONG ControlCode, PUCHAR SendBuffer, SIZE_T SendBufferSize, PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize, PSIZE_T ReceiveDataSize, PULONG OperationStatus) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(ControlCode);
  UNREFERENCED_PARAMETER(SendBuffer);
  UNREFERENCED_PARAMETER(SendBufferSize);
  UNREFERENCED_PARAMETER(ReceiveBuffer);
  UNREFERENCED_PARAMETER(ReceiveBufferSize);
  UNREFERENCED_PARAMETER(ReceiveDataSize);
  UNREFERENCED_PARAMETER(OperationStatus);
  return E_NOTIMPL;
}

HRESULT EngineAdapterNotifyPowerChange(PWINBIO_PIPELINE Pipeline, ULONG PowerEventType) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(PowerEventType);
  return E_NOTIMPL;
}

HRESULT EngineAdapterReserved1(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(Identity);
  return E_NOTIMPL;
}

HRESULT EngineAdapterPipelineInit(PWINBIO_PIPELINE Pipeline) {
  UNREFERENCED_PARAMETER(Pipeline);
  return E_NOTIMPL;
}

HRESULT EngineAdapterPipelineCleanup(PWINBIO_PIPELINE Pipeline) {
  UNREFERENCED_PARAMETER(Pipeline);
  return E_NOTIMPL;
}

HRESULT EngineAdapterActivate(PWINBIO_PIPELINE Pipeline) {
  UNREFERENCED_PARAMETER(Pipeline);
  return E_NOTIMPL;
}

HRESULT EngineAdapterDeactivate(PWINBIO_PIPELINE Pipeline) {
  UNREFERENCED_PARAMETER(Pipeline);
  return E_NOTIMPL;
}

HRESULT EngineAdapterQueryExtendedInfo(PWINBIO_PIPELINE Pipeline, PWINBIO_EXTENDED_ENGINE_INFO EngineInfo, SIZE_T EngineInfoSize) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(EngineInfo);
  UNREFERENCED_PARAMETER(EngineInfoSize);
  return E_NOTIMPL;
}

HRESULT EngineAdapterIdentifyAll(PWINBIO_PIPELINE Pipeline, PSIZE_T PresenceCount, PWINBIO_PRESENCE* PresenceArray) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(PresenceCount);
  UNREFERENCED_PARAMETER(PresenceArray);
  return E_NOTIMPL;
}

HRESULT EngineAdapterSetEnrollmentSelector(PWINBIO_PIPELINE Pipeline, ULONGLONG SelectorValue) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(SelectorValue);
  return E_NOTIMPL;
}

HRESULT EngineAdapterSetEnrollmentParameters(PWINBIO_PIPELINE Pipeline, PWINBIO_EXTENDED_ENROLLMENT_PARAMETERS Parameters) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(Parameters);
  return E_NOTIMPL;
}

HRESULT EngineAdapterQueryExtendedEnrollmentStatus(PWINBIO_PIPELINE Pipeline, PWINBIO_EXTENDED_ENROLLMENT_STATUS EnrollmentStatus, SIZE_T EnrollmentStatusSize) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(EnrollmentStatus);
  UNREFERENCED_PARAMETER(EnrollmentStatusSize);
  return E_NOTIMPL;
}

HRESULT EngineAdapterRefreshCache(PWINBIO_PIPELINE Pipeline) {
  UNREFERENCED_PARAMETER(Pipeline);
  return E_NOTIMPL;
}

HRESULT EngineAdapterSelectCalibrationFormat(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID FormatArray, SIZE_T FormatCount, PWINBIO_UUID SelectedFormat, PSIZE_T MaxBufferSize) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(FormatArray);
  UNREFERENCED_PARAMETER(FormatCount);
  UNREFERENCED_PARAMETER(SelectedFormat);
  UNREFERENCED_PARAMETER(MaxBufferSize);
  return E_NOTIMPL;
}

HRESULT EngineAdapterQueryCalibrationData(PWINBIO_PIPELINE Pipeline, PBOOLEAN DiscardAndRepeatCapture, PUCHAR CalibrationBuffer, PSIZE_T CalibrationBufferSize, SIZE_T MaxBufferSize) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(DiscardAndRepeatCapture);
  UNREFERENCED_PARAMETER(CalibrationBuffer);
  UNREFERENCED_PARAMETER(CalibrationBufferSize);
  UNREFERENCED_PARAMETER(MaxBufferSize);
  return E_NOTIMPL;
}

HRESULT EngineAdapterSetAccountPolicy(PWINBIO_PIPELINE Pipeline, PWINBIO_ACCOUNT_POLICY PolicyItemArray, SIZE_T PolicyItemCount) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(PolicyItemArray);
  UNREFERENCED_PARAMETER(PolicyItemCount);
  return E_NOTIMPL;
}

HRESULT EngineAdapterCreateKey(PWINBIO_PIPELINE Pipeline, const UCHAR* Key, SIZE_T KeySize, PUCHAR KeyIdentifier, SIZE_T KeyIdentifierSize, PSIZE_T ResultSize) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(Key);
  UNREFERENCED_PARAMETER(KeySize);
  UNREFERENCED_PARAMETER(KeyIdentifier);
  UNREFERENCED_PARAMETER(KeyIdentifierSize);
  UNREFERENCED_PARAMETER(ResultSize);
  return E_NOTIMPL;
}

HRESULT EngineAdapterIdentifyFeatureSetSecure(PWINBIO_PIPELINE Pipeline, const UCHAR* Nonce, SIZE_T NonceSize, const UCHAR* KeyIdentifier, SIZE_T KeyIdentifierSize, PWINBIO_IDENTITY Identity, PWINBIO_BIOMETRIC_SUBTYPE SubFactor, PWINBIO_REJECT_DETAIL RejectDetail, PUCHAR* Authorization, PSIZE_T AuthorizationSize) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(Nonce);
  UNREFERENCED_PARAMETER(NonceSize);
  UNREFERENCED_PARAMETER(KeyIdentifier);
  UNREFERENCED_PARAMETER(KeyIdentifierSize);
  UNREFERENCED_PARAMETER(Identity);
  UNREFERENCED_PARAMETER(SubFactor);
  UNREFERENCED_PARAMETER(RejectDetail);
  UNREFERENCED_PARAMETER(Authorization);
  UNREFERENCED_PARAMETER(AuthorizationSize);
  return E_NOTIMPL;
}

HRESULT EngineAdapterAcceptPrivateSensorTypeInfo(PWINBIO_PIPELINE Pipeline, const UCHAR* TypeInfoBufferAddress, SIZE_T TypeInfoBufferSize) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(TypeInfoBufferAddress);
  UNREFERENCED_PARAMETER(TypeInfoBufferSize);
  return E_NOTIMPL;
}

HRESULT EngineAdapterCreateEnrollmentAuthenticated(PWINBIO_PIPELINE Pipeline, PUCHAR* Nonce, PSIZE_T NonceSize) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(Nonce);
  UNREFERENCED_PARAMETER(NonceSize);
  return E_NOTIMPL;
}

HRESULT EngineAdapterIdentifyFeatureSetAuthenticated(PWINBIO_PIPELINE Pipeline, const UCHAR* Nonce, SIZE_T NonceSize, PWINBIO_IDENTITY Identity, PWINBIO_BIOMETRIC_SUBTYPE SubFactor, PWINBIO_REJECT_DETAIL RejectDetail, PUCHAR* Authentication, PSIZE_T AuthenticationSize) {
  UNREFERENCED_PARAMETER(Pipeline);
  UNREFERENCED_PARAMETER(Nonce);
  UNREFERENCED_PARAMETER(NonceSize);
  UNREFERENCED_PARAMETER(Identity);
  UNREFERENCED_PARAMETER(SubFactor);
  UNREFERENCED_PARAMETER(RejectDetail);
  UNREFERENCED_PARAMETER(Authentication);
  UNREFERENCED_PARAMETER(AuthenticationSize);
  return E_NOTIMPL;
}
