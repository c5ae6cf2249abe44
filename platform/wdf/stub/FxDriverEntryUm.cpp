// The framework's entry stub, linked into the driver library as its only export: binds
// the library to the user-mode framework 2.15 ("WUDFx02000"), binds the class extensions
// (this driver declares none) and calls the driver's DriverEntry.
//
// The stub is a static library: link it whole into the driver (for instance with
// $<LINK_LIBRARY:WHOLE_ARCHIVE,FerrowynWdfStub>), since nothing in the driver refers to it.
#include "platform/wdf/FxBind.h"

extern "C" __attribute__((visibility("default"))) NTSTATUS FxDriverEntryUm(PVOID loaderInterface, PVOID context,
                                                                            PDRIVER_OBJECT driverObject,
                                                                            PUNICODE_STRING registryPath) {
  UNREFERENCED_PARAMETER(context);
  const NTSTATUS status = FxBindFrameworkLibrary(loaderInterface, driverObject, u"WUDFx02000", 2, 15);
  if (!NT_SUCCESS(status)) return status;
  return DriverEntry(driverObject, registryPath);
}
