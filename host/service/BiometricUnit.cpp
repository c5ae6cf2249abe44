// A biometric unit's life cycle and operations, in the orders the Biometric Service calls
// the members: configure (sensor, engine, storage Attach; extended information; storage
// init, database open, engine and sensor init), activate (storage, engine, sensor), each
// operation after ClearContext on all three, deactivate (sensor, engine, storage) and tear
// down (cleanup, close the database, Detach storage, engine, sensor, close the handle).
#include "host/service/BiometricUnit.h"

#include <cstdio>

#include "platform/io/DeviceIo.h"
#include "platform/win32/Handles.h"
#include "platform/win32/Win32.h"

namespace ferrowyn::service {
namespace {

std::string Hex(HRESULT value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(value));
  return text;
}

}  // namespace

BiometricUnit::BiometricUnit(AdapterLibrary& library, UnitOptions options)
    : library_(library), options_(std::move(options)) {
  pipeline_.SensorHandle = INVALID_HANDLE_VALUE;
  pipeline_.EngineHandle = INVALID_HANDLE_VALUE;
  pipeline_.StorageHandle = INVALID_HANDLE_VALUE;
  pipeline_.SensorInterface = library_.SensorInterface();
  pipeline_.EngineInterface = library_.EngineInterface();
  pipeline_.StorageInterface = library_.StorageInterface();
  captureStep_ = [](BiometricUnit& unit, WINBIO_BIR_PURPOSE purpose, WINBIO_REJECT_DETAIL* rejectDetail) {
    return unit.SensorCaptureCycle(purpose, rejectDetail);
  };
}

BiometricUnit::~BiometricUnit() {
  if (active_) Deactivate();
  TearDown();
}

HRESULT BiometricUnit::Logged(const char* member, HRESULT result) {
  std::lock_guard guard(logLock_);
  callLog_.push_back(std::string(member) + " = " + Hex(result));
  return result;
}

std::vector<std::string> BiometricUnit::CallLog() const {
  std::lock_guard guard(logLock_);
  return callLog_;
}

void BiometricUnit::ClearCallLog() {
  std::lock_guard guard(logLock_);
  callLog_.clear();
}

HRESULT BiometricUnit::OpenSensor() {
  if (pipeline_.SensorHandle != INVALID_HANDLE_VALUE) return S_OK;
  const std::vector<std::u16string> paths = ferrowyn::io::GetDeviceInterfacePaths(GUID_DEVINTERFACE_BIOMETRIC_READER);
  if (paths.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  const HANDLE handle = CreateFileW(paths.front().c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
  pipeline_.SensorHandle = handle;
  return S_OK;
}

HRESULT BiometricUnit::Configure() {
  HRESULT result = S_OK;
  Run([&] {
    WINBIO_PIPELINE* pipeline = &pipeline_;
    const UnitAdapters& use = options_.adapters;
    if (use.sensor) {
      result = Logged("Sensor.Attach", pipeline->SensorInterface->Attach(pipeline));
      if (FAILED(result)) return;
      sensorAttached_ = true;
    }
    result = Logged("Engine.Attach", pipeline->EngineInterface->Attach(pipeline));
    if (FAILED(result)) return;
    engineAttached_ = true;
    if (use.storage) {
      result = Logged("Storage.Attach", pipeline->StorageInterface->Attach(pipeline));
      if (FAILED(result)) return;
      storageAttached_ = true;
    }

    if (use.sensor) {
      WINBIO_EXTENDED_SENSOR_INFO sensorInfo{};
      result = Logged("Sensor.QueryExtendedInfo",
                      pipeline->SensorInterface->QueryExtendedInfo(pipeline, &sensorInfo, sizeof(sensorInfo)));
      if (FAILED(result)) return;
    }
    WINBIO_EXTENDED_ENGINE_INFO engineInfo{};
    result = Logged("Engine.QueryExtendedInfo",
                    pipeline->EngineInterface->QueryExtendedInfo(pipeline, &engineInfo, sizeof(engineInfo)));
    if (FAILED(result)) return;
    if (use.storage) {
      WINBIO_EXTENDED_STORAGE_INFO storageInfo{};
      result = Logged("Storage.QueryExtendedInfo",
                      pipeline->StorageInterface->QueryExtendedInfo(pipeline, &storageInfo, sizeof(storageInfo)));
      if (FAILED(result)) return;
      result = Logged("Storage.PipelineInit", pipeline->StorageInterface->PipelineInit(pipeline));
      if (FAILED(result)) return;
      result = OpenDatabase();
      if (FAILED(result)) return;
    }
    result = Logged("Engine.PipelineInit", pipeline->EngineInterface->PipelineInit(pipeline));
    if (FAILED(result)) return;
    if (use.sensor) result = Logged("Sensor.PipelineInit", pipeline->SensorInterface->PipelineInit(pipeline));
  });
  return result;
}

// Runs on the unit thread. A database that opening does not find is created when the
// registration says so, then opened: creating it does not remember its path.
HRESULT BiometricUnit::OpenDatabase() {
  WINBIO_PIPELINE* pipeline = &pipeline_;
  DatabaseRegistration& database = options_.database;
  if (database.dataFormat == GUID{}) {
    WINBIO_REGISTERED_FORMAT standard{};
    Logged("Engine.QueryPreferredFormat",
           pipeline->EngineInterface->QueryPreferredFormat(pipeline, &standard, &database.dataFormat));
  }
  HRESULT result = Logged("Storage.OpenDatabase",
                          pipeline->StorageInterface->OpenDatabase(pipeline, &database.databaseId,
                                                                   database.filePath.c_str(), u""));
  if (result == WINBIO_E_DATABASE_CANT_FIND && database.autoCreate) {
    result = Logged("Storage.CreateDatabase",
                    pipeline->StorageInterface->CreateDatabase(pipeline, &database.databaseId, WINBIO_TYPE_FINGERPRINT,
                                                               &database.dataFormat, database.filePath.c_str(), u"",
                                                               0, 0));
    if (FAILED(result)) return result;
    result = Logged("Storage.OpenDatabase",
                    pipeline->StorageInterface->OpenDatabase(pipeline, &database.databaseId,
                                                             database.filePath.c_str(), u""));
  }
  if (SUCCEEDED(result)) databaseOpen_ = true;
  return result;
}

HRESULT BiometricUnit::Activate() {
  HRESULT result = S_OK;
  Run([&] {
    WINBIO_PIPELINE* pipeline = &pipeline_;
    if (storageAttached_) {
      result = Logged("Storage.Activate", pipeline->StorageInterface->Activate(pipeline));
      if (FAILED(result)) return;
    }
    result = Logged("Engine.Activate", pipeline->EngineInterface->Activate(pipeline));
    if (FAILED(result)) return;
    if (sensorAttached_) {
      result = Logged("Sensor.Activate", pipeline->SensorInterface->Activate(pipeline));
      if (FAILED(result)) return;
      WINBIO_SENSOR_STATUS status = 0;
      result = Logged("Sensor.QueryStatus", pipeline->SensorInterface->QueryStatus(pipeline, &status));
      if (FAILED(result)) return;
    }
    active_ = true;
  });
  return result;
}

HRESULT BiometricUnit::Deactivate() {
  HRESULT first = S_OK;
  Run([&] {
    WINBIO_PIPELINE* pipeline = &pipeline_;
    auto keep = [&first](HRESULT result) {
      if (SUCCEEDED(first) && FAILED(result)) first = result;
    };
    if (sensorAttached_) keep(Logged("Sensor.Deactivate", pipeline->SensorInterface->Deactivate(pipeline)));
    if (engineAttached_) keep(Logged("Engine.Deactivate", pipeline->EngineInterface->Deactivate(pipeline)));
    if (storageAttached_) keep(Logged("Storage.Deactivate", pipeline->StorageInterface->Deactivate(pipeline)));
    active_ = false;
  });
  return first;
}

HRESULT BiometricUnit::TearDown() {
  HRESULT first = S_OK;
  Run([&] {
    WINBIO_PIPELINE* pipeline = &pipeline_;
    auto keep = [&first](HRESULT result) {
      if (SUCCEEDED(first) && FAILED(result)) first = result;
    };
    if (sensorAttached_) keep(Logged("Sensor.PipelineCleanup", pipeline->SensorInterface->PipelineCleanup(pipeline)));
    if (engineAttached_) keep(Logged("Engine.PipelineCleanup", pipeline->EngineInterface->PipelineCleanup(pipeline)));
    if (storageAttached_) {
      keep(Logged("Storage.PipelineCleanup", pipeline->StorageInterface->PipelineCleanup(pipeline)));
      if (databaseOpen_) keep(Logged("Storage.CloseDatabase", pipeline->StorageInterface->CloseDatabase(pipeline)));
      databaseOpen_ = false;
      keep(Logged("Storage.Detach", pipeline->StorageInterface->Detach(pipeline)));
      storageAttached_ = false;
    }
    if (engineAttached_) {
      keep(Logged("Engine.Detach", pipeline->EngineInterface->Detach(pipeline)));
      engineAttached_ = false;
    }
    if (sensorAttached_) {
      keep(Logged("Sensor.Detach", pipeline->SensorInterface->Detach(pipeline)));
      sensorAttached_ = false;
    }
    if (pipeline->SensorHandle != INVALID_HANDLE_VALUE) {
      CloseHandle(pipeline->SensorHandle);
      pipeline->SensorHandle = INVALID_HANDLE_VALUE;
    }
  });
  return first;
}

HRESULT BiometricUnit::ClearContexts() {
  HRESULT result = S_OK;
  Run([&] {
    WINBIO_PIPELINE* pipeline = &pipeline_;
    if (sensorAttached_) {
      result = Logged("Sensor.ClearContext", pipeline->SensorInterface->ClearContext(pipeline));
      if (FAILED(result)) return;
    }
    result = Logged("Engine.ClearContext", pipeline->EngineInterface->ClearContext(pipeline));
    if (FAILED(result)) return;
    if (storageAttached_) result = Logged("Storage.ClearContext", pipeline->StorageInterface->ClearContext(pipeline));
  });
  return result;
}

HRESULT BiometricUnit::SensorCaptureCycle(WINBIO_BIR_PURPOSE purpose, WINBIO_REJECT_DETAIL* rejectDetail) {
  WINBIO_PIPELINE* pipeline = &pipeline_;
  LPOVERLAPPED overlapped = nullptr;
  HRESULT result = Logged("Sensor.StartCapture", pipeline->SensorInterface->StartCapture(pipeline, purpose, &overlapped));
  if (FAILED(result)) return result;
  // The event is signalled also when the request completed at once.
  if (overlapped != nullptr) WaitForSingleObject(overlapped->hEvent, INFINITE);
  result = Logged("Sensor.FinishCapture", pipeline->SensorInterface->FinishCapture(pipeline, rejectDetail));
  if (FAILED(result)) return result;
  return Logged("Sensor.PushDataToEngine",
                pipeline->SensorInterface->PushDataToEngine(pipeline, purpose, 0, rejectDetail));
}

HRESULT BiometricUnit::Cancel() {
  if (!sensorAttached_) return S_OK;
  return Logged("Sensor.Cancel", pipeline_.SensorInterface->Cancel(&pipeline_));
}

MatchOutcome BiometricUnit::Verify(const WINBIO_IDENTITY& identity, WINBIO_BIOMETRIC_SUBTYPE subFactor) {
  MatchOutcome outcome;
  outcome.result = ClearContexts();
  if (FAILED(outcome.result)) return outcome;
  Run([&] {
    outcome.result = captureStep_(*this, WINBIO_PURPOSE_VERIFY, &outcome.rejectDetail);
    if (FAILED(outcome.result)) return;
    WINBIO_IDENTITY given = identity;
    PUCHAR payload = nullptr;
    SIZE_T payloadSize = 0;
    PUCHAR hash = nullptr;
    SIZE_T hashSize = 0;
    outcome.result = Logged("Engine.VerifyFeatureSet",
                            pipeline_.EngineInterface->VerifyFeatureSet(&pipeline_, &given, subFactor, &outcome.match,
                                                                        &payload, &payloadSize, &hash, &hashSize,
                                                                        &outcome.rejectDetail));
  });
  return outcome;
}

MatchOutcome BiometricUnit::Identify() {
  MatchOutcome outcome;
  outcome.result = ClearContexts();
  if (FAILED(outcome.result)) return outcome;
  Run([&] {
    outcome.result = captureStep_(*this, WINBIO_PURPOSE_IDENTIFY, &outcome.rejectDetail);
    if (FAILED(outcome.result)) return;
    PUCHAR payload = nullptr;
    SIZE_T payloadSize = 0;
    PUCHAR hash = nullptr;
    SIZE_T hashSize = 0;
    outcome.result = Logged("Engine.IdentifyFeatureSet",
                            pipeline_.EngineInterface->IdentifyFeatureSet(&pipeline_, &outcome.identity,
                                                                          &outcome.subFactor, &payload, &payloadSize,
                                                                          &hash, &hashSize, &outcome.rejectDetail));
    if (outcome.result == S_OK && storageAttached_ && options_.crossCheckIdentities) {
      // Only a definite "no such record" overrules the chip; a storage that cannot tell does not.
      const HRESULT known = Logged("Storage.QueryBySubject",
                                   pipeline_.StorageInterface->QueryBySubject(&pipeline_, &outcome.identity,
                                                                              outcome.subFactor));
      if (known == WINBIO_E_DATABASE_NO_RESULTS) {
        outcome.result = WINBIO_E_UNKNOWN_ID;
        outcome.identity = WINBIO_IDENTITY{};
      }
    }
  });
  return outcome;
}

MatchOutcome BiometricUnit::IdentifyAuthenticated(const std::array<std::uint8_t, 32>& nonce) {
  MatchOutcome outcome;
  outcome.result = ClearContexts();
  if (FAILED(outcome.result)) return outcome;
  Run([&] {
    outcome.result = captureStep_(*this, WINBIO_PURPOSE_IDENTIFY, &outcome.rejectDetail);
    if (FAILED(outcome.result)) return;
    PUCHAR authentication = nullptr;
    SIZE_T authenticationSize = 0;
    outcome.result = Logged("Engine.IdentifyFeatureSetAuthenticated",
                            pipeline_.EngineInterface->IdentifyFeatureSetAuthenticated(
                                &pipeline_, nonce.data(), nonce.size(), &outcome.identity, &outcome.subFactor,
                                &outcome.rejectDetail, &authentication, &authenticationSize));
    // The engine's buffer is refilled by its next identification: keep a copy.
    if (SUCCEEDED(outcome.result) && authentication != nullptr && authenticationSize <= outcome.authentication.size()) {
      for (SIZE_T i = 0; i < authenticationSize; ++i) outcome.authentication[i] = authentication[i];
      outcome.authenticationSize = authenticationSize;
    }
  });
  return outcome;
}

}  // namespace ferrowyn::service
