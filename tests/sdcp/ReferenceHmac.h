// HMAC-SHA-256 straight through mbedTLS's message-digest layer: the reference the MAC and
// key-schedule tests compare the SDCP functions with.
#pragma once

#include <gtest/gtest.h>

#include "sdcp/SdcpContexts.h"
#include "tests/sdcp/SdcpTestData.h"

namespace sdcp_test {

inline ByteVector Hmac(const ByteVector& key, const ByteVector& data) {
  sdcp::Sha256Context hmac;
  ByteVector mac(32);
  EXPECT_EQ(hmac.Setup(true), 0);
  EXPECT_EQ(hmac.HmacStarts(key), 0);
  EXPECT_EQ(hmac.HmacUpdate(data), 0);
  EXPECT_EQ(hmac.HmacFinish(mac.data()), 0);
  return mac;
}

}  // namespace sdcp_test
