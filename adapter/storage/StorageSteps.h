// The steps several storage members share: loading the database file into `Records`,
// writing `Records` back, and purging this host's templates from the device.
#pragma once

#include "adapter/storage/DatabaseFile.h"
#include "adapter/storage/StorageContext.h"

namespace ferrowyn::storage {

// Reads the file named by `FilePath` into `Records`. Without a stored path the file counts
// as one that cannot be opened. An empty file reads as every record free only where
// `emptyIsFree` says the caller may take it so; otherwise it is corrupted.
DatabaseFileRead LoadRecords(StorageContext& c, bool emptyIsFree);
inline bool Loaded(DatabaseFileRead outcome) { return outcome == DatabaseFileRead::Read; }

// Writes `Records` whole to the file named by `FilePath`; ERROR_SUCCESS or the Win32 error.
DWORD StoreRecords(StorageContext& c);

// Deletes this host's templates: on a host-bound device every used slot of `TemplateTable`
// that carries this host's id (the first failure ends the purge and is returned), else
// every slot at once (a failure is returned only with `reportAllSlotFailure`, else traced).
ULONG PurgeHostTemplates(StorageContext& c, bool reportAllSlotFailure = false);

// Keeps the adapter's own copy of a database path; false when there is no memory for it.
bool StoreFilePath(StorageContext& c, LPCWSTR path);

}  // namespace ferrowyn::storage
