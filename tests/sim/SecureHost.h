// The host's side of the secure connection, for checking the bridge as a host that trusts
// nothing would: a fresh host key and random, the connect data, the parts of the connect
// answer, and the session keys the host derives from its own private key and the answer.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sdcp/Sdcp.h"
#include "sim/Wire.h"
#include "tests/sim/DeviceSteps.h"

namespace ferrowyn::sim::testing {

struct SecureHost {
  std::array<std::uint8_t, SDCP_KEY_PAIR_SIZE> keyPair{};  // public (65), then private (32)
  std::array<std::uint8_t, 32> random{};

  const std::uint8_t* PublicKey() const { return keyPair.data(); }
  const std::uint8_t* PrivateKey() const { return keyPair.data() + SDCP_PUBLIC_KEY_SIZE; }
};

inline SecureHost NewHost() {
  SecureHost host;
  SdcpKeyGen(host.keyPair.data());
  SdcpGenRand(host.random.data(), host.random.size());
  return host;
}

// ConnectData: u16 32, host random, u16 65, host public key.
inline Bytes ConnectData(const SecureHost& host) {
  Bytes data{32, 0};
  data.insert(data.end(), host.random.begin(), host.random.end());
  data.insert(data.end(), {65, 0});
  data.insert(data.end(), host.PublicKey(), host.PublicKey() + SDCP_PUBLIC_KEY_SIZE);
  return data;
}

// ReconnectData: u16 32, host random.
inline Bytes ReconnectData(const std::array<std::uint8_t, 32>& random) {
  Bytes data{32, 0};
  data.insert(data.end(), random.begin(), random.end());
  return data;
}

// The parts of a ConnectResponse, read by its length fields.
struct ConnectAnswer {
  Bytes deviceRandom, certificate, devicePublicKey, firmwarePublicKey, firmwareHash, modelSignature, deviceSignature,
      mac;
  std::size_t length = 0;  // bytes the layout covers

  // Firmware hash, then device signature: the 96-byte claim block of the digests.
  Bytes ClaimBlock() const { return Join({firmwareHash, deviceSignature}); }
};

inline bool ParseConnectAnswer(const Bytes& response, ConnectAnswer& answer) {
  if (response.size() < 2) return false;
  const std::size_t r = ReadU16(response, 0);
  if (response.size() < 4 + r) return false;
  const std::size_t c = ReadU16(response, 2 + r);
  if (c < 290 || response.size() < 6 + r + c) return false;
  const std::size_t mac = ReadU16(response, 4 + r + c);
  if (response.size() < 6 + r + c + mac) return false;
  auto part = [&](std::size_t offset, std::size_t length) {
    return Bytes(response.begin() + static_cast<std::ptrdiff_t>(offset),
                 response.begin() + static_cast<std::ptrdiff_t>(offset + length));
  };
  const std::size_t m = c - 290, claim = 4 + r;
  answer.deviceRandom = part(2, r);
  answer.certificate = part(claim, m);
  answer.devicePublicKey = part(claim + m, 65);
  answer.firmwarePublicKey = part(claim + m + 65, 65);
  answer.firmwareHash = part(claim + m + 130, 32);
  answer.modelSignature = part(claim + m + 162, 64);
  answer.deviceSignature = part(claim + m + 226, 64);
  answer.mac = part(6 + r + c, mac);
  answer.length = 6 + r + c + mac;
  return true;
}

// The keys the host derives: shared secret of its private key and the firmware key of the
// claim, master secret over host random then device random, application keys.
inline SdcpApplicationKeys HostSessionKeys(const SecureHost& host, const ConnectAnswer& answer) {
  std::array<std::uint8_t, 32> master{};
  SdcpApplicationKeys keys{};
  SdcpDeriveMasterSecret(answer.firmwarePublicKey.data(), answer.firmwarePublicKey.size(), host.PrivateKey(), 32,
                         host.random.data(), host.random.size(), answer.deviceRandom.data(), answer.deviceRandom.size(),
                         master.data(), master.size());
  SdcpDeriveApplicationKeys(master.data(), master.size(), &keys);
  return keys;
}

// 85/01 with the host's data, then 45/02 for the adapter's 1206 bytes; the answer read.
inline HostExchange Connect(Bridge& bridge, const SecureHost& host, std::uint16_t readLength = 1206) {
  const HostExchange sent = Command(bridge, 0x85, 0x01, 0, 0, 101, ConnectData(host));
  if (sent.statusBlock != Ok()) return sent;
  return Command(bridge, 0x45, 0x02, 0, 0, readLength);
}

}  // namespace ferrowyn::sim::testing
