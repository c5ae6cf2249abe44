// The seven device states. Each derives directly from CDevState and is named after the
// device power state and the activity: idle or capturing in D0 (powered) and in D2
// (powered down by the framework while the device idles), the firmware download at
// start, and two states that exist but are never entered.
//
// The idle and capture states (IdleStates.cpp, CaptureStates.cpp) run their D0 entry and
// exit under DeviceLock (taken by the D0 callbacks), and their Capture under DeviceLock
// (taken by CaptureData); their CancelCapture hands the request to the device's
// CancelCapture, which takes the lock itself.
#pragma once

#include "driver/states/CDevState.h"

class D0Idle final : public CDevState {
 public:
  using CDevState::CDevState;
  const WCHAR* GetName() override;
  void D0Exit() override;                        // D2Idle
  void CancelCapture(WDFREQUEST request) override;
  void Capture(WDFREQUEST request) override;     // holds it (D0Capture) and polls
};

class D2Idle final : public CDevState {
 public:
  using CDevState::CDevState;
  const WCHAR* GetName() override;
  void D0Entry() override;                       // D0Idle
};

class D0Capture final : public CDevState {
 public:
  using CDevState::CDevState;
  const WCHAR* GetName() override;
  void D0Exit() override;                        // D2Capture
  void CancelCapture(WDFREQUEST request) override;  // D0Idle
  void Capture(WDFREQUEST request) override;     // busy
  virtual ~D0Capture();
};

class D2Capture final : public CDevState {
 public:
  using CDevState::CDevState;
  const WCHAR* GetName() override;
  void D0Entry() override;                       // resumes the held capture
  void Capture(WDFREQUEST request) override;     // busy
};

class D0Download final : public CDevState {
 public:
  using CDevState::CDevState;
  const WCHAR* GetName() override;
  // The firmware download at start (driver/firmware/StateDownload.cpp); both end in D0Idle.
  void Download(ULONG resourceId) override;
  void DownloadBuffer(const UCHAR* bytes, ULONG length) override;
};

class D0Rom final : public CDevState {
 public:
  using CDevState::CDevState;
  const WCHAR* GetName() override;
  // Downloads a staging file left by an earlier download (driver/firmware/StateDownload.cpp):
  // 0 when there is none, the download's failure, or whether the staging folder went (1, 0).
  ULONG DownloadStagedFile();
};

class CD3Remove final : public CDevState {
 public:
  using CDevState::CDevState;
  const WCHAR* GetName() override;
  virtual ~CD3Remove();
};
