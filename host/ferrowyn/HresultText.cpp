// The names of the HRESULTs the adapters return.
#include "host/ferrowyn/HresultText.h"

#include <cstdint>

#include "host/ferrowyn/Hex.h"
#include "platform/base/Status.h"

namespace ferrowyn::tool {
namespace {

struct Name {
  std::uint32_t code;
  const char* name;
};

constexpr Name kNames[] = {
    {0x80004001, "E_NOTIMPL"},
    {0x80004003, "E_POINTER"},
    {0x80070057, "E_INVALIDARG"},
    {0x8007000E, "E_OUTOFMEMORY"},
    {0x800710DF, "ERROR_DEVICE_NOT_AVAILABLE (cancelled while the display is off)"},
    {0x80098003, "WINBIO_E_UNKNOWN_ID"},
    {0x80098004, "WINBIO_E_CANCELED"},
    {0x80098005, "WINBIO_E_NO_MATCH"},
    {0x80098006, "WINBIO_E_DEVICE_BUSY"},
    {0x80098008, "WINBIO_E_BAD_CAPTURE"},
    {0x8009800B, "WINBIO_E_DATA_COLLECTION_IN_PROGRESS"},
    {0x8009800C, "WINBIO_E_UNSUPPORTED_DATA_FORMAT"},
    {0x8009800D, "WINBIO_E_UNSUPPORTED_DATA_TYPE"},
    {0x8009800E, "WINBIO_E_UNSUPPORTED_PURPOSE"},
    {0x8009800F, "WINBIO_E_INVALID_DEVICE_STATE"},
    {0x80098015, "WINBIO_E_DATABASE_CANT_FIND"},
    {0x80098016, "WINBIO_E_DATABASE_ALREADY_EXISTS"},
    {0x80098018, "WINBIO_E_DATABASE_FULL"},
    {0x8009801A, "WINBIO_E_DATABASE_CORRUPTED"},
    {0x8009801B, "WINBIO_E_DATABASE_NO_SUCH_RECORD"},
    {0x8009801C, "WINBIO_E_DUPLICATE_ENROLLMENT"},
    {0x8009801D, "WINBIO_E_DATABASE_READ_ERROR"},
    {0x8009801F, "WINBIO_E_DATABASE_NO_RESULTS"},
    {0x8009802B, "WINBIO_E_DUPLICATE_TEMPLATE"},
    {0x80098026, "WINBIO_E_NO_CAPTURE_DATA"},
    {0x80098027, "WINBIO_E_INVALID_SENSOR_MODE"},
    {0x80098036, "WINBIO_E_DEVICE_FAILURE"},
    {0xED010006, "no model-certificate table"},
    {0xED030057, "no connection parameters"},
    {0xED050001, "no built-in model certificate of the claimed length"},
    {0xED050002, "the device's model certificate differs from the built-in one"},
};

struct RequestKind {
  std::uint16_t marker;
  const char* name;
};

constexpr RequestKind kRequests[] = {
    {0xEE03, "enrolment-begin"}, {0xEE04, "enrolment-commit"},   {0xEE05, "identification"},
    {0xEE06, "sample"},          {0xEE08, "duplicate-check"},    {0xEF01, "template-deletion"},
    {0xEF02, "template-table"},  {0xED04, "secure-connection"},
};

}  // namespace

std::string DescribeHresult(HRESULT result) {
  const auto code = static_cast<std::uint32_t>(result);
  std::string text = "hresult=" + FormatHex32(code);
  for (const Name& name : kNames)
    if (name.code == code) return text + "\nmeaning=" + name.name;
  for (const RequestKind& kind : kRequests)
    if (kind.marker == code >> 16) return text + "\nrequest=" + kind.name + "\nwin32=" + std::to_string(code & 0xFFFF);
  if ((code & 0xFFFF0000u) == 0x80070000u) return text + "\nwin32=" + std::to_string(code & 0xFFFF);
  return text;
}

}  // namespace ferrowyn::tool
