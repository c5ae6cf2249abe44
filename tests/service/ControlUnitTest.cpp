// The engine's privileged control codes through the driver: the enrol-record begin and the
// two record reads, whose report joins the driver's reply with the last identification,
// and a receive buffer too small for the report.
#include <gtest/gtest.h>

#include <vector>

#include "common/MocIoctl.h"
#include "tests/service/ServiceOnBridge.h"

namespace service_test {
namespace {

class ControlUnitTest : public ServiceOnBridge {
 protected:
  HRESULT Privileged(ULONG code, std::vector<UCHAR>& send, std::vector<UCHAR>& receive) {
    HRESULT result = E_FAIL;
    unit_->Run([&] {
      result = Engine().ControlUnitPrivileged(Pipeline(), code, send.data(), send.size(), receive.data(),
                                              receive.size(), &received_, &status_);
    });
    return result;
  }
  SIZE_T received_ = 0;
  ULONG status_ = 0xFFFF;
};

TEST_F(ControlUnitTest, RecordReadReportsTheDriversReplyAndTheLastNoMatch) {
  ASSERT_NO_FATAL_FAILURE(StartService());
  finger_ = ferrowyn::sim::Finger::Unknown();
  ASSERT_EQ(unit_->Identify().result, WINBIO_E_UNKNOWN_ID);

  std::vector<UCHAR> begin = {0x0A, 0, 0, 0};
  std::vector<UCHAR> none(1, 0);
  ASSERT_EQ(Privileged(IOCTL_MOC_RECORD_BEGIN, begin, none), S_OK);
  EXPECT_EQ(status_, 0u);
  for (const ULONG code : {IOCTL_MOC_RECORD_READ, IOCTL_MOC_RECORD_READ_FREE}) {
    std::vector<UCHAR> report(24, 0xEE);
    EXPECT_EQ(Privileged(code, none, report), S_OK);
    EXPECT_EQ(status_, 0u);
    EXPECT_EQ(received_, 15u + 9u);  // the driver's 15 bytes, plus the report's own
    EXPECT_EQ(report[1], 11);        // the last identification found no match
    for (std::size_t i = 2; i < 10; ++i) EXPECT_NE(report[i], 0xEE) << i;  // match info, written
  }
}

TEST_F(ControlUnitTest, RecordReadIntoABufferShorterThanTheReportWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(StartService());
  std::vector<UCHAR> begin = {0x0A, 0, 0, 0};
  std::vector<UCHAR> none(1, 0);
  ASSERT_EQ(Privileged(IOCTL_MOC_RECORD_BEGIN, begin, none), S_OK);
  bridge_->ClearLog();
  std::vector<UCHAR> report(23, 0xEE);
  EXPECT_EQ(Privileged(IOCTL_MOC_RECORD_READ, none, report), E_INVALIDARG);
  EXPECT_EQ(received_, 0u);
  for (std::size_t i = 1; i < report.size(); ++i) EXPECT_EQ(report[i], 0xEE) << i;
}

TEST_F(ControlUnitTest, AFailedForwardGivesItsErrorInTheOperationStatus) {
  ASSERT_NO_FATAL_FAILURE(StartService());
  // The driver refuses a record larger than it keeps.
  std::vector<UCHAR> begin = {0xFF, 0xFF, 0xFF, 0x7F};
  std::vector<UCHAR> none(1, 0);
  const HRESULT result = Privileged(IOCTL_MOC_RECORD_BEGIN, begin, none);
  EXPECT_NE(status_, 0u);
  EXPECT_EQ(result, status_ == 995 || status_ == 1223 || status_ == 1291 ? WINBIO_E_CANCELED : WINBIO_E_DEVICE_FAILURE);
}

}  // namespace
}  // namespace service_test
