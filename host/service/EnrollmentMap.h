// The service's map of secure enrolments: a secure identification names only the secure
// identifier the chip holds, and the database's records do not give their owner back, so
// the service remembers whose each identifier is (account SID and finger) in a file of its
// own below the root, readable by its owner only and replaced whole at each change.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace ferrowyn::service {

struct SecureEnrollment {
  std::array<std::uint8_t, 32> id{};
  std::vector<std::uint8_t> account;  // SID bytes
  std::uint8_t finger = 0;
};

class EnrollmentMap {
 public:
  // The map's file below the stand-in's root.
  static std::filesystem::path DefaultFile();
  explicit EnrollmentMap(std::filesystem::path file = DefaultFile()) : file_(std::move(file)) {}

  // A missing file is an empty map; false for a file that cannot be read or is damaged.
  bool Load();
  bool Save() const;

  void Add(const SecureEnrollment& entry);
  void Remove(const std::array<std::uint8_t, 32>& id);
  void Clear() { entries_.clear(); }
  std::optional<SecureEnrollment> Find(const std::array<std::uint8_t, 32>& id) const;
  const std::vector<SecureEnrollment>& Entries() const { return entries_; }

 private:
  std::filesystem::path file_;
  std::vector<SecureEnrollment> entries_;
};

}  // namespace ferrowyn::service
