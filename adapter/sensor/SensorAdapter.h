// The sensor adapter's members, in the order of the sensor interface table. The adapter
// runs the capture cycle over the driver's public capture request, hands each sample to the
// engine adapter, relays the secure connection and forwards two private control codes.
#pragma once

#include "platform/winbio/WinBioAdapter.h"

HRESULT SensorAdapterAttach(PWINBIO_PIPELINE Pipeline);
HRESULT SensorAdapterDetach(PWINBIO_PIPELINE Pipeline);
HRESULT SensorAdapterClearContext(PWINBIO_PIPELINE Pipeline);
HRESULT SensorAdapterQueryStatus(PWINBIO_PIPELINE Pipeline, PWINBIO_SENSOR_STATUS Status);
HRESULT SensorAdapterReset(PWINBIO_PIPELINE Pipeline);
HRESULT SensorAdapterSetMode(PWINBIO_PIPELINE Pipeline, WINBIO_SENSOR_MODE Mode);
HRESULT SensorAdapterSetIndicatorStatus(PWINBIO_PIPELINE Pipeline, WINBIO_INDICATOR_STATUS IndicatorStatus);
HRESULT SensorAdapterGetIndicatorStatus(PWINBIO_PIPELINE Pipeline, PWINBIO_INDICATOR_STATUS IndicatorStatus);
HRESULT SensorAdapterStartCapture(PWINBIO_PIPELINE Pipeline, WINBIO_BIR_PURPOSE Purpose, LPOVERLAPPED* Overlapped);
HRESULT SensorAdapterFinishCapture(PWINBIO_PIPELINE Pipeline, PWINBIO_REJECT_DETAIL RejectDetail);
HRESULT SensorAdapterExportSensorData(PWINBIO_PIPELINE Pipeline, PWINBIO_BIR* SampleBuffer, PSIZE_T SampleSize);
HRESULT SensorAdapterCancel(PWINBIO_PIPELINE Pipeline);
HRESULT SensorAdapterPushDataToEngine(PWINBIO_PIPELINE Pipeline, WINBIO_BIR_PURPOSE Purpose,
                                      WINBIO_BIR_DATA_FLAGS Flags, PWINBIO_REJECT_DETAIL RejectDetail);
HRESULT SensorAdapterControlUnit(PWINBIO_PIPELINE Pipeline, ULONG ControlCode, PUCHAR SendBuffer,
                                 SIZE_T SendBufferSize, PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize,
                                 PSIZE_T ReceiveDataSize, PULONG OperationStatus);
HRESULT SensorAdapterControlUnitPrivileged(PWINBIO_PIPELINE Pipeline, ULONG ControlCode, PUCHAR SendBuffer,
                                           SIZE_T SendBufferSize, PUCHAR ReceiveBuffer, SIZE_T ReceiveBufferSize,
                                           PSIZE_T ReceiveDataSize, PULONG OperationStatus);
HRESULT SensorAdapterNotifyPowerChange(PWINBIO_PIPELINE Pipeline, ULONG PowerEventType);
HRESULT SensorAdapterPipelineInit(PWINBIO_PIPELINE Pipeline);
HRESULT SensorAdapterPipelineCleanup(PWINBIO_PIPELINE Pipeline);
HRESULT SensorAdapterActivate(PWINBIO_PIPELINE Pipeline);
HRESULT SensorAdapterDeactivate(PWINBIO_PIPELINE Pipeline);
HRESULT SensorAdapterQueryExtendedInfo(PWINBIO_PIPELINE Pipeline, PWINBIO_EXTENDED_SENSOR_INFO SensorInfo,
                                       SIZE_T SensorInfoSize);
HRESULT SensorAdapterQueryCalibrationFormats(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID FormatArray,
                                             SIZE_T FormatArraySize, PSIZE_T FormatCount);
HRESULT SensorAdapterSetCalibrationFormat(PWINBIO_PIPELINE Pipeline, PWINBIO_UUID Format);
HRESULT SensorAdapterAcceptCalibrationData(PWINBIO_PIPELINE Pipeline, PUCHAR CalibrationBuffer,
                                           SIZE_T CalibrationBufferSize);
HRESULT SensorAdapterAsyncImportRawBuffer(PWINBIO_PIPELINE Pipeline, PUCHAR RawBufferAddress, SIZE_T RawBufferSize,
                                          PUCHAR* ResultBufferAddress, PSIZE_T ResultBufferSize);
HRESULT SensorAdapterAsyncImportSecureBuffer(PWINBIO_PIPELINE Pipeline, GUID SecureBufferIdentifier,
                                             PUCHAR MetadataBufferAddress, SIZE_T MetadataBufferSize,
                                             PUCHAR* ResultBufferAddress, PSIZE_T ResultBufferSize);
HRESULT SensorAdapterQueryPrivateSensorType(PWINBIO_PIPELINE Pipeline, PUCHAR TypeInfoBufferAddress,
                                            SIZE_T TypeInfoBufferSize, PSIZE_T TypeInfoDataSize);
HRESULT SensorAdapterConnectSecure(PWINBIO_PIPELINE Pipeline, const WINBIO_SECURE_CONNECTION_PARAMS* ConnectionParams,
                                   PWINBIO_SECURE_CONNECTION_DATA* ConnectionData);
HRESULT SensorAdapterStartCaptureEx(PWINBIO_PIPELINE Pipeline, WINBIO_BIR_PURPOSE Purpose, const UCHAR* Nonce,
                                    SIZE_T NonceSize, UCHAR Flags, LPOVERLAPPED* Overlapped);
HRESULT SensorAdapterStartNotifyWake(PWINBIO_PIPELINE Pipeline, LPOVERLAPPED* Overlapped);
HRESULT SensorAdapterFinishNotifyWake(PWINBIO_PIPELINE Pipeline, PWINBIO_WAKE_REASON Reason);

// Cancels and collects a capture request that StartCapture sent and FinishCapture has not
// collected, so its completion never lands in a buffer that is about to be freed.
void SensorSettlePendingCapture(PWINBIO_PIPELINE Pipeline, SensorContext* context);
