// The service host's verification of a secure connection: a connect through the whole stack
// and the same transfers sent at the bridge (the device's own signing and agreement), whose
// difference is the host's share, against the sum of the mbedTLS operations the host needs:
// key generation, agreement, three signature checks, the key derivation and the MAC.
#include <array>

#include "bench/Enrolled.h"
#include "bench/Figures.h"
#include "bench/Measure.h"
#include "bench/Registry.h"
#include "bench/ServiceOnDriver.h"
#include "host/service/SecureSession.h"
#include "sdcp/Sdcp.h"
#include "sim/secure/TestCredentials.h"

namespace ferrowyn::bench {
namespace {

constexpr char kStack[] = "secure/connect_whole_stack";
constexpr char kDevice[] = "secure/connect_transfers_at_bridge";
constexpr char kOperations[] = "secure/mbedtls_operations";
constexpr char kSignatureCheck[] = "secure/one_signature_check";

bool Connect(ServiceOnDriver& stack, service::SecureSession& session) {
  service::ConnectFacts facts;
  HRESULT result = E_FAIL;
  return session.Connect(stack.Unit(), facts, result) == service::SecureCheck::kNone && result == S_OK;
}

void StackConnect(benchmark::State& state) {
  ServiceOnDriver stack(EnrolledBridge());
  service::SecureSession session(sim::TestRootAnchor());
  MeasureHost(state, stack.Bridge(), {.operation = [&] { return Connect(stack, session); }, .what = "a verified connect"});
}

void DeviceConnect(benchmark::State& state) {
  ServiceOnDriver stack(EnrolledBridge());
  service::SecureSession session(sim::TestRootAnchor());
  Replay replay = Record(stack.Bridge(), [&] { return Connect(stack, session); }, "a verified connect");
  MeasureReplay(state, stack.Bridge(), replay, sim::kNoFinger);
}

// The operations alone, on values made once: a peer key and three signatures by it.
void Operations(benchmark::State& state) {
  std::array<std::uint8_t, SDCP_KEY_PAIR_SIZE> peer{};
  Require(SdcpKeyGen(peer.data()) == SDCP_OK, "no peer key");
  std::array<std::uint8_t, 32> digest{};
  digest.fill(0x5A);
  std::array<std::uint8_t, 64> signature{};
  Require(SdcpSign(peer.data() + SDCP_PUBLIC_KEY_SIZE, SDCP_PRIVATE_KEY_SIZE, digest.data(), digest.size(),
                   signature.data()) == SDCP_OK,
          "no signature");
  std::array<std::uint8_t, 32> randoms{};
  std::array<std::uint8_t, SDCP_KEY_PAIR_SIZE> own{};
  std::array<std::uint8_t, 32> shared{}, master{}, mac{};
  SdcpApplicationKeys keys{};
  bool good = true;
  for (auto _ : state) {
    good = SdcpKeyGen(own.data()) == SDCP_OK && good;
    good = SdcpSecretAgreement(peer.data(), SDCP_PUBLIC_KEY_SIZE, own.data() + SDCP_PUBLIC_KEY_SIZE,
                               SDCP_PRIVATE_KEY_SIZE, shared.data()) == SDCP_OK && good;
    for (int check = 0; check < 3; ++check)
      good = SdcpVerify(peer.data(), SDCP_PUBLIC_KEY_SIZE, digest.data(), digest.size(), signature.data()) == SDCP_OK &&
             good;
    good = SdcpKdf(shared.data(), shared.size(), "master secret", randoms.data(), randoms.size(), master.data(),
                   master.size()) == SDCP_OK && good;
    good = SdcpDeriveApplicationKeys(master.data(), master.size(), &keys) == SDCP_OK && good;
    good = SdcpMacConnect(keys.MacKey, digest.data(), digest.size(), mac.data(), mac.size()) == SDCP_OK && good;
    benchmark::DoNotOptimize(mac.data());
  }
  Require(good, "an operation failed");
}

// One ECDSA check: the verification makes five (three certificates of the chain, the model's
// and the device's signatures), the list of operations names three.
void SignatureCheck(benchmark::State& state) {
  std::array<std::uint8_t, SDCP_KEY_PAIR_SIZE> peer{};
  Require(SdcpKeyGen(peer.data()) == SDCP_OK, "no peer key");
  std::array<std::uint8_t, 32> digest{};
  std::array<std::uint8_t, 64> signature{};
  Require(SdcpSign(peer.data() + SDCP_PUBLIC_KEY_SIZE, SDCP_PRIVATE_KEY_SIZE, digest.data(), digest.size(),
                   signature.data()) == SDCP_OK,
          "no signature");
  bool good = true;
  for (auto _ : state)
    good = SdcpVerify(peer.data(), SDCP_PUBLIC_KEY_SIZE, digest.data(), digest.size(), signature.data()) == SDCP_OK &&
           good;
  Require(good, "a signature check failed");
}

}  // namespace

void RegisterSecureConnect(Suite& suite) {
  suite.Add(kStack, StackConnect);
  suite.Add(kDevice, DeviceConnect);
  suite.Add(kOperations, Operations);
  suite.Add(kSignatureCheck, SignatureCheck);
  suite.HostShare("secure.host_verify_vs_operations",
                  "host CPU of a verified connect (through the stack minus the same transfers at the bridge) / the "
                  "sum of key generation, agreement, 3 signature checks, key derivation and MAC",
                  kStack, kDevice, kOperations);
  suite.Derived({"secure.host_verify_vs_operations_5_checks",
                 "the same host CPU / those operations with the two further signature checks the chain needs",
                 [](const Results& results, double& value) {
                   const Measured* stack = results.Find(kStack);
                   const Measured* device = results.Find(kDevice);
                   const Measured* operations = results.Find(kOperations);
                   const Measured* check = results.Find(kSignatureCheck);
                   if (!stack || !device || !operations || !check) return false;
                   value = (stack->cpuSeconds - device->cpuSeconds) / (operations->cpuSeconds + 2 * check->cpuSeconds);
                   return true;
                 }});
  suite.CpuRatio("secure.stack_vs_device_cpu", "CPU of a connect through the stack / the same transfers at the bridge",
                 kStack, kDevice);
  suite.CpuRatio("secure.device_vs_operations",
                 "CPU of the device's side (the transfers at the bridge) / the host's operations", kDevice, kOperations);
}

}  // namespace ferrowyn::bench
