// The unit's database place, as the service keeps it: the folder registered for the
// database exists before the storage adapter is asked to open or create the file there
// (the adapter never creates folders), and one database file serves one unit only. Two
// units on one file would each rewrite it from their own records, and the records one of
// them lost would cost their templates at the next open, so the second unit is refused.
#pragma once

#include <string>

#include "platform/winbio/WinBioAdapter.h"

namespace ferrowyn::service {

class DatabaseClaim {
 public:
  DatabaseClaim() = default;
  DatabaseClaim(const DatabaseClaim&) = delete;
  DatabaseClaim& operator=(const DatabaseClaim&) = delete;
  ~DatabaseClaim() { Release(); }

  // Creates the folders of `filePath` below the root and claims the file for this unit.
  // S_OK also when this claim holds it already; HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)
  // while another unit of the process holds it; the folder's creation error otherwise.
  HRESULT Take(const std::u16string& filePath);
  void Release();

 private:
  std::string key_;  // the file's place on this machine, empty while nothing is claimed
};

}  // namespace ferrowyn::service
