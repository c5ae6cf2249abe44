// The secure connection: connect (85/01, then its answer with 45/02) and reconnect (85/03,
// then 45/04). The arithmetic is the SecureDevice's (sim/secure/SecureDevice.h).
//
// An answer stays readable until the next connect or reconnect, a start-up command or a
// boot; with none pending the read gets no data and status "wrong state". The host reads
// the answer for its own length: a read longer than the answer is a short transfer.
#include "sim/commands/Commands.h"

namespace ferrowyn::sim::commands {

// 85/01, OUT ConnectData: u16 32, host random, u16 65, host public key.
void Connect(Device& device, Exchange& exchange) { exchange.Fail(device.secure.Connect(exchange.dataOut)); }

// 45/02: the ConnectResponse.
void ReadConnectResponse(Device& device, Exchange& exchange) {
  const auto& response = device.secure.ConnectResponse();
  if (!response) return exchange.Refuse(device_status::kWrongState);
  exchange.dataIn = *response;
}

// 85/03, OUT ReconnectData: u16 32, host random.
void Reconnect(Device& device, Exchange& exchange) {
  exchange.Fail(device.secure.Reconnect(exchange.dataOut, device.behaviour.acceptReconnectWithoutKeys));
}

// 45/04: the ReconnectResponse, u16 32 and the MAC.
void ReadReconnectResponse(Device& device, Exchange& exchange) {
  const auto& response = device.secure.ReconnectResponse();
  if (!response) return exchange.Refuse(device_status::kWrongState);
  exchange.dataIn = *response;
}

}  // namespace ferrowyn::sim::commands
