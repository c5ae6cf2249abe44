// The home's database and the check before creating it.
#include "host/ferrowyn/UnitDatabase.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "common/MocIoctl.h"
#include "platform/io/DeviceIo.h"
#include "platform/win32/PathMap.h"
#include "platform/win32/Win32.h"
#include "platform/winbio/WinBio.h"

namespace ferrowyn::tool {
namespace {

constexpr GUID kDatabaseId = {0x7c1e5a92, 0x4b3d, 0x4f06, {0x9a, 0x21, 0x6e, 0x58, 0xd0, 0x3c, 0xb7, 0x14}};
constexpr char kDatabasePath[] = "C:/WinBioDatabases/{7C1E5A92-4B3D-4F06-9A21-6E58D03CB714}.DAT";

// One request on a client handle of its own; false when it fails.
bool Request(HANDLE device, ULONG code, std::vector<std::uint8_t>& output) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (overlapped.hEvent == nullptr) return false;
  DWORD returned = 0;
  BOOL done = DeviceIoControl(device, code, nullptr, 0, output.data(), static_cast<DWORD>(output.size()), &returned,
                              &overlapped);
  if (!done && GetLastError() == ERROR_IO_PENDING) done = GetOverlappedResult(device, &overlapped, &returned, TRUE);
  CloseHandle(overlapped.hEvent);
  return done && returned == output.size();
}

// Used slots of the device's template table that a new database would delete: every used
// one, or on a host-bound device this host's; none when the table cannot be read.
std::optional<std::size_t> OwnTemplates() {
  const HANDLE device = io::OpenDeviceInterface(GUID_DEVINTERFACE_BIOMETRIC_READER);
  if (device == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::size_t> used;
  std::vector<std::uint8_t> parameters(sizeof(moc::DeviceParameters), 0);
  std::vector<std::uint8_t> hostId(sizeof(moc::HostId), 0);
  if (Request(device, IOCTL_MOC_GET_DEVICE_PARAMETERS, parameters)) {
    const std::size_t slots = parameters[offsetof(moc::DeviceParameters, TemplateSlotCount)];
    const bool hostBound = parameters[offsetof(moc::DeviceParameters, SlotFormat)] != 0;
    const std::size_t size = hostBound ? sizeof(moc::HostBoundTemplateSlot) : sizeof(moc::TemplateSlot);
    std::vector<std::uint8_t> table(slots * size, 0);
    if ((!hostBound || Request(device, IOCTL_MOC_GET_HOST_ID, hostId)) &&
        (slots == 0 || Request(device, IOCTL_MOC_READ_TEMPLATES, table))) {
      used = 0;
      for (std::size_t i = 0; i < slots; ++i) {
        const std::uint8_t* slot = table.data() + i * size;
        const bool own = !hostBound || std::equal(hostId.begin(), hostId.end(),
                                                  slot + offsetof(moc::HostBoundTemplateSlot, Host));
        *used += slot[0] == moc::kTemplateSlotUsed && own ? 1 : 0;
      }
    }
  }
  CloseHandle(device);
  return used;
}

}  // namespace

service::DatabaseRegistration HomeDatabase() {
  service::DatabaseRegistration database;
  database.databaseId = kDatabaseId;
  database.filePath = std::u16string(kDatabasePath, kDatabasePath + sizeof(kDatabasePath) - 1);
  return database;
}

UnitPlan DatabasePlan(bool purge) {
  UnitPlan plan;
  plan.unit.adapters.storage = true;
  plan.unit.database = HomeDatabase();
  plan.prepare = [purge](service::UnitOptions& unit, std::string& error) {
    const std::filesystem::path file = win32::MapPath(kDatabasePath);
    std::error_code failed;
    std::filesystem::create_directories(file.parent_path(), failed);
    if (std::filesystem::exists(file)) return true;
    const std::optional<std::size_t> used = OwnTemplates();
    if (!used) {
      error = "the device's template table cannot be read, so no database is made";
      return false;
    }
    if (*used != 0 && !purge) {
      error = "the unit has no database while the device holds " + std::to_string(*used) +
              " templates; `ferrowyn db create --purge` makes one and deletes them";
      return false;
    }
    unit.database.autoCreate = true;
    return true;
  };
  return plan;
}

bool DatabaseWasCreated(const service::BiometricUnit& unit) {
  const std::vector<std::string> log = unit.CallLog();
  return std::find(log.begin(), log.end(), "Storage.CreateDatabase = 0x00000000") != log.end();
}

}  // namespace ferrowyn::tool
