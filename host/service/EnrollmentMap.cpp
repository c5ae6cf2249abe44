// The map's file: one line per enrolment, "<identifier hex> <finger> <SID hex>".
#include "host/service/EnrollmentMap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/win32/PathMap.h"

namespace ferrowyn::service {
namespace {

// The largest SID: 8 fixed bytes and 15 sub-authorities of 4 bytes each, 8 + 60 = 68.
constexpr std::size_t kLongestSid = 68;

// Two digits for each byte, zero-padded, so 0x0a becomes "0a" and the text always has the even
// length FromHex requires.
std::string Hex(const std::uint8_t* bytes, std::size_t count) {
  std::string text;
  char pair[3];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(pair, sizeof(pair), "%02x", bytes[i]);
    text += pair;
  }
  return text;
}

// "0aff" gives the bytes 0x0a and 0xff. Empty text gives no bytes and still returns true, so the
// caller checks the length itself.
bool FromHex(const std::string& text, std::vector<std::uint8_t>& bytes) {
  if (text.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    if (std::sscanf(text.c_str() + i, "%2x", &value) != 1) return false;
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return true;
}

}  // namespace

std::filesystem::path EnrollmentMap::DefaultFile() {
  return win32::MapPath("C:/ProgramData/Ferrowyn/SecureEnrollments.map");
}

bool EnrollmentMap::Load() {
  entries_.clear();
  std::ifstream in(file_);
  // A file that exists but does not open must not pass for an empty map.
  if (!in) return !std::filesystem::exists(file_);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    std::string id, account;
    unsigned finger = 0;
    std::vector<std::uint8_t> idBytes;
    SecureEnrollment entry;
    // The identifier must be 64 hex digits (32 bytes), the account 1 to 68 bytes, and the finger a
    // decimal number that fits one byte. One bad line fails the whole load.
    if (!(fields >> id >> finger >> account) || !FromHex(id, idBytes) || idBytes.size() != entry.id.size() ||
        !FromHex(account, entry.account) || entry.account.empty() || entry.account.size() > kLongestSid ||
        finger > 0xFF)
      return false;
    std::copy(idBytes.begin(), idBytes.end(), entry.id.begin());
    entry.finger = static_cast<std::uint8_t>(finger);
    entries_.push_back(std::move(entry));
  }
  return true;
}

bool EnrollmentMap::Save() const {
  std::error_code failed;
  std::filesystem::create_directories(file_.parent_path(), failed);
  // The new file lies in the same directory, so the rename stays on one file system and replaces
  // the old map in one step.
  const std::filesystem::path temporary = file_.string() + ".new";
  // O_NOFOLLOW makes the open fail if the temporary name is a symbolic link. A directory that
  // could not be created above also shows up here.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  std::string text;
  for (const SecureEnrollment& entry : entries_)
    text += Hex(entry.id.data(), entry.id.size()) + " " + std::to_string(entry.finger) + " " +
            Hex(entry.account.data(), entry.account.size()) + "\n";
  // A short write counts as a failure, and the data is flushed to disk before the rename makes it
  // the map.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || std::rename(temporary.c_str(), file_.c_str()) != 0) {
    std::filesystem::remove(temporary, failed);
    return false;
  }
  return true;
}

// Removing first keeps one entry per identifier. Only memory changes; Save writes it out.
void EnrollmentMap::Add(const SecureEnrollment& entry) {
  Remove(entry.id);
  entries_.push_back(entry);
}

void EnrollmentMap::Remove(const std::array<std::uint8_t, 32>& id) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.id == id; }),
                 entries_.end());
}

// Returns a copy, which stays valid when the map changes later.
std::optional<SecureEnrollment> EnrollmentMap::Find(const std::array<std::uint8_t, 32>& id) const {
  for (const SecureEnrollment& entry : entries_)
    if (entry.id == id) return entry;
  return std::nullopt;
}

}  // namespace ferrowyn::service
