// The control-code name table of the tool.
#include "host/ferrowyn/ControlCodes.h"

#include <array>
#include <cctype>
#include <charconv>

#include "common/MocIoctl.h"

namespace ferrowyn::tool {
namespace {

// ParseControlCode searches this table from the top and the first match wins. The array size is
// deduced, so a new code needs only a new row, with its name spelled as users will type it.
constexpr std::array kNames = {
    ControlCodeName{"IOCTL_BIOMETRIC_GET_ATTRIBUTES", IOCTL_BIOMETRIC_GET_ATTRIBUTES},
    ControlCodeName{"IOCTL_BIOMETRIC_RESET", IOCTL_BIOMETRIC_RESET},
    ControlCodeName{"IOCTL_BIOMETRIC_CALIBRATE", IOCTL_BIOMETRIC_CALIBRATE},
    ControlCodeName{"IOCTL_BIOMETRIC_GET_SENSOR_STATUS", IOCTL_BIOMETRIC_GET_SENSOR_STATUS},
    ControlCodeName{"IOCTL_BIOMETRIC_CAPTURE_DATA", IOCTL_BIOMETRIC_CAPTURE_DATA},
    ControlCodeName{"IOCTL_MOC_CONNECT_SECURE", IOCTL_MOC_CONNECT_SECURE},
    ControlCodeName{"IOCTL_BIOMETRIC_VENDOR", IOCTL_BIOMETRIC_VENDOR},
    ControlCodeName{"IOCTL_MOC_ENROLL_BEGIN", IOCTL_MOC_ENROLL_BEGIN},
    ControlCodeName{"IOCTL_MOC_ENROLL_COMMIT", IOCTL_MOC_ENROLL_COMMIT},
    ControlCodeName{"IOCTL_MOC_IDENTIFY", IOCTL_MOC_IDENTIFY},
    ControlCodeName{"IOCTL_MOC_ACCEPT_SAMPLE", IOCTL_MOC_ACCEPT_SAMPLE},
    ControlCodeName{"IOCTL_MOC_CHECK_DUPLICATE", IOCTL_MOC_CHECK_DUPLICATE},
    ControlCodeName{"IOCTL_MOC_READ_TEMPLATES", IOCTL_MOC_READ_TEMPLATES},
    ControlCodeName{"IOCTL_MOC_DELETE_TEMPLATE", IOCTL_MOC_DELETE_TEMPLATE},
    ControlCodeName{"IOCTL_MOC_GET_DEVICE_PARAMETERS", IOCTL_MOC_GET_DEVICE_PARAMETERS},
    ControlCodeName{"IOCTL_MOC_GET_HOST_ID", IOCTL_MOC_GET_HOST_ID},
    ControlCodeName{"IOCTL_MOC_POST_MATCH_RESULT", IOCTL_MOC_POST_MATCH_RESULT},
    ControlCodeName{"IOCTL_MOC_ENROLL_END", IOCTL_MOC_ENROLL_END},
    ControlCodeName{"IOCTL_MOC_CHECK_SLOTS_FULL", IOCTL_MOC_CHECK_SLOTS_FULL},
    ControlCodeName{"IOCTL_MOC_GET_CONNECT_FLAG", IOCTL_MOC_GET_CONNECT_FLAG},
    ControlCodeName{"IOCTL_MOC_POST_SAMPLE_RESULT", IOCTL_MOC_POST_SAMPLE_RESULT},
    ControlCodeName{"IOCTL_MOC_DELETE_TEMPLATES", IOCTL_MOC_DELETE_TEMPLATES},
    ControlCodeName{"IOCTL_MOC_RECORD_BEGIN", IOCTL_MOC_RECORD_BEGIN},
    ControlCodeName{"IOCTL_MOC_RECORD_PIPE", IOCTL_MOC_RECORD_PIPE},
    ControlCodeName{"IOCTL_MOC_RECORD_READ", IOCTL_MOC_RECORD_READ},
    ControlCodeName{"IOCTL_MOC_RECORD_READ_FREE", IOCTL_MOC_RECORD_READ_FREE},
    ControlCodeName{"IOCTL_MOC_GET_VERSION_INFO", IOCTL_MOC_GET_VERSION_INFO},
    ControlCodeName{"IOCTL_MOC_UPDATE_FIRMWARE_FILE", IOCTL_MOC_UPDATE_FIRMWARE_FILE},
};

// The size test comes first so that b[i] stays in range. The casts matter because toupper is
// undefined for negative values, which a plain char above 0x7F can have.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const ControlCodeName> ControlCodeNames() { return kNames; }

// Names are tried before numbers. A number is accepted whether or not the table lists it, so codes
// without a name can be sent too.
std::optional<ULONG> ParseControlCode(std::string_view text) {
  for (const ControlCodeName& entry : kNames)
    if (EqualsIgnoringCase(entry.name, text)) return entry.code;
  // A leading zero does not mean octal: "010" is 10.
  int base = 10;
  // from_chars does not accept a 0x prefix, so it is removed here: "0x22" is parsed as "22" in
  // base 16 and gives 34, while plain "22" gives 22. A bare "0x" is too short for this branch; the
  // decimal parse then stops at the x and the text is refused.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  ULONG value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be used up: "12ab" stops at the a and is refused, and so is a misspelt
  // name. Spaces and a plus sign are not skipped, and a value too large for ULONG sets the error
  // instead of wrapping.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace ferrowyn::tool
