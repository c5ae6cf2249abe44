// The sensor adapter's interface table. Its Attach member as defined here is never what the
// service sees: the export stores SensorAdapterAttach into it on every call.
#include "adapter/entry/InterfaceTables.h"
#include "adapter/sensor/SensorAdapter.h"

namespace {
// The table's own attach routine; never called, since the export replaces it.
HRESULT SensorAdapterStaticAttach(PWINBIO_PIPELINE) { return E_NOTIMPL; }
}  // namespace

WINBIO_SENSOR_INTERFACE SensorInterfaceTable = {
    WINBIO_SENSOR_INTERFACE_VERSION_6,
    WINBIO_ADAPTER_TYPE_SENSOR,
    sizeof(WINBIO_SENSOR_INTERFACE),
    kSensorAdapterId,
    SensorAdapterStaticAttach,
    SensorAdapterDetach,
    SensorAdapterClearContext,
    SensorAdapterQueryStatus,
    SensorAdapterReset,
    SensorAdapterSetMode,
    SensorAdapterSetIndicatorStatus,
    SensorAdapterGetIndicatorStatus,
    SensorAdapterStartCapture,
    SensorAdapterFinishCapture,
    SensorAdapterExportSensorData,
    SensorAdapterCancel,
    SensorAdapterPushDataToEngine,
    SensorAdapterControlUnit,
    SensorAdapterControlUnitPrivileged,
    SensorAdapterNotifyPowerChange,
    SensorAdapterPipelineInit,
    SensorAdapterPipelineCleanup,
    SensorAdapterActivate,
    SensorAdapterDeactivate,
    SensorAdapterQueryExtendedInfo,
    SensorAdapterQueryCalibrationFormats,
    SensorAdapterSetCalibrationFormat,
    SensorAdapterAcceptCalibrationData,
    SensorAdapterAsyncImportRawBuffer,
    SensorAdapterAsyncImportSecureBuffer,
    SensorAdapterQueryPrivateSensorType,
    SensorAdapterConnectSecure,
    SensorAdapterStartCaptureEx,
    SensorAdapterStartNotifyWake,
    SensorAdapterFinishNotifyWake,
};
