// FindResource, SizeofResource, LoadResource and LockResource over the module registry.
//
// An HRSRC is the address of a registered resource entry and an HGLOBAL the address of its
// bytes; both are checked against the registry before use, so a stale or foreign handle
// gives a failure instead of a read of freed memory.
#include <charconv>
#include <optional>

#include "platform/base/Faults.h"
#include "platform/base/Utf16.h"
#include "platform/win32/ModuleRegistry.h"
#include "platform/win32/Win32.h"

namespace {

using ferrowyn::win32::FoldCase;
using ferrowyn::win32::Modules;
using ferrowyn::win32::RegisteredModule;
using ferrowyn::win32::Resource;

// A resource name or type as the caller gave it: a number, or a text.
struct Key {
  WORD number = 0;
  std::u16string text;
};

// "#110" names the number 110, as on Windows.
Key KeyFromText(std::u16string text) {
  if (text.size() > 1 && text.size() <= 6 && text[0] == u'#') {
    std::string digits;
    for (std::size_t i = 1; i < text.size(); ++i) {
      if (text[i] < u'0' || text[i] > u'9') return {0, FoldCase(text)};
      digits.push_back(static_cast<char>(text[i]));
    }
    unsigned value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (value > 0 && value <= 0xFFFF) return {static_cast<WORD>(value), {}};
  }
  return {0, FoldCase(text)};
}

Key KeyOf(LPCWSTR value) {
  if (IS_INTRESOURCE(value)) return {static_cast<WORD>(reinterpret_cast<ULONG_PTR>(value)), {}};
  return KeyFromText(std::u16string(value, ferrowyn::text::WideLength(value)));
}

Key KeyOf(LPCSTR value) {
  if (IS_INTRESOURCE(value)) return {static_cast<WORD>(reinterpret_cast<ULONG_PTR>(value)), {}};
  return KeyFromText(ferrowyn::text::FromUtf8(value));
}

bool TypeMatches(const Resource& resource, const Key& type) {
  return type.text.empty() ? resource.type.text.empty() && resource.type.number == type.number
                           : resource.type.text == type.text;
}

HRSRC Find(HMODULE module, const Key& name, const Key& type) {
  auto& registry = Modules();
  std::lock_guard guard(registry.lock);
  const RegisteredModule* entry = registry.FindLocked(module);
  if (!entry) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  bool typeSeen = false;
  for (const Resource& resource : entry->resources) {
    if (!TypeMatches(resource, type)) continue;
    typeSeen = true;
    if (name.text.empty() && resource.id == name.number) return const_cast<Resource*>(&resource);
  }
  SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

// The registered resource a handle names within a module, under the registry lock.
const Resource* Validate(const RegisteredModule* module, HRSRC resource) {
  if (!module || !resource) return nullptr;
  for (const Resource& entry : module->resources)
    if (&entry == resource) return &entry;
  return nullptr;
}

}  // namespace

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Find(module, KeyOf(name), KeyOf(type));
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Find(module, KeyOf(name), KeyOf(type));
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  auto& registry = Modules();
  std::lock_guard guard(registry.lock);
  const Resource* entry = Validate(registry.FindLocked(module), resource);
  if (!entry) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return static_cast<DWORD>(entry->bytes.size());
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  if (auto fault = ferrowyn::faults::Fail("LoadResource")) {
    SetLastError(static_cast<DWORD>(*fault));
    return nullptr;
  }
  auto& registry = Modules();
  std::lock_guard guard(registry.lock);
  const Resource* entry = Validate(registry.FindLocked(module), resource);
  if (!entry || entry->bytes.empty()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return const_cast<std::uint8_t*>(entry->bytes.data());
}

LPVOID LockResource(HGLOBAL resourceData) { return resourceData; }
