// The bridge's random numbers: an HMAC-DRBG (SHA-256) seeded from the bridge's seed, a
// purpose and a number, so that keys, device randoms and nonces repeat from run to run for
// the same seed, and differ between purposes and between boots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace ferrowyn::sim::secure {

class DeterministicRandom {
 public:
  DeterministicRandom(std::uint64_t seed, std::string_view purpose, std::uint64_t number = 0);
  ~DeterministicRandom();
  DeterministicRandom(const DeterministicRandom&) = delete;
  DeterministicRandom& operator=(const DeterministicRandom&) = delete;

  // Starts the sequence anew from these inputs.
  void Reseed(std::uint64_t seed, std::string_view purpose, std::uint64_t number = 0);
  bool Ready() const { return ready_; }
  bool Draw(std::span<std::uint8_t> output);

  // The random callback of mbedTLS operations, with this object as its context.
  static int Callback(void* self, unsigned char* output, std::size_t length);

 private:
  struct Generator;  // the mbedTLS context, kept out of this header
  std::unique_ptr<Generator> generator_;
  bool ready_ = false;
};

}  // namespace ferrowyn::sim::secure
