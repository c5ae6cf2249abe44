// `ferrowyn list [--account SID]` and `ferrowyn delete [--account SID] [--finger N|any]` /
// `ferrowyn delete --all`: the storage's records through the service's unit.
//
// list prints count= and one record= line per enrolment (account=, finger=, kind=). delete
// removes the account's SID enrolments of the finger and its secure enrolments (by their
// identifiers, from the service's map); --all deletes every enrolment and template.
#include <cstdio>
#include <cstring>

#include "host/ferrowyn/Commands.h"
#include "host/ferrowyn/HresultText.h"
#include "host/ferrowyn/MainJob.h"
#include "host/ferrowyn/SidText.h"

namespace ferrowyn::tool {
namespace {

const char* KindName(WINBIO_IDENTITY_TYPE type) {
  switch (type) {
    case WINBIO_ID_TYPE_SID:
      return "account";
    case WINBIO_ID_TYPE_SECURE_ID:
      return "secure";
    case WINBIO_ID_TYPE_GUID:
      return "guid";
    default:
      return "other";
  }
}

WINBIO_IDENTITY SecureIdentity(const std::array<std::uint8_t, 32>& id) {
  WINBIO_IDENTITY identity{};
  identity.Type = WINBIO_ID_TYPE_SECURE_ID;
  std::memcpy(identity.Value.SecureId, id.data(), id.size());
  return identity;
}

// Walks the result set of the last query; one line per record.
std::size_t PrintResults(service::BiometricUnit& unit, const service::EnrollmentMap& map) {
  WINBIO_PIPELINE* pipeline = unit.Pipeline();
  WINBIO_STORAGE_INTERFACE& storage = *pipeline->StorageInterface;
  std::size_t printed = 0;
  if (FAILED(unit.Logged("Storage.FirstRecord", storage.FirstRecord(pipeline)))) return 0;
  do {
    WINBIO_STORAGE_RECORD record{};
    const HRESULT current = unit.Logged("Storage.GetCurrentRecord", storage.GetCurrentRecord(pipeline, &record));
    if (current == WINBIO_E_CANCELED) {
      std::printf("record=%zu account=unknown finger=? kind=secure\n", printed++);  // a hashed identifier
    } else if (SUCCEEDED(current) && record.Identity != nullptr) {
      std::printf("record=%zu account=%s finger=%s kind=%s\n", printed++, AccountText(*record.Identity, map).c_str(),
                  FingerName(record.SubFactor).c_str(), KindName(record.Identity->Type));
    }
  } while (unit.Logged("Storage.NextRecord", storage.NextRecord(pipeline)) == S_OK);
  return printed;
}

}  // namespace

int RunList(const Options& options) {
  MainJobRun run(options);
  if (!run.Open(true)) return 1;
  service::BiometricUnit& unit = run.Unit();
  WINBIO_PIPELINE* pipeline = run.Pipeline();
  const service::EnrollmentMap& map = run.Map();
  std::size_t count = 0;
  HRESULT failed = S_OK;
  unit.Run([&] {
    WINBIO_STORAGE_INTERFACE& storage = *pipeline->StorageInterface;
    unit.Logged("Storage.ClearContext", storage.ClearContext(pipeline));
    HRESULT query = S_OK;
    if (options.account.empty()) {
      query = unit.Logged("Storage.QueryByContent", storage.QueryByContent(pipeline, WINBIO_SUBTYPE_ANY, nullptr, 0));
      if (query == S_OK) count += PrintResults(unit, map);
    } else {
      WINBIO_IDENTITY account = AccountIdentity(options.account);
      query = unit.Logged("Storage.QueryBySubject", storage.QueryBySubject(pipeline, &account, WINBIO_SUBTYPE_ANY));
      if (query == S_OK) count += PrintResults(unit, map);
      // The account's secure enrolments, as far as the database still holds them.
      for (const service::SecureEnrollment& entry : map.Entries()) {
        if (entry.account != options.account) continue;
        WINBIO_IDENTITY secure = SecureIdentity(entry.id);
        if (storage.QueryBySubject(pipeline, &secure, entry.finger) != S_OK) continue;
        std::printf("record=%zu account=%s finger=%u kind=secure\n", count++,
                    FormatSid(entry.account).value_or("unknown").c_str(), entry.finger);
      }
    }
    if (FAILED(query) && query != WINBIO_E_DATABASE_NO_RESULTS) failed = query;
  });
  if (FAILED(failed)) {
    std::printf("result=failed\n%s\n", DescribeHresult(failed).c_str());
    return 1;
  }
  std::printf("count=%zu\n", count);
  return 0;
}

int RunDelete(const Options& options) {
  MainJobRun run(options);
  if (!run.Open(true)) return 1;
  service::BiometricUnit& unit = run.Unit();
  WINBIO_PIPELINE* pipeline = run.Pipeline();
  service::EnrollmentMap& map = run.Map();
  std::size_t deleted = 0;
  HRESULT last = WINBIO_E_DATABASE_NO_SUCH_RECORD;
  // The storage reads file and table afresh after its ClearContext.
  const auto remove = [&](WINBIO_IDENTITY identity, WINBIO_BIOMETRIC_SUBTYPE finger) {
    WINBIO_STORAGE_INTERFACE& storage = *pipeline->StorageInterface;
    unit.Logged("Storage.ClearContext", storage.ClearContext(pipeline));
    const HRESULT result = unit.Logged("Storage.DeleteRecord", storage.DeleteRecord(pipeline, &identity, finger));
    if (result == S_OK) ++deleted;
    if (result != WINBIO_E_DATABASE_NO_SUCH_RECORD || last == WINBIO_E_DATABASE_NO_SUCH_RECORD) last = result;
    return result;
  };
  unit.Run([&] {
    if (options.all) {
      WINBIO_IDENTITY everyone{};
      everyone.Type = WINBIO_ID_TYPE_WILDCARD;
      everyone.Value.Wildcard = WINBIO_IDENTITY_WILDCARD;
      if (remove(everyone, WINBIO_SUBTYPE_ANY) == S_OK) map.Clear();
      return;
    }
    remove(AccountIdentity(options.account), options.finger);
    const std::vector<service::SecureEnrollment> entries = map.Entries();
    for (const service::SecureEnrollment& entry : entries) {
      if (entry.account != options.account || (options.finger != WINBIO_SUBTYPE_ANY && entry.finger != options.finger))
        continue;
      const HRESULT result = remove(SecureIdentity(entry.id), entry.finger);
      if (result == S_OK || result == WINBIO_E_DATABASE_NO_SUCH_RECORD) map.Remove(entry.id);
    }
  });
  if (!map.Save()) std::fprintf(stderr, "ferrowyn: the map of secure enrolments could not be saved\n");
  if (deleted != 0) {
    std::printf("result=deleted\ndeleted=%zu\n", deleted);
    return 0;
  }
  std::printf("result=failed\n%s\n", DescribeHresult(last).c_str());
  return 1;
}

}  // namespace ferrowyn::tool
