// The device session: what one device link keeps besides its pipes. It owns the
// command-protocol object through which the capture, enrolment, identification, template
// and download commands travel, and holds the host values of the secure connection.
//
// A session begins with every value zero at each prepare-hardware; CreateProtocol reads
// the device's capability block (through the link's pipes, without a lock: nothing else
// reaches the device yet) and picks the protocol class from its host-binding bit.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "driver/protocol/CDevProtocol.h"
#include "driver/transport/CUsbPipes.h"
#include "driver/transport/DeviceInfoBlock.h"

class CDevSession {
 public:
  WDFDEVICE Device = nullptr;
  CUsbPipes* Pipes = nullptr;                    // the link's pipe set (not owned)
  std::unique_ptr<CDevProtocol> Protocol;        // made by CreateProtocol
  std::array<std::uint8_t, 65> HostPublicKey{};  // of the last connect request
  std::array<std::uint8_t, 32> HostRandom{};     // of the last connect or reconnect request
  ULONG HostBound = 0;                           // 1 when capability bit 0 is set
  DeviceInfoBlock CapabilityBlock{};             // block 13 as CreateProtocol read it; zero when unread
  ULONG SecureSessionFlag = 0;                   // set by the first successful secure connect
};

// Reads CapabilityBlock, makes the protocol object of the matching class and, on a
// host-bound device, runs its Init. An unreadable capability block gives the plain class.
// STATUS_MEMORY_NOT_ALLOCATED when no object can be made; Init's status when it fails.
NTSTATUS CreateProtocol(CDevSession* session);

// Frees the protocol object (with its lock); Protocol is empty afterwards.
void DestroyProtocol(CDevSession* session);
