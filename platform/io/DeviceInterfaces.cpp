// The table of published device interfaces, in publication order.
#include "platform/io/DeviceInterfaces.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/base/Utf16.h"
#include "platform/io/DeviceIo.h"

namespace ferrowyn::io {
namespace {

// Holds one process-wide table of device interfaces, guarded by a single lock. Registration
// appends an entry and returns its id, which is the key for enabling, disabling and removing it.
// Lookups scan in the order of registration and skip disabled entries. Targets are held weakly, so
// an entry can outlive its device.
struct Entry {
  InterfaceId id;
  GUID interfaceClass;
  std::u16string path;
  std::weak_ptr<IoTarget> target;
  bool enabled;
};

struct Table {
  std::mutex lock;
  // Ids only count up, so the id of a removed interface is not given to a later one.
  InterfaceId next = 1;
  std::vector<Entry> entries;
};

Table& Interfaces() {
  // Deliberately not freed, so the table stays usable while other static objects are destroyed at
  // exit.
  static Table* table = new Table;
  return *table;
}

char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool SamePath(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

std::u16string InterfacePath(unsigned deviceNumber, const GUID& g, std::u16string_view reference) {
  char text[96];
  // Device 3 gives \\?\ferrowyn#3#{...}. The longest text is 13 characters of prefix, 10 digits,
  // one # and a 38-character GUID, 62 in all, so 96 bytes leave room.
  std::snprintf(text, sizeof text, "\\\\?\\ferrowyn#%u#{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", deviceNumber,
                g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                g.Data4[6], g.Data4[7]);
  std::u16string path = text::FromUtf8(text);
  if (!reference.empty()) {
    path += u'\\';
    path += reference;
  }
  return path;
}

// Duplicate paths are not refused; FindEnabledInterface then returns the one registered first
// among those enabled.
InterfaceId RegisterInterface(const GUID& interfaceClass, std::u16string path, std::weak_ptr<IoTarget> target,
                              bool enabled) {
  Table& table = Interfaces();
  std::lock_guard guard(table.lock);
  const InterfaceId id = table.next++;
  table.entries.push_back({id, interfaceClass, std::move(path), std::move(target), enabled});
  return id;
}

void SetInterfaceEnabled(InterfaceId id, bool enabled) {
  Table& table = Interfaces();
  std::lock_guard guard(table.lock);
  for (Entry& entry : table.entries)
    if (entry.id == id) entry.enabled = enabled;
}

void UnregisterInterface(InterfaceId id) {
  Table& table = Interfaces();
  std::lock_guard guard(table.lock);
  std::erase_if(table.entries, [id](const Entry& entry) { return entry.id == id; });
}

std::shared_ptr<IoTarget> FindEnabledInterface(std::u16string_view path) {
  Table& table = Interfaces();
  std::lock_guard guard(table.lock);
  // The first enabled match decides: if its target is gone the result is null, and later entries
  // with the same path are not tried.
  for (const Entry& entry : table.entries)
    if (entry.enabled && SamePath(entry.path, path)) return entry.target.lock();
  return nullptr;
}

std::vector<std::u16string> GetDeviceInterfacePaths(const GUID& interfaceClass) {
  Table& table = Interfaces();
  std::lock_guard guard(table.lock);
  std::vector<std::u16string> paths;
  for (const Entry& entry : table.entries)
    if (entry.enabled && entry.interfaceClass == interfaceClass) paths.push_back(entry.path);
  return paths;
}

}  // namespace ferrowyn::io
