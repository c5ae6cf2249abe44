// Fuzz target: arbitrary bytes as the hardware-ID property the device query returns, put
// into the device's 256-byte buffer as bring-up does, through SplitMultiSz and
// ParseHardwareIdField for the VID_, PID_ and REV_ fields.
//
// The first two input bytes (little-endian) are the length the query claims, which may be
// more than follow or than the buffer holds; the rest fill the buffer up to its capacity.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "driver/device/CBioDev.h"
#include "driver/device/HardwareId.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 2) return 0;
  HardwareIdTable list;
  list.Buffer = std::make_unique<WCHAR[]>(HardwareIdTable::kCapacityBytes / sizeof(WCHAR));
  const std::size_t copied = std::min<std::size_t>(size - 2, HardwareIdTable::kCapacityBytes);
  std::memcpy(list.Buffer.get(), bytes + 2, copied);
  list.Length = static_cast<ULONG>(bytes[0] | (bytes[1] << 8));
  SplitMultiSz(list);

  std::size_t characters = 0;
  for (const std::u16string& id : list.Strings) {
    if (id.empty()) std::abort();  // empty strings are left out
    characters += id.size();
  }
  if (characters > HardwareIdTable::kCapacityBytes / sizeof(WCHAR)) std::abort();

  for (std::u16string_view key : {u"VID_", u"PID_", u"REV_"}) {
    USHORT value = 0xFFFF;
    (void)ParseHardwareIdField(list, key, value);
  }
  DestroyHardwareIdList(list);
  return 0;
}
