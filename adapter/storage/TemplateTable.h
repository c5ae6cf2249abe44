// The device's template table as the storage adapter reads it: `SlotCount` `TemplateSlot`
// records back to back, 35 bytes each, or 52 bytes on a device that binds templates to a
// host (then with the host slot and the `HostId` of the committing host). A slot counts
// only when its first byte is exactly 1, and on a host-bound device only when it carries
// this host's `HostId`: the templates of other hosts are never paired, cleared or deleted.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "adapter/storage/DatabaseRecord.h"
#include "common/MocIoctl.h"

namespace ferrowyn::storage {

inline constexpr std::size_t kSlotSize = sizeof(moc::TemplateSlot);
inline constexpr std::size_t kHostBoundSlotSize = sizeof(moc::HostBoundTemplateSlot);

class TemplateTableView {
 public:
  TemplateTableView(std::span<const std::uint8_t> table, bool hostBinding, const std::uint8_t* hostId)
      : table_(table), hostBinding_(hostBinding), hostId_(hostId) {}

  std::size_t SlotSize() const { return hostBinding_ ? kHostBoundSlotSize : kSlotSize; }
  std::size_t SlotCount() const { return table_.size() / SlotSize(); }
  const std::uint8_t* Slot(std::size_t index) const { return table_.data() + index * SlotSize(); }

  bool IsUsed(std::size_t index) const { return Slot(index)[0] == moc::kTemplateSlotUsed; }
  // Used and, on a host-bound device, this host's.
  bool IsOwn(std::size_t index) const {
    if (!IsUsed(index)) return false;
    if (!hostBinding_) return true;
    return std::memcmp(Slot(index) + offsetof(moc::HostBoundTemplateSlot, Host), hostId_, sizeof(moc::HostId)) == 0;
  }
  UCHAR Kind(std::size_t index) const { return Slot(index)[1]; }
  UCHAR SubFactor(std::size_t index) const { return Slot(index)[2]; }
  const std::uint8_t* Identity(std::size_t index) const { return Slot(index) + offsetof(moc::TemplateSlot, Identity); }

  // Kind, sub-factor and the 32 identity bytes all agree with the record.
  bool Describes(std::size_t index, const DatabaseRecord& record) const {
    return Kind(index) == record.IdentityKind && SubFactor(index) == record.SubFactor &&
           std::memcmp(Identity(index), record.Identity, kIdentityWidth) == 0;
  }

 private:
  std::span<const std::uint8_t> table_;
  bool hostBinding_;
  const std::uint8_t* hostId_;
};

}  // namespace ferrowyn::storage
