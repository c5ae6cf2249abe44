// The shared conventions of the adapter members: the HRESULT of a failed request, the
// request error codes with their marker, the hexadecimal dump's lines, and IdentityField
// for every identity kind with and without hashing.
#include <gtest/gtest.h>
#include <mbedtls/sha256.h>

#include <array>
#include <cstring>
#include <string>

#include "adapter/deviceio/IdentityField.h"
#include "adapter/entry/AdapterConventions.h"
#include "adapter/entry/AdapterTrace.h"
#include "platform/base/Utf16.h"
#include "platform/trace/Trace.h"

namespace {

struct Win32Case {
  DWORD error;
  HRESULT expected;
};

TEST(AdapterHresultFromWin32, CancellationsAreCanceledEverythingElseIsDeviceFailure) {
  const Win32Case cases[] = {{995, WINBIO_E_CANCELED}, {1223, WINBIO_E_CANCELED}, {1291, WINBIO_E_CANCELED},
                             {31, WINBIO_E_DEVICE_FAILURE}, {0, WINBIO_E_DEVICE_FAILURE},
                             {1167, WINBIO_E_DEVICE_FAILURE}};
  for (const auto& c : cases) EXPECT_EQ(AdapterHresultFromWin32(c.error), c.expected) << c.error;
}

TEST(DeviceRequestErrorCode, MarkerAboveTheErrorAndNeverOverwritten) {
  EXPECT_EQ(DeviceRequestErrorCode(DeviceRequestError::Identify, 31), 0xEE05001Fu);
  EXPECT_EQ(DeviceRequestErrorCode(DeviceRequestError::ReadTemplates, 1167), 0xEF02048Fu);
  // A customer-bit status reaches GetLastError unchanged: the marker still names the request.
  EXPECT_EQ(DeviceRequestErrorCode(DeviceRequestError::AcceptSample, 0xE0123456u), 0xEE063456u);
  EXPECT_LT(DeviceRequestErrorResult(DeviceRequestError::ConnectSecure, 0), 0);
}

// The provider of the statically linked library, registered for the dump's messages.
class HexDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ferrowyn::adapter::trace::RegisterProvider();
    ASSERT_TRUE(ferrowyn::trace::EnableProvider(ferrowyn::adapter::trace::kControlGuid, TRACE_LEVEL_INFORMATION, 1));
    ferrowyn::trace::ClearCaptured();
  }
  void TearDown() override { ferrowyn::adapter::trace::UnregisterProvider(); }

  // The texts of the dump's messages, with the message number that tells their kind.
  static std::vector<std::pair<USHORT, std::u16string>> Lines() {
    std::vector<std::pair<USHORT, std::u16string>> lines;
    for (const auto& record : ferrowyn::trace::Captured()) {
      if (!(record.controlGuid == ferrowyn::adapter::trace::kControlGuid) || record.arguments.size() != 1) continue;
      const auto& bytes = record.arguments[0];
      std::u16string text(bytes.size() / 2, u'\0');
      std::memcpy(text.data(), bytes.data(), text.size() * 2);
      if (!text.empty() && text.back() == u'\0') text.pop_back();
      lines.emplace_back(record.number, text);
    }
    return lines;
  }
};

TEST_F(HexDumpTest, SixteenBytesMakeOneFullLineSeventeenAddALastLine) {
  std::array<BYTE, 17> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(0xA0 + i);
  TraceHexDump(bytes.data(), 16);
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].second, u"A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF ");

  ferrowyn::trace::ClearCaptured();
  TraceHexDump(bytes.data(), 17);
  lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].second.size(), 48u);
  EXPECT_EQ(lines[1].second, u"B0 ");
  EXPECT_NE(lines[0].first, lines[1].first);  // full line and last line are messages of their own

  ferrowyn::trace::ClearCaptured();
  TraceHexDump(bytes.data(), 0);
  TraceHexDump(bytes.data(), -5);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(HexDumpTest, NothingIsSentWithoutFlagBitZero) {
  ASSERT_TRUE(ferrowyn::trace::EnableProvider(ferrowyn::adapter::trace::kControlGuid, TRACE_LEVEL_VERBOSE, 2));
  const BYTE bytes[4] = {1, 2, 3, 4};
  TraceHexDump(bytes, 4);
  EXPECT_TRUE(Lines().empty());
}

WINBIO_IDENTITY SecureId(UCHAR first) {
  WINBIO_IDENTITY identity{};
  identity.Type = WINBIO_ID_TYPE_SECURE_ID;
  for (UCHAR i = 0; i < 32; ++i) identity.Value.SecureId[i] = static_cast<UCHAR>(first + i);
  return identity;
}

WINBIO_IDENTITY Sid(ULONG size) {
  WINBIO_IDENTITY identity{};
  identity.Type = WINBIO_ID_TYPE_SID;
  identity.Value.AccountSid.Size = size;
  for (ULONG i = 0; i < sizeof(identity.Value.AccountSid.Data); ++i)
    identity.Value.AccountSid.Data[i] = static_cast<UCHAR>(0x10 + i);
  return identity;
}

IdentityField Field(std::initializer_list<UCHAR> head) {
  IdentityField field{};
  std::size_t i = 0;
  for (const UCHAR b : head) field.Bytes[i++] = b;
  return field;
}

struct IdentityCase {
  const char* name;
  WINBIO_IDENTITY identity;
  bool hash;
  IdentityField expected;
  bool fits;
};

TEST(IdentityField, EveryKindWithAndWithoutHashing) {
  WINBIO_IDENTITY guid{};
  guid.Type = WINBIO_ID_TYPE_GUID;
  // {00112233-4455-6677-8899-AABBCCDDEEFF}: the field follows the digit pairs of the text.
  guid.Value.TemplateGuid = {0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
  WINBIO_IDENTITY wildcard{};
  wildcard.Type = WINBIO_ID_TYPE_WILDCARD;
  wildcard.Value.Wildcard = WINBIO_IDENTITY_WILDCARD;
  WINBIO_IDENTITY unknownType = SecureId(1);
  unknownType.Type = 9;

  IdentityField rawSecure{};
  for (UCHAR i = 0; i < 32; ++i) rawSecure.Bytes[i] = static_cast<UCHAR>(0x40 + i);
  IdentityField hashedSecure{};
  mbedtls_sha256(rawSecure.Bytes, 32, hashedSecure.Bytes, 0);
  IdentityField sid28{};
  for (UCHAR i = 0; i < 28; ++i) sid28.Bytes[i] = static_cast<UCHAR>(0x10 + i);
  IdentityField sid40{};
  for (UCHAR i = 0; i < 32; ++i) sid40.Bytes[i] = static_cast<UCHAR>(0x10 + i);

  const IdentityCase cases[] = {
      {"SecureIdRaw", SecureId(0x40), false, rawSecure, true},
      {"SecureIdHashed", SecureId(0x40), true, hashedSecure, true},
      {"Sid28", Sid(28), false, sid28, true},
      {"Sid28NeverHashed", Sid(28), true, sid28, true},
      {"SidLongerThanTheFieldIsCutAndRefused", Sid(40), false, sid40, false},
      {"SidSizeBeyondItsDataReadsNoFurther", Sid(0xFFFFFFFF), false, sid40, false},
      {"GuidMostSignificantFirst", guid, false,
       Field({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}), true},
      {"WildcardIsZero", wildcard, true, IdentityField{}, true},
      {"OtherTypeIsZero", unknownType, false, IdentityField{}, true},
  };
  for (const auto& c : cases) {
    IdentityField field;
    std::memset(field.Bytes, 0xEE, sizeof(field.Bytes));
    EXPECT_EQ(IdentityFieldFromIdentity(c.identity, c.hash, field), c.fits) << c.name;
    EXPECT_EQ(std::memcmp(field.Bytes, c.expected.Bytes, 32), 0) << c.name;
  }
}

TEST(IdentityField, ChipBytesBecomeTheIdentityTheCallerChose) {
  UCHAR bytes[32];
  for (UCHAR i = 0; i < 32; ++i) bytes[i] = static_cast<UCHAR>(0x80 + i);
  WINBIO_IDENTITY identity;
  std::memset(&identity, 0xEE, sizeof(identity));
  AccountSidIdentityFromField(bytes, identity);
  EXPECT_EQ(identity.Type, WINBIO_ID_TYPE_SID);
  EXPECT_EQ(identity.Value.AccountSid.Size, 28u);
  EXPECT_EQ(std::memcmp(identity.Value.AccountSid.Data, bytes, 28), 0);
  for (std::size_t i = 28; i < sizeof(identity.Value.AccountSid.Data); ++i)
    EXPECT_EQ(identity.Value.AccountSid.Data[i], 0) << i;

  SecureIdentityFromField(bytes, identity);
  EXPECT_EQ(identity.Type, WINBIO_ID_TYPE_SECURE_ID);
  EXPECT_EQ(std::memcmp(identity.Value.SecureId, bytes, 32), 0);
}

}  // namespace
