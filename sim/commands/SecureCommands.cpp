// The secure connection: connect (85/01, then its answer with 45/02) and reconnect (85/03,
// then 45/04). The arithmetic is the SecureDevice's (sim/secure/SecureDevice.h).
//
// An answer stays readable until the next connect or reconnect, a start-up command or a
// boot; with none pending the read gets no data and status "wrong state". The host reads
// the answer for its own length: a read longer than the answer is a short transfer, one
// shorter loses part of it (a violation).
#include "sim/commands/Commands.h"

namespace ferrowyn::sim::commands {

// 85/01, OUT ConnectData: u16 32, host random, u16 65, host public key.
void Connect(Device& device, Exchange& exchange) {
  exchange.Fail(device.secure.Connect(exchange.dataOut));
  if (exchange.status == device_status::kSuccess) device.activity.session.secure = true;
}

// 45/02: the ConnectResponse.
void ReadConnectResponse(Device& device, Exchange& exchange) {
  const auto& response = device.secure.ConnectResponse();
  if (!response) return exchange.Refuse(device_status::kWrongState);
  if (exchange.block.length < response->size()) exchange.readLengthViolation = "read shorter than the connect answer";
  exchange.dataIn = *response;
}

// 85/03, OUT ReconnectData: u16 32, host random.
void Reconnect(Device& device, Exchange& exchange) {
  exchange.Fail(device.secure.Reconnect(exchange.dataOut, device.behaviour.acceptReconnectWithoutKeys));
  if (exchange.status == device_status::kSuccess) device.activity.session.secure = true;
}

// 45/04: the ReconnectResponse, u16 32 and the MAC.
void ReadReconnectResponse(Device& device, Exchange& exchange) {
  const auto& response = device.secure.ReconnectResponse();
  if (!response) return exchange.Refuse(device_status::kWrongState);
  if (exchange.block.length < response->size()) exchange.readLengthViolation = "read shorter than the reconnect answer";
  exchange.dataIn = *response;
}

bool MalformConnectResponse(Exchange& exchange, bool claimLength) {
  constexpr std::size_t kRandomLengthField = 2;
  std::vector<std::uint8_t>& answer = exchange.dataIn;
  if (answer.size() < kRandomLengthField) return false;
  const std::size_t claimAt = kRandomLengthField + ReadU16(answer, 0);
  if (answer.size() < claimAt + 2 + 1) return false;
  if (claimLength) {
    WriteU16(answer, claimAt, static_cast<std::uint16_t>(ReadU16(answer, claimAt) + 1));
  } else {
    answer[claimAt + 2 + 16] ^= 0x5A;  // a byte inside the model certificate's DER
  }
  return true;
}

}  // namespace ferrowyn::sim::commands
