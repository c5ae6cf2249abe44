// The device interfaces of the system, as the framework publishes them and clients find
// them. A path reads "\\?\ferrowyn#<device number>#{GUID}" (with "\<reference>" appended
// when the interface has a reference string); only enabled interfaces are listed and can
// be opened. Disabling an interface leaves handles already open on it working, as on
// Windows; withdrawing it (device removal) makes their later requests fail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/io/IoRequest.h"

namespace ferrowyn::io {

using InterfaceId = std::uint64_t;

std::u16string InterfacePath(unsigned deviceNumber, const GUID& interfaceClass, std::u16string_view reference);
InterfaceId RegisterInterface(const GUID& interfaceClass, std::u16string path, std::weak_ptr<IoTarget> target,
                              bool enabled);
void SetInterfaceEnabled(InterfaceId id, bool enabled);
void UnregisterInterface(InterfaceId id);
// The target of an enabled interface with this path (compared without regard to ASCII case).
std::shared_ptr<IoTarget> FindEnabledInterface(std::u16string_view path);

}  // namespace ferrowyn::io
