// The device object: one per device, from device add to release-hardware.
//
// CBioDev holds everything the driver knows about the device and the host: the framework
// handles, the transport objects, the information blocks and feature flags read at
// bring-up, the records the adapters ask for (DeviceParameters, HostId), the state objects
// and the device lock, and the bookkeeping of capture, power, display and console lock.
// Every framework callback finds it through the device context and hands the work to one
// of its operations. CMocBioDev (CMocBioDev.h) is the class that device add creates.
//
// Fields are public: the state objects, the handlers and the bring-up all work on them,
// as the members of one device record. Fields that bring-up writes are read by the
// request handlers without a lock (the framework presents no request before the start has
// finished). Fields that threads without DeviceLock set or read while requests run (the
// display notification, the cancel routine, handlers on the two queues) are atomics; the
// rest of the capture and state bookkeeping is guarded by DeviceLock.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/MocIoctl.h"
#include "driver/capture/CancelHandOver.h"
#include "driver/record/DeleteJobs.h"
#include "driver/transport/DeviceInfoBlock.h"
#include "platform/wdf/Wdf.h"
#include "platform/win32/Win32.h"

class CDevState;
class D0Idle;
class D2Idle;
class D0Capture;
class D2Capture;
class D0Download;
class D0Rom;
class CD3Remove;
class CDevLink;
class CDevChannel;

// The device's hardware IDs: the multi-string the property query returned, in a buffer of
// Capacity bytes, and its non-empty entries in order.
struct HardwareIdTable {
  static constexpr ULONG kCapacityBytes = 256;
  ULONG Capacity = kCapacityBytes;
  ULONG Length = 0;  // bytes the property query returned
  std::unique_ptr<WCHAR[]> Buffer;
  std::vector<std::u16string> Strings;
};

// Frees the buffer and the strings of a hardware-ID table.
void DestroyHardwareIdList(HardwareIdTable& list);

// The registration record of the display-state notification: callback and its context.
struct DisplayNotifyRecord {
  ULONG (*Callback)(PVOID context, ULONG type, PVOID setting) = nullptr;
  PVOID Context = nullptr;
};

// Device state ids.
enum : ULONG {
  kStateD0Idle = 0,
  kStateD2Idle = 1,
  kStateD0Capture = 2,
  kStateD2Capture = 3,
  kStateD0Download = 4,
  kStateD0Rom = 5,
  kStateCD3Remove = 6,
};

class CBioDev {
 public:
  explicit CBioDev(WDFDEVICE device);
  CBioDev(const CBioDev&) = delete;
  CBioDev& operator=(const CBioDev&) = delete;

  // ---- Virtual operations, in their order ----
  // Bring-up at prepare-hardware.
  virtual NTSTATUS PrepareHardware();
  // Moves a default-queue request to SequentialQueue; completes it when that fails.
  virtual void ForwardToSequentialQueue(WDFREQUEST request);
  // The framework cancelled the held capture request.
  virtual void OnRequestCancel(WDFREQUEST request);
  // Dispatch of the two queues. STATUS_NOT_SUPPORTED means "no handler for this code" (the
  // queue callback completes the request); any other result means the request was taken.
  virtual NTSTATUS OnDeviceControl(WDFREQUEST request, std::size_t outputLength, std::size_t inputLength,
                                   ULONG ioControlCode);
  virtual NTSTATUS OnSequentialDeviceControl(WDFREQUEST request, std::size_t outputLength,
                                             std::size_t inputLength, ULONG ioControlCode);
  // The request's buffers, each retrieved with its full length as minimum. All four outputs
  // are none/0 first; a direction of length 0, or one whose retrieval failed (and every
  // retrieval after it), stays none/0.
  virtual NTSTATUS RetrieveRequestBuffers(WDFREQUEST request, PVOID* inputBuffer, std::size_t* inputLength,
                                          PVOID* outputBuffer, std::size_t* outputLength);

  // ---- Framework-facing operations ----
  NTSTATUS CreateQueues();
  // Second half of bring-up (start-up command, device parameters, host id, firmware,
  // idle settings); called by PrepareHardware of CMocBioDev only.
  NTSTATUS StartDevice();
  NTSTATUS ReleaseHardware();
  NTSTATUS OnD0Entry(WDF_POWER_DEVICE_STATE previousState);
  NTSTATUS OnD0Exit(WDF_POWER_DEVICE_STATE targetState);

  // ---- States ----
  void InitStateTable();
  void SetState(ULONG stateId);
  CDevState* GetCurrentState();

  // ---- Capture (driver/capture/) ----
  // The held capture request's poll thread: started under DeviceLock, ended by
  // StopCapturePoll (which returns once a running poll loop has left the lock). False when
  // no poll could start: the held capture was then failed (FailHeldCapture).
  bool StartCapturePoll();
  void FailHeldCapture();
  void StopCapturePoll();
  // StopCapturePoll in two halves, for a caller that must end the poll of the request it
  // takes out under the same DeviceLock hold: DetachCapturePoll (DeviceLock held) signals
  // the poll and takes its thread and event out of their fields; JoinCapturePoll (without
  // DeviceLock) waits for the thread and closes both.
  struct DetachedPoll {
    HANDLE thread = nullptr;
    HANDLE event = nullptr;
  };
  DetachedPoll DetachCapturePoll();
  void JoinCapturePoll(const DetachedPoll& poll);
  static DWORD CapturePollThread(LPVOID parameter);
  void CapturePollLoop();
  // 1 when done with the held request (completed, or its cancellation owns it), 0 to go on.
  UCHAR PollCapture();
  // Completes a cancelled capture request (the cancel routine owns it).
  void CancelCapture(WDFREQUEST request);
  // With DeviceLock held, for the held request once it is known cancelled: ends the capture
  // (out of PendingCaptureRequest, abort, flags, D0Idle) and returns its completion status.
  // No wait for D0: while DeviceLock is held the device cannot leave D0.
  NTSTATUS EndCancelledCapture();
  // With DeviceLock held: ends the held, cancelled capture and completes its request, or
  // leaves the completion to its cancel routine (CaptureCancels).
  void SettleCancelledCapture(WDFREQUEST request);
  // With DeviceLock held: marks the held request cancelable. A cancel that came first runs
  // the routine inside the mark, on this thread; the capture is then settled here. True
  // when the request is still held.
  bool MarkCaptureCancelable(WDFREQUEST request);
  // For release-hardware: waits for the capture paths still running on this object and
  // completes a held capture request, so no cancel routine reaches the object afterwards.
  void ReleaseCaptureRequest();
  // EvtIoStop of a sequential-queue request: the request is left to its handler.
  void OnSequentialIoStop(WDFREQUEST request, ULONG actionFlags);

  // ---- Power policy, display and console (driver/power/) ----
  // IdleTimeoutMs from the registry value "IdleTimeout"; true when it was read.
  bool ReadIdleTimeout();
  // The idle settings with wake (selective suspend) and without.
  NTSTATUS ArmIdleWake();
  NTSTATUS DisarmIdleWake();
  // The idle reference of a capture (IdleReferenceHeld): at most one is held. Without
  // waitForD0 it may be taken under DeviceLock (by a caller that keeps the device in D0).
  NTSTATUS TakeIdleReference(BOOLEAN waitForD0 = TRUE);
  void GiveBackIdleReference();
  // The display-state notification registered at bring-up; context is the device object.
  static ULONG CALLBACK OnConsoleDisplayState(PVOID context, ULONG type, PVOID setting);
  // The console control handler registered at bring-up.
  static BOOL WINAPI ConsoleCtrlHandler(DWORD ctrlType);
  // The active console session's lock state into target (255 when unknown).
  void QueryConsoleLockState(ULONG& target);
  // EnrolledCount from the template table; 0 or the table read's DeviceErrorCode.
  ULONG CountEnrolledTemplates();

  // ---- Handlers answered without a device command ----
  void GetAttributes(WDFREQUEST request);
  void ResetSensor(WDFREQUEST request);
  void CalibrateSensor(WDFREQUEST request);
  void GetSensorStatus(WDFREQUEST request);
  void PostSampleResult(WDFREQUEST request);
  void GetVersionInfo(WDFREQUEST request);
  void GetConnectRequestedFlag(WDFREQUEST request);
  void GetDeviceParameters(WDFREQUEST request);
  void GetHostId(WDFREQUEST request);
  void EndEnrollment(WDFREQUEST request);

  // ---- Handlers of the device-command codes ----
  void CaptureData(WDFREQUEST request);
  // Returns 0, a DeviceErrorCode, or STATUS_NOT_SUPPORTED for a code without handler.
  NTSTATUS PassThroughControl(WDFREQUEST request, std::size_t outputLength, std::size_t inputLength,
                              ULONG ioControlCode);
  void PostMatchResult(WDFREQUEST request);
  void CheckTemplateSlotsFull(WDFREQUEST request);
  void WaitCaptureStart(ULONG timeoutMs, bool displayMode);
  void WaitCaptureStartModeOff();
  void UpdateFirmwareFromFile(WDFREQUEST request);
  void DeleteTemplates(WDFREQUEST request);
  void BeginEnrollRecord(WDFREQUEST request);
  void ControlEnrollRecordPipe(WDFREQUEST request);
  void ReadEnrollRecord(WDFREQUEST request);
  void ReadAndFreeEnrollRecord(WDFREQUEST request);

  // ---- Fields, in order ----
  WDFDEVICE Device;
  WDFUSBDEVICE UsbDevice = nullptr;
  std::atomic<WDFREQUEST> PendingCaptureRequest{nullptr};
  CDevLink* Link = nullptr;
  CDevChannel* Channel = nullptr;
  std::atomic<UCHAR> DisplayState{0xFF};  // 0 off, 1 on, 2 dimmed, 0xFF unknown
  std::atomic<ULONG> EnrollActiveFlag{0};
  ULONG FirmwareUpdated = 0;
  ULONG ConsoleLockState = 0xFFFFFFFF;  // 0 locked, 1 unlocked, other unknown
  std::atomic<UCHAR> CapturePurpose{0};
  std::atomic<ULONG> IdleReferenceHeld{0};
  HardwareIdTable HardwareIdList;
  USHORT UsbVid = 0;
  USHORT UsbPid = 0;
  USHORT UsbRev = 0;
  WCHAR ManufacturerName[256] = {};
  UCHAR NoMatchCounter = 0;
  std::atomic<UCHAR> LastResultCode{0xFF};
  ULONG EnrolledCount = 0;
  ULONG HostBinding = 0;
  ULONG FeatureFlag2 = 0;
  ULONG DisplayModeCommands = 0;
  ULONG HashedIdentity = 0;
  UCHAR TemplateCapacity = 10;
  ferrowyn::moc::DeviceParameters DeviceParameters = {};
  DeviceInfoBlock InfoBlock8 = {};
  DeviceInfoBlock InfoBlock12 = {};
  DeviceInfoBlock InfoBlock11 = {};
  DeviceInfoBlock InfoBlock13 = {};
  DeviceInfoBlock InfoBlock10 = {};
  std::array<UCHAR, 4> ImageVersion = {};
  ULONG OsMajorVersion = 0;
  ULONG OsMinorVersion = 0;
  std::atomic<ULONG> OsBuildNumber{0};  // read by the display notification during bring-up
  ULONG OsPlatformId = 0;
  CRITICAL_SECTION DeviceLock = {};
  HANDLE PollStopEvent = nullptr;
  HANDLE PollThread = nullptr;
  // The poll thread's id (a thread that finds another id here ends), the lock under which
  // PollStopEvent is signalled without DeviceLock, and the capture paths still running on
  // this object (poll threads; capture requests and cancels in the driver).
  DWORD PollThreadId = 0;
  std::mutex PollEventLock;
  // Stops that signalled and wait for DeviceLock (under PollEventLock): a poll started
  // meanwhile gets its stop event already signalled, so a stop that came before the poll
  // existed still ends it.
  ULONG PollStopsPending = 0;
  // The thread marking the held capture request cancelable, while it does so; the cancel
  // hand-over of that request.
  std::atomic<DWORD> CaptureMarkingThread{0};
  CancelHandOver CaptureCancels;
  std::atomic<int> PollThreadsRunning{0};
  std::atomic<int> CaptureCallsRunning{0};
  std::atomic<ULONG> CurrentStateId{kStateD0Idle};
  // The device left D0 for a low-power state it keeps until the next D0 entry (idle, sleep),
  // not for its final D3: no command may reach it then, also not from the release.
  std::atomic<bool> SuspendedOutOfD0{false};
  std::unique_ptr<D0Idle> StateD0Idle;
  std::unique_ptr<D2Idle> StateD2Idle;
  std::unique_ptr<D0Capture> StateD0Capture;
  std::unique_ptr<D2Capture> StateD2Capture;
  std::unique_ptr<D0Rom> StateD0Rom;
  std::unique_ptr<D0Download> StateD0Download;
  std::unique_ptr<CD3Remove> StateCD3Remove;
  std::map<ULONG, CDevState*> StateMap;
  WDFQUEUE DefaultQueue = nullptr;
  WDFQUEUE SequentialQueue = nullptr;
  ULONG RecordSize = 0;
  std::unique_ptr<UCHAR[]> EnrollRecord;
  HANDLE RecordPipe = INVALID_HANDLE_VALUE;
  // The last capture status: the poll publishes it and the record reads copy it under
  // CaptureStatusLock (the reads do not wait for DeviceLock, which a poll holds throughout).
  std::array<UCHAR, 5> CaptureStatusBlock = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::mutex CaptureStatusLock;
  std::array<UCHAR, 4> RecordStatusBytes = {};
  HANDLE DisplayNotifyHandle = nullptr;
  DisplayNotifyRecord DisplayNotifySubscription;
  std::atomic<ULONG> ConnectRequestedFlag{0};
  ULONG IdleTimeoutMs = 500;
  std::atomic<ULONG> CaptureStartedFlag{0};
  ferrowyn::moc::HostId HostId = {};
  std::array<UCHAR, 256> DeleteList = {};
  ULONG DeleteListLength = 0;
  // Serialises the enrol-record codes (several run at once on the default queue) and the
  // copying of a new delete list (driver/record/).
  std::mutex RecordLock;
  // The template-delete jobs still running. Declared last, so it is destroyed first and
  // waits for running jobs while every other field still exists.
  DeleteJobTracker DeleteJobs;

 protected:
  // Not virtual: the object is destroyed through its own class, CMocBioDev.
  ~CBioDev();
};
