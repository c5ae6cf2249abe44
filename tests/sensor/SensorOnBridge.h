// The sensor adapter as the service drives it, against the driver on the bridge: the
// adapter library loaded with dlopen, the driver library under the framework host, a
// pipeline with an overlapped sensor handle, the library's sensor table, and an engine
// table of the test's own that records what the sensor hands it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/framework/FrameworkHost.h"
#include "host/service/AdapterLibrary.h"
#include "platform/base/Faults.h"
#include "sim/Bridge.h"

namespace ferrowyn::testing {

// What the recording engine saw and what it answers.
struct EngineRecord {
  WINBIO_REGISTERED_FORMAT preferred{WINBIO_ANSI_381_FORMAT_OWNER, WINBIO_ANSI_381_FORMAT_TYPE};
  GUID vendorFormat{0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
  int formatQueries = 0;
  int samples = 0;
  PWINBIO_BIR lastSample = nullptr;
  SIZE_T lastSampleSize = 0;
  WINBIO_BIR_PURPOSE lastPurpose = 0;
};

// The one recording engine (its members are plain functions); reset by each test's SetUp.
EngineRecord& RecordedEngine();

class SensorOnBridge : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Brings the driver up on a bridge of `config`, opens the handle and attaches the sensor.
  void Start(ferrowyn::sim::BridgeConfig config = {});

  PWINBIO_SENSOR_INTERFACE Sensor() const { return library_->SensorInterface(); }
  SensorContext* Context() const { return pipeline_.SensorContext; }
  // StartCapture, a wait on its event, FinishCapture: the last result.
  HRESULT Capture(WINBIO_BIR_PURPOSE purpose, WINBIO_REJECT_DETAIL& reject);
  std::size_t CountOf(const char* command) const;

  ferrowyn::faults::Scope faults_;
  std::shared_ptr<ferrowyn::sim::Bridge> bridge_;
  ferrowyn::host::FrameworkHost host_;
  std::unique_ptr<ferrowyn::service::AdapterLibrary> library_;
  WINBIO_ENGINE_INTERFACE engineTable_{};
  WINBIO_PIPELINE pipeline_{};
};

}  // namespace ferrowyn::testing
