// The storage adapter's device requests (see StorageDevice.h).
#include "adapter/storage/StorageDevice.h"

#include <algorithm>

#include "adapter/deviceio/DeviceRequest.h"
#include "adapter/deviceio/MocRequests.h"
#include "adapter/entry/AdapterConventions.h"
#include "adapter/entry/AdapterTrace.h"
#include "adapter/storage/TemplateTable.h"
#include "common/MocIoctl.h"

namespace {
constexpr GUID kTraceFileGuid = {0x2d8e61b0, 0x93a4, 0x4c7f, {0xb1, 0x5e, 0x0a, 0x36, 0xd9, 0x47, 0x8c, 0x12}};
}  // namespace

namespace ferrowyn::storage {

ULONG ReadTemplateTable(StorageContext& c) {
  const auto table = TableBytes(c);
  std::fill(table.begin(), table.end(), std::uint8_t{0});
  if (table.empty()) return 0;  // no slots: nothing to read
  DWORD returned = 0;
  DWORD error = ERROR_SUCCESS;
  if (!SendDeviceRequest(c.DeviceHandle->HandleSource, IOCTL_MOC_READ_TEMPLATES, nullptr, 0, table.data(),
                         static_cast<DWORD>(table.size()), &error, &returned)) {
    std::fill(table.begin(), table.end(), std::uint8_t{0});
    ADAPTER_TRACE_ERROR(1, "template table read failed, Win32 error %u", error);
    return DeviceRequestErrorCode(DeviceRequestError::ReadTemplates, error);
  }
  if (returned != table.size()) {
    std::fill(table.begin(), table.end(), std::uint8_t{0});
    ADAPTER_TRACE_ERROR(2, "template table read delivered %u of %u bytes", returned, c.TemplateTableSize);
    return DeviceRequestErrorCode(DeviceRequestError::ReadTemplates, ERROR_INVALID_DATA);
  }
  return 0;
}

ULONG DeleteSlot(StorageContext& c, UCHAR slot) {
  ADAPTER_TRACE_INFO(3, "deleting template slot %u", slot);
  const ULONG result = MocDeleteTemplate(c.DeviceHandle, slot);
  if (result != 0) {
    ADAPTER_TRACE_ERROR(4, "deleting template slot %u failed: 0x%08X", slot, result);
    return result;
  }
  const TemplateTableView view(TableBytes(c), c.HostBinding != 0, c.HostId);
  const auto table = TableBytes(c);
  if (slot == kAllTemplateSlots) {
    for (std::size_t s = 0; s < view.SlotCount(); ++s) table[s * view.SlotSize()] = 0;
  } else if (slot < view.SlotCount()) {
    table[slot * view.SlotSize()] = 0;
  }
  return 0;
}

bool ReadConnectFlag(StorageContext& c) {
  UCHAR flag = 0;
  DWORD error = ERROR_SUCCESS;
  if (!SendDeviceRequest(c.DeviceHandle->HandleSource, IOCTL_MOC_GET_CONNECT_FLAG, nullptr, 0, &flag, 1, &error)) {
    ADAPTER_TRACE_ERROR(5, "connect flag request failed, Win32 error %u", error);
    return false;
  }
  c.ConnectFlag = flag != 0 ? 1 : 0;
  return true;
}

}  // namespace ferrowyn::storage
