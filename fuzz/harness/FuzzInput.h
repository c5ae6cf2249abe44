// The fuzzer's bytes read front to back as the little values a target needs; once they run
// out every read gives zeros, so a short input is still a whole run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ferrowyn::fuzzing {

class FuzzInput {
 public:
  explicit FuzzInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool Empty() const { return at_ >= bytes_.size(); }
  std::uint8_t U8() { return Empty() ? 0 : bytes_[at_++]; }
  std::uint16_t U16() {
    const std::uint16_t low = U8();
    return static_cast<std::uint16_t>(low | U8() << 8);
  }
  std::uint32_t U32() {
    const std::uint32_t low = U16();
    return low | static_cast<std::uint32_t>(U16()) << 16;
  }
  // Up to `count` bytes, fewer when the input ends first.
  std::span<const std::uint8_t> Take(std::size_t count) {
    const std::size_t n = std::min(count, bytes_.size() - std::min(at_, bytes_.size()));
    const std::span<const std::uint8_t> taken = bytes_.subspan(std::min(at_, bytes_.size()), n);
    at_ += n;
    return taken;
  }
  std::span<const std::uint8_t> Rest() { return Take(bytes_.size()); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace ferrowyn::fuzzing
