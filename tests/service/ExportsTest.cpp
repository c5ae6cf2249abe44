// The library as the service loads it: the three exports and their tables, the order of
// the argument tests of the engine's members, and the trace provider's silence.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "adapter/entry/AdapterTrace.h"
#include "common/MocIoctl.h"
#include "host/service/ServiceHost.h"
#include "platform/trace/Trace.h"
#include "platform/win32/Win32.h"

namespace service_test {
namespace {

using ferrowyn::service::AdapterLibrary;

class LoadedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    library_ = AdapterLibrary::Load({}, &error);
    ASSERT_NE(library_, nullptr) << error;
  }
  std::unique_ptr<AdapterLibrary> library_;
};

TEST_F(LoadedLibrary, ExportsHandOutTheTablesWithTheirHeaders) {
  PWINBIO_ENGINE_INTERFACE engine = nullptr;
  PWINBIO_SENSOR_INTERFACE sensor = nullptr;
  PWINBIO_STORAGE_INTERFACE storage = nullptr;
  ASSERT_EQ(library_->QueryEngineInterface()(&engine), S_OK);
  ASSERT_EQ(library_->QuerySensorInterface()(&sensor), S_OK);
  ASSERT_EQ(library_->QueryStorageInterface()(&storage), S_OK);
  EXPECT_EQ(engine, library_->EngineInterface());
  EXPECT_EQ(sensor, library_->SensorInterface());
  EXPECT_EQ(storage, library_->StorageInterface());

  struct Header {
    WINBIO_ADAPTER_INTERFACE_VERSION version;
    WINBIO_ADAPTER_TYPE type;
    SIZE_T size;
    USHORT major;
    WINBIO_ADAPTER_TYPE expectedType;
    SIZE_T members;
  };
  const Header headers[] = {{engine->Version, engine->Type, engine->Size, 6, 2, 41},
                            {sensor->Version, sensor->Type, sensor->Size, 6, 1, 31},
                            {storage->Version, storage->Type, storage->Size, 5, 3, 30}};
  for (const auto& h : headers) {
    EXPECT_EQ(h.version.MajorVersion, h.major);
    EXPECT_EQ(h.version.MinorVersion, 0);
    EXPECT_EQ(h.type, h.expectedType);
    EXPECT_EQ(h.size, 32 + 8 * h.members);
  }
  EXPECT_EQ(engine->Size, 360u);
  EXPECT_EQ(sensor->Size, 280u);
  EXPECT_EQ(storage->Size, 272u);
  // Three adapters, three ids.
  EXPECT_FALSE(engine->AdapterId == sensor->AdapterId);
  EXPECT_FALSE(engine->AdapterId == storage->AdapterId);
  EXPECT_FALSE(sensor->AdapterId == storage->AdapterId);
}

TEST_F(LoadedLibrary, NullOutPointerIsRefusedAndTheSensorTableKeepsItsAttach) {
  EXPECT_EQ(library_->QueryEngineInterface()(nullptr), E_POINTER);
  EXPECT_EQ(library_->QueryStorageInterface()(nullptr), E_POINTER);
  PWINBIO_SENSOR_INTERFACE sensor = library_->SensorInterface();
  const PIBIO_SENSOR_ATTACH_FN attach = sensor->Attach;
  ASSERT_NE(attach, nullptr);
  // The export writes the member on every call that hands the table out, never otherwise.
  sensor->Attach = nullptr;
  EXPECT_EQ(library_->QuerySensorInterface()(nullptr), E_POINTER);
  EXPECT_EQ(sensor->Attach, nullptr);
  PWINBIO_SENSOR_INTERFACE again = nullptr;
  ASSERT_EQ(library_->QuerySensorInterface()(&again), S_OK);
  EXPECT_EQ(again, sensor);
  EXPECT_EQ(sensor->Attach, attach);
}

TEST(InterfaceHeader, RefusesAWrongVersionTypeOrSize) {
  struct Case {
    WINBIO_ADAPTER_INTERFACE_VERSION version;
    WINBIO_ADAPTER_TYPE type;
    SIZE_T size;
    bool accepted;
  };
  const Case cases[] = {{{6, 0}, 2, 360, true}, {{5, 0}, 2, 360, false}, {{6, 1}, 2, 360, false},
                        {{6, 0}, 1, 360, false}, {{6, 0}, 2, 352, false}};
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(ferrowyn::service::CheckInterfaceHeader(c.version, c.type, c.size, {6, 0}, 2, 360, &why), c.accepted)
        << why;
    EXPECT_EQ(why.empty(), c.accepted);
  }
}

// One row per member and argument test, in the order a member makes them: null pipeline,
// null pointer argument, missing context, bad value. A pipeline with a context is attached
// without a device (the parameters request fails and the engine takes its defaults).
struct MemberCase {
  const char* name;
  bool attached;
  std::function<HRESULT(WINBIO_ENGINE_INTERFACE&, PWINBIO_PIPELINE)> call;
  HRESULT expected;
};

class EngineMemberTests : public LoadedLibrary, public ::testing::WithParamInterface<MemberCase> {};

TEST_P(EngineMemberTests, TestInTheMembersOrder) {
  WINBIO_ENGINE_INTERFACE& engine = *library_->EngineInterface();
  WINBIO_PIPELINE pipeline{};
  pipeline.SensorHandle = INVALID_HANDLE_VALUE;
  pipeline.EngineHandle = INVALID_HANDLE_VALUE;
  pipeline.StorageHandle = INVALID_HANDLE_VALUE;
  if (GetParam().attached) ASSERT_EQ(engine.Attach(&pipeline), S_OK);
  EXPECT_EQ(GetParam().call(engine, &pipeline), GetParam().expected);
  if (GetParam().attached) EXPECT_EQ(engine.Detach(&pipeline), S_OK);
}

SIZE_T g_size;
ULONG g_ulong;
WINBIO_REJECT_DETAIL g_reject;
WINBIO_REGISTERED_FORMAT g_format;
GUID g_guid;
PUCHAR g_bytes;
UCHAR g_buffer[64];
WINBIO_IDENTITY g_identity;
WINBIO_BIOMETRIC_SUBTYPE g_subFactor;
BOOLEAN g_boolean;
WINBIO_EXTENDED_ENGINE_INFO g_info;
WINBIO_EXTENDED_ENROLLMENT_STATUS g_status;

HRESULT Verify(WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p, WINBIO_BIOMETRIC_SUBTYPE subFactor,
               PBOOLEAN match = &g_boolean) {
  g_identity = {};
  g_identity.Type = WINBIO_ID_TYPE_SID;
  g_identity.Value.AccountSid.Size = 28;
  return e.VerifyFeatureSet(p, &g_identity, subFactor, match, &g_bytes, &g_size, &g_bytes, &g_size, &g_reject);
}
HRESULT Identify(WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p, PWINBIO_IDENTITY identity = &g_identity) {
  return e.IdentifyFeatureSet(p, identity, &g_subFactor, &g_bytes, &g_size, &g_bytes, &g_size, &g_reject);
}
HRESULT Sample(WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p, SIZE_T size, WINBIO_BIR_PURPOSE purpose) {
  return e.AcceptSampleData(p, reinterpret_cast<PWINBIO_BIR>(g_buffer), size, purpose, &g_reject);
}
HRESULT Control(WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p, bool privileged, ULONG code,
                PSIZE_T received = &g_size) {
  auto member = privileged ? e.ControlUnitPrivileged : e.ControlUnit;
  return member(p, code, g_buffer, 2, g_buffer, sizeof(g_buffer), received, &g_ulong);
}
HRESULT Authenticated(WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p, const UCHAR* nonce, SIZE_T size) {
  return e.IdentifyFeatureSetAuthenticated(p, nonce, size, &g_identity, &g_subFactor, &g_reject, &g_bytes, &g_size);
}

const MemberCase kMemberCases[] = {
    {"ClearContextNullPipeline", false, [](auto& e, auto) { return e.ClearContext(nullptr); }, E_POINTER},
    {"ClearContextNoContext", false, [](auto& e, auto p) { return e.ClearContext(p); }, WINBIO_E_INVALID_DEVICE_STATE},
    {"DetachNoContext", false, [](auto& e, auto p) { return e.Detach(p); }, WINBIO_E_INVALID_DEVICE_STATE},
    {"AttachTwice", true, [](auto& e, auto p) { return e.Attach(p); }, WINBIO_E_INVALID_DEVICE_STATE},
    {"AttachWithAnEngineHandle", false,
     [](auto& e, auto p) {
       p->EngineHandle = nullptr;
       return e.Attach(p);
     },
     WINBIO_E_INVALID_DEVICE_STATE},
    {"PreferredFormatNullOut", false, [](auto& e, auto p) { return e.QueryPreferredFormat(p, &g_format, nullptr); },
     E_POINTER},
    {"PreferredFormatNeedsNoContext", false,
     [](auto& e, auto p) { return e.QueryPreferredFormat(p, &g_format, &g_guid); }, S_OK},
    {"IndexVectorSizeNeedsNoContext", false, [](auto& e, auto p) { return e.QueryIndexVectorSize(p, &g_size); },
     S_OK},
    {"SampleHintNullOut", false, [](auto& e, auto p) { return e.QuerySampleHint(p, nullptr); }, E_POINTER},
    {"SampleHintClearsThenNoContext", false,
     [](auto& e, auto p) {
       g_size = 77;
       const HRESULT result = e.QuerySampleHint(p, &g_size);
       return g_size == 0 ? result : E_FAIL;
     },
     WINBIO_E_INVALID_DEVICE_STATE},
    {"SampleHintIsTheFallbackSampleCount", true,
     [](auto& e, auto p) {
       const HRESULT result = e.QuerySampleHint(p, &g_size);
       return g_size == 12 ? result : E_FAIL;
     },
     S_OK},
    {"SampleNullBuffer", false,
     [](auto& e, auto p) { return e.AcceptSampleData(p, nullptr, 1, WINBIO_PURPOSE_VERIFY, &g_reject); }, E_POINTER},
    {"SampleSizeZero", false, [](auto& e, auto p) { return Sample(e, p, 0, WINBIO_PURPOSE_VERIFY); }, E_INVALIDARG},
    {"SamplePurpose3", false, [](auto& e, auto p) { return Sample(e, p, 8, 3); }, E_INVALIDARG},
    {"SamplePurpose0x40", false, [](auto& e, auto p) { return Sample(e, p, 8, 0x40); }, E_INVALIDARG},
    {"VerifyNullMatch", false, [](auto& e, auto p) { return Verify(e, p, 3, nullptr); }, E_POINTER},
    {"VerifySubFactorZeroBeforeTheContext", false, [](auto& e, auto p) { return Verify(e, p, 0); }, E_INVALIDARG},
    {"VerifyNoContext", false, [](auto& e, auto p) { return Verify(e, p, 3); }, WINBIO_E_INVALID_DEVICE_STATE},
    {"IdentifyNullIdentity", false, [](auto& e, auto p) { return Identify(e, p, nullptr); }, E_POINTER},
    {"IdentifyNoContext", false, [](auto& e, auto p) { return Identify(e, p); }, WINBIO_E_INVALID_DEVICE_STATE},
    {"AuthenticatedNullNonce", false, [](auto& e, auto p) { return Authenticated(e, p, nullptr, 32); }, E_POINTER},
    {"AuthenticatedNoContext", false, [](auto& e, auto p) { return Authenticated(e, p, g_buffer, 32); },
     WINBIO_E_INVALID_DEVICE_STATE},
    {"AuthenticatedNonce16", true, [](auto& e, auto p) { return Authenticated(e, p, g_buffer, 16); }, E_INVALIDARG},
    {"ControlUnitNullReceivedSize", false, [](auto& e, auto p) { return Control(e, p, false, 0, nullptr); },
     E_POINTER},
    {"ControlUnitNoContext", false, [](auto& e, auto p) { return Control(e, p, false, IOCTL_MOC_RECORD_BEGIN); },
     WINBIO_E_INVALID_DEVICE_STATE},
    {"ControlUnitKnownCode", true, [](auto& e, auto p) { return Control(e, p, false, IOCTL_MOC_RECORD_READ); }, S_OK},
    {"ControlUnitSensorsCode", true, [](auto& e, auto p) { return Control(e, p, false, IOCTL_MOC_RECORD_PIPE); },
     E_INVALIDARG},
    {"PrivilegedSensorsCode", true, [](auto& e, auto p) { return Control(e, p, true, IOCTL_MOC_RECORD_PIPE); },
     E_INVALIDARG},
    {"PrivilegedBeginShorterThanItsSize", true,
     [](auto& e, auto p) { return Control(e, p, true, IOCTL_MOC_RECORD_BEGIN); }, E_INVALIDARG},
    {"PowerEvent4", false, [](auto& e, auto p) { return e.NotifyPowerChange(p, 4); }, S_OK},
    {"PowerEvent10", false, [](auto& e, auto p) { return e.NotifyPowerChange(p, 10); }, S_OK},
    {"PowerEvent18", false, [](auto& e, auto p) { return e.NotifyPowerChange(p, 18); }, S_OK},
    {"PowerEvent7", false, [](auto& e, auto p) { return e.NotifyPowerChange(p, 7); }, E_INVALIDARG},
    {"PowerNullPipeline", false, [](auto& e, auto) { return e.NotifyPowerChange(nullptr, 4); }, E_POINTER},
    {"PipelineInitNullPipeline", false, [](auto& e, auto) { return e.PipelineInit(nullptr); }, E_POINTER},
    {"DeactivateNeedsNoContext", false, [](auto& e, auto p) { return e.Deactivate(p); }, S_OK},
    {"ActivateNoContext", false, [](auto& e, auto p) { return e.Activate(p); }, WINBIO_E_INVALID_DEVICE_STATE},
    {"DiscardNeedsNoContext", false, [](auto& e, auto p) { return e.DiscardEnrollment(p); }, S_OK},
    {"ExtendedInfo35Bytes", true, [](auto& e, auto p) { return e.QueryExtendedInfo(p, &g_info, 35); }, E_INVALIDARG},
    {"ExtendedInfoSizeBeforeTheContext", false,
     [](auto& e, auto p) { return e.QueryExtendedInfo(p, &g_info, 35); }, E_INVALIDARG},
    {"ExtendedInfoFallbackRequirements", true,
     [](auto& e, auto p) {
       const HRESULT result = e.QueryExtendedInfo(p, &g_info, sizeof(g_info));
       const auto& r = g_info.Specific.Fingerprint.EnrollmentRequirements;
       return g_info.Factor == 8 && r.GeneralSamples == 12 && r.Center == 7 && r.LeftEdge == 1 ? result : E_FAIL;
     },
     S_OK},
    {"EnrollmentParametersTooSmall", false,
     [](auto& e, auto p) {
       WINBIO_EXTENDED_ENROLLMENT_PARAMETERS parameters{15, 1};
       return e.SetEnrollmentParameters(p, &parameters);
     },
     E_INVALIDARG},
    {"EnrollmentStatus375Bytes", true, [](auto& e, auto p) { return e.QueryExtendedEnrollmentStatus(p, &g_status, 375); },
     E_INVALIDARG},
    {"EnrollmentStatusWritesTheFactorOnly", true,
     [](auto& e, auto p) {
       std::memset(&g_status, 0xEE, sizeof(g_status));
       const HRESULT result = e.QueryExtendedEnrollmentStatus(p, &g_status, sizeof(g_status));
       return g_status.Factor == 8 && g_status.PercentComplete == 0xEEEEEEEEu ? result : E_FAIL;
     },
     S_OK},
    {"UnsupportedTestsNothing", false, [](auto& e, auto) { return e.IdentifyAll(nullptr, nullptr, nullptr); },
     E_NOTIMPL},
    {"CreateKeyUnsupported", false,
     [](auto& e, auto p) { return e.CreateKey(p, nullptr, 0, nullptr, 0, nullptr); }, E_NOTIMPL},
};

INSTANTIATE_TEST_SUITE_P(Engine, EngineMemberTests, ::testing::ValuesIn(kMemberCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Tracing never shows while the provider is off or lacks flag bit 0, and members answer the
// same either way.
TEST_F(LoadedLibrary, TracesAreSilentUnlessEnabledWithFlagBitZero) {
  const GUID provider = ferrowyn::adapter::trace::kControlGuid;
  auto adapterRecords = [&] {
    std::size_t count = 0;
    for (const auto& record : ferrowyn::trace::Captured()) count += record.controlGuid == provider ? 1 : 0;
    return count;
  };
  WINBIO_ENGINE_INTERFACE& engine = *library_->EngineInterface();
  WINBIO_PIPELINE pipeline{};
  struct Setting {
    bool enable;
    UCHAR level;
    ULONG flags;
    bool traced;
  };
  const Setting settings[] = {{false, 0, 0, false}, {true, TRACE_LEVEL_VERBOSE, 2, false},
                              {true, TRACE_LEVEL_ERROR, 1, false}, {true, TRACE_LEVEL_INFORMATION, 1, true}};
  for (const auto& s : settings) {
    if (s.enable)
      ASSERT_TRUE(ferrowyn::trace::EnableProvider(provider, s.level, s.flags));
    else
      ferrowyn::trace::DisableProvider(provider);
    ferrowyn::trace::ClearCaptured();
    EXPECT_EQ(engine.ClearContext(&pipeline), WINBIO_E_INVALID_DEVICE_STATE);
    EXPECT_EQ(adapterRecords() > 0, s.traced) << int(s.level) << " " << s.flags;
  }
  ferrowyn::trace::DisableProvider(provider);
}

}  // namespace
}  // namespace service_test
