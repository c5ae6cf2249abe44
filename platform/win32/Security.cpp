// Security descriptors of the stand-in (see Security.h): the SDDL text is parsed once, and
// the descriptor block remembers whether it grants access to the owner (and system) only.
#include "platform/win32/Security.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "platform/base/Faults.h"
#include "platform/base/Utf16.h"

namespace ferrowyn::win32 {
namespace {

constexpr std::uint32_t kDescriptorMagic = 0x53444446;  // marks a block this file made

struct Descriptor {
  std::uint32_t Magic;
  std::uint32_t OwnerOnly;
};

// One ACE "(type;flags;rights;object;inherited object;sid)": its type and trustee.
bool ParseAce(std::string_view ace, std::string& type, std::string& sid) {
  std::string_view fields[6];
  std::size_t count = 0;
  while (count < 6) {
    const std::size_t end = ace.find(';');
    fields[count++] = ace.substr(0, end);
    if (end == std::string_view::npos) break;
    ace.remove_prefix(end + 1);
  }
  if (count != 6 || fields[0].empty() || fields[5].empty()) return false;
  type = fields[0];
  sid = fields[5];
  return true;
}

// Parses the text; `ownerOnly` says whether the DACL is protected and grants only OW/SY.
bool ParseSddl(std::string_view text, bool& ownerOnly) {
  bool sawDacl = false;
  bool isProtected = false;
  bool onlyOwner = true;
  std::size_t aces = 0;
  while (!text.empty()) {
    if (text.size() < 2 || text[1] != ':') return false;
    const char part = text[0];
    text.remove_prefix(2);
    if (part == 'O' || part == 'G') {
      const std::size_t end = text.find(':');
      // The trustee runs to the next part's tag ("G:", "D:", "S:") or the end.
      const std::size_t cut = end == std::string_view::npos ? text.size() : end - 1;
      if (cut == 0) return false;
      text.remove_prefix(cut);
      continue;
    }
    if (part != 'D' && part != 'S') return false;
    while (!text.empty() && text[0] != '(' && !(text.size() > 1 && text[1] == ':')) {
      if (part == 'D' && text[0] == 'P') isProtected = true;
      text.remove_prefix(1);
    }
    while (!text.empty() && text[0] == '(') {
      const std::size_t close = text.find(')');
      if (close == std::string_view::npos) return false;
      std::string type, sid;
      if (!ParseAce(text.substr(1, close - 1), type, sid)) return false;
      if (part == 'D') {
        ++aces;
        if (type != "A" || (sid != "OW" && sid != "SY")) onlyOwner = false;
      }
      text.remove_prefix(close + 1);
    }
    if (part == 'D') sawDacl = true;
  }
  ownerOnly = sawDacl && isProtected && aces > 0 && onlyOwner;
  return true;
}

}  // namespace

mode_t CreationMode(const SECURITY_ATTRIBUTES* attributes) {
  if (attributes == nullptr || attributes->lpSecurityDescriptor == nullptr) return 0644;
  const auto* descriptor = static_cast<const Descriptor*>(attributes->lpSecurityDescriptor);
  return descriptor->Magic == kDescriptorMagic && descriptor->OwnerOnly != 0 ? 0600 : 0644;
}

}  // namespace ferrowyn::win32

BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR stringSecurityDescriptor, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* securityDescriptor,
                                                          PULONG securityDescriptorSize) {
  using namespace ferrowyn::win32;
  if (auto value = ferrowyn::faults::Fail("ConvertStringSecurityDescriptorToSecurityDescriptorW")) {
    SetLastError(static_cast<DWORD>(*value));
    return FALSE;
  }
  if (stringSecurityDescriptor == nullptr || securityDescriptor == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *securityDescriptor = nullptr;
  if (revision != SDDL_REVISION_1) {
    SetLastError(ERROR_UNKNOWN_REVISION);
    return FALSE;
  }
  bool ownerOnly = false;
  if (!ParseSddl(ferrowyn::text::ToUtf8(stringSecurityDescriptor), ownerOnly)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* descriptor = static_cast<Descriptor*>(std::malloc(sizeof(Descriptor)));
  if (descriptor == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  descriptor->Magic = kDescriptorMagic;
  descriptor->OwnerOnly = ownerOnly ? 1 : 0;
  *securityDescriptor = descriptor;
  if (securityDescriptorSize != nullptr) *securityDescriptorSize = sizeof(Descriptor);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

HLOCAL LocalFree(HLOCAL memory) {
  if (memory != nullptr) {
    auto* descriptor = static_cast<ferrowyn::win32::Descriptor*>(memory);
    descriptor->Magic = 0;
    std::free(memory);
  }
  return nullptr;
}
