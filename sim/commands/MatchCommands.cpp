// Identification: plain (45/22) and authenticated (85/0B with the host's nonce, then 45/0C).
//
// Both consume the match candidate (the last accepted sample of a match purpose) and search
// the used slots for its finger, in index order; on a host-bound device only the templates
// that the host slot in parameter byte 2 committed. The verdict byte: 0 match, 11 no
// template matches, 12 no usable sample (the device's refusal: no sample of a match purpose
// was taken). Parameter byte 3 is the host's lock code (1 the
// console is locked, 2 it is not), recorded with the match info:
//   [0] matched slot (0xFF none), [1] score, [2..5] u32 count of identifications since
//   power-up, [6] lock code, [7] 0.
// The authenticated reply adds, after the identity, MAC("identify", nonce || identity)
// under the session's MAC key on a match, and 32 zero bytes otherwise.
#include <algorithm>

#include "sim/Templates.h"
#include "sim/commands/Commands.h"

namespace ferrowyn::sim::commands {
namespace {

constexpr std::uint8_t kMatch = 0;
constexpr std::uint8_t kNoMatch = 11;
constexpr std::uint8_t kMatchScore = 90;
constexpr std::size_t kIdentityOffset = 2;
constexpr std::size_t kPlainInfoOffset = 34;
constexpr std::size_t kAuthenticationOffset = 34;
constexpr std::size_t kSecureInfoOffset = 66;
constexpr std::size_t kPlainReplySize = 42;
constexpr std::size_t kSecureReplySize = 74;
static_assert(kPlainInfoOffset == kIdentityOffset + 32 && kPlainInfoOffset + 8 == kPlainReplySize);
static_assert(kAuthenticationOffset == kIdentityOffset + 32 && kSecureInfoOffset == kAuthenticationOffset + 32 &&
              kSecureInfoOffset + 8 == kSecureReplySize);

struct MatchOutcome {
  std::uint8_t verdict = kNoMatch;
  std::optional<std::uint8_t> slot;
};

// The search of one identification, with its parameter checks and counters.
// nullopt when the device refuses: no sample of a match purpose was taken.
std::optional<MatchOutcome> Match(Device& device, Exchange& exchange) {
  const CommandBlock& block = exchange.block;
  const bool hostBound = device.state.HostBinding();
  if (block.p3 != 1 && block.p3 != 2) exchange.parameterViolation = "lock code other than 1 and 2";
  if (!hostBound && block.p2 != 0) exchange.parameterViolation = "host slot on a device without host binding";
  DeviceActivity& activity = device.activity;
  const MatchCandidate candidate = activity.match;
  if (!candidate.ready) {
    exchange.RefuseInState("identification with no sample taken");
    return std::nullopt;
  }
  activity.match = {};
  ++activity.identifies;
  activity.lastLockCode = block.p3;

  const auto hostSlot = hostBound ? std::optional<std::uint8_t>(block.p2) : std::nullopt;
  const std::optional<std::uint8_t> slot = FindFinger(device.state, candidate.finger, hostSlot);
  return MatchOutcome{slot ? kMatch : kNoMatch, slot};
}

// Verdict, sub-factor and identity at 0..33, match info at infoOffset.
void WriteReply(const Device& device, const MatchOutcome& outcome, std::uint8_t lockCode, std::size_t infoOffset,
                std::vector<std::uint8_t>& reply) {
  reply[0] = outcome.verdict;
  if (outcome.slot) {
    const TemplateSlot& slot = device.state.slots[*outcome.slot];
    reply[1] = slot.subFactor;
    std::copy(slot.identity.begin(), slot.identity.end(), reply.begin() + kIdentityOffset);
  }
  reply[infoOffset] = outcome.slot.value_or(0xFF);
  reply[infoOffset + 1] = outcome.slot ? kMatchScore : 0;
  WriteU32(reply, infoOffset + 2, device.activity.identifies);
  reply[infoOffset + 6] = lockCode;
}

}  // namespace

// 45/22 p2 = 0 or the host slot, p3 = lock code: the 42-byte match result.
void Identify(Device& device, Exchange& exchange) {
  if (device.activity.session.secure) return exchange.RefuseInState("plain identification in a secure session");
  exchange.dataIn.assign(kPlainReplySize, 0);
  const std::optional<MatchOutcome> outcome = Match(device, exchange);
  if (outcome) WriteReply(device, *outcome, exchange.block.p3, kPlainInfoOffset, exchange.dataIn);
}

// 85/0B, OUT the host's 32-byte nonce: kept for the 45/0C that follows.
void IdentifySecureNonce(Device& device, Exchange& exchange) {
  if (!device.secure.KeysValid()) return exchange.Fail(device_status::kNoSessionKeys);
  device.secure.SetIdentifyNonce(std::span<const std::uint8_t, 32>(exchange.dataOut.data(), 32));
}

// 45/0C p2 = 0 or the host slot, p3 = lock code: the 74-byte authenticated match result.
void IdentifySecureResult(Device& device, Exchange& exchange) {
  exchange.dataIn.assign(kSecureReplySize, 0);
  const std::optional<std::array<std::uint8_t, 32>> nonce = device.secure.TakeIdentifyNonce();
  if (!nonce) return exchange.RefuseInState("authenticated identification result without its nonce");
  const std::optional<MatchOutcome> outcome = Match(device, exchange);
  if (!outcome) return;
  WriteReply(device, *outcome, exchange.block.p3, kSecureInfoOffset, exchange.dataIn);
  if (!outcome->slot) return;
  const std::span<std::uint8_t, 32> value(exchange.dataIn.data() + kAuthenticationOffset, 32);
  if (!device.secure.IdentifyAuthentication(*nonce, device.state.slots[*outcome->slot].identity, value))
    exchange.Fail(device_status::kFailure);
}

}  // namespace ferrowyn::sim::commands
