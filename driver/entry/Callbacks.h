// The driver's framework callbacks (DriverEntry itself is declared by the framework).
//
// Each callback is thin: it finds the device object through the device context and hands
// the work to one of its operations. None lets an exception out.
#pragma once

#include <cstddef>

#include "platform/wdf/Wdf.h"

void OnDriverCleanup(WDFOBJECT driver) noexcept;
NTSTATUS OnDeviceAdd(WDFDRIVER driver, PWDFDEVICE_INIT deviceInit) noexcept;
NTSTATUS DeviceAdd(PWDFDEVICE_INIT deviceInit) noexcept;

NTSTATUS OnPrepareHardware(WDFDEVICE device, WDFCMRESLIST resourcesRaw, WDFCMRESLIST resourcesTranslated) noexcept;
NTSTATUS OnReleaseHardware(WDFDEVICE device, WDFCMRESLIST resourcesTranslated) noexcept;
NTSTATUS OnDeviceD0Entry(WDFDEVICE device, WDF_POWER_DEVICE_STATE previousState) noexcept;
NTSTATUS OnDeviceD0Exit(WDFDEVICE device, WDF_POWER_DEVICE_STATE targetState) noexcept;
void OnSurpriseRemoval(WDFDEVICE device) noexcept;

void OnIoDeviceControl(WDFQUEUE queue, WDFREQUEST request, std::size_t outputBufferLength,
                       std::size_t inputBufferLength, ULONG ioControlCode) noexcept;
void OnSequentialIoDeviceControl(WDFQUEUE queue, WDFREQUEST request, std::size_t outputBufferLength,
                                 std::size_t inputBufferLength, ULONG ioControlCode) noexcept;
void OnIoStop(WDFQUEUE queue, WDFREQUEST request, ULONG actionFlags) noexcept;
void OnCancelCallback(WDFREQUEST request) noexcept;
