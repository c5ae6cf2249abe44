// The secure-connection relay: one object per sensor context. It forwards the service's
// connection parameters unchanged to the driver, checks that the device's connect answer
// presents one of the model certificates it was given, and answers the service with the
// parts of that answer followed by the matching chain's two CA certificates. It verifies no
// signature and no MAC: that is the service's work.
//
// The device's answer is outside input: every length in it is checked against the bytes
// that arrived and the room of the buffers before it is used.
#pragma once

#include "adapter/relay/ModelCertificateEntry.h"
#include "platform/winbio/WinBioAdapter.h"

class CMocSecureConnect {
 public:
  // Every field empty: no handle source, no buffers, sizes 0, no entries.
  CMocSecureConnect() = default;
  // Releases nothing: Deinit and MocSecureConnectDestroy do.
  ~CMocSecureConnect() = default;
  CMocSecureConnect(const CMocSecureConnect&) = delete;
  CMocSecureConnect& operator=(const CMocSecureConnect&) = delete;

  // Takes the handle source, sizes the two buffers from the entries held and allocates them
  // zeroed. False when an allocation fails (nothing is then held).
  bool Init(PWINBIO_PIPELINE handleSource);
  // Frees the two buffers (not the entries).
  void Deinit();

  PWINBIO_PIPELINE HandleSource = nullptr;
  PUCHAR OutputBuffer = nullptr;
  ULONG OutputSize = 0;
  ULONG ReconnectOutputSize = 0;
  ULONG ResponseSize = 0;
  PUCHAR ResponseBuffer = nullptr;
  UCHAR DeviceRandom[32] = {};
  UCHAR Mac[32] = {};
  UCHAR DevicePublicKey[65] = {};
  UCHAR FirmwarePublicKey[65] = {};
  UCHAR FirmwareHash[32] = {};
  UCHAR ModelSignature[64] = {};
  UCHAR DeviceSignature[64] = {};
  ModelCertificateEntry* Entries = nullptr;
  ULONG EntryCount = 0;
  ULONG MatchedEntry = 0;
};

// Makes the relay for a sensor context and stores it there at once, also when it then
// fails: 0, 0xED010006 without entries, E_OUTOFMEMORY when an allocation fails.
HRESULT MocSecureConnectCreate(PWINBIO_PIPELINE pipeline, const ModelCertificateEntry* entries, ULONG entryCount,
                               SensorContext* sensorContext);
// Frees the buffers, the table copy and the object.
HRESULT MocSecureConnectDestroy(CMocSecureConnect* relay);
// One connect or reconnect; on success *data points at the relay's output buffer, which
// stays the relay's and is overwritten by the next request.
HRESULT MocConnectSecure(CMocSecureConnect* relay, const WINBIO_SECURE_CONNECTION_PARAMS* parameters,
                         PWINBIO_SECURE_CONNECTION_DATA* data);
