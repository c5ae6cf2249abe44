// The sensor adapter's context: one per pipeline, in WINBIO_PIPELINE.SensorContext, from
// Attach to Detach. It holds the relay object, the state of the capture under way and of
// the last collected one, the attributes read at the first capture, the format asked for
// in every capture, the export copy, and the one overlapped structure (with its manual-reset
// event) that the capture and the privileged control requests share.
#pragma once

#include <cstddef>

#include "platform/io/DeviceIo.h"
#include "platform/winbio/WinBio.h"

class CMocSecureConnect;

inline constexpr ULONG kCaptureBufferSize = 161;  // the driver answers fewer bytes with the size alone
inline constexpr UCHAR kNoCaptureStatus = 255;

struct SensorContext {
  CMocSecureConnect* SecureConnect;
  WINBIO_BIR_PURPOSE Purpose;
  ULONG FirstEnrollCapture;
  ULONG CaptureDone;
  UCHAR CaptureStatus;
  WINBIO_SENSOR_ATTRIBUTES Attributes;
  ULONG AttributesSize;
  PUCHAR CaptureBuffer;
  ULONG CaptureBufferSize;
  WINBIO_REGISTERED_FORMAT StandardFormat;
  GUID VendorFormat;
  PUCHAR ExportCopy;
  OVERLAPPED Overlapped;
  // Set while a capture request sent by StartCapture has not been collected by FinishCapture:
  // the privileged requests must not reuse the overlapped structure then.
  ULONG CapturePending;
  // Room of ExportCopy (it is allocated for the largest sample the reply buffer can hold).
  ULONG ExportCopySize;
};
