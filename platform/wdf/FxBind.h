// Binding a driver library to the framework, as the framework's entry stub does it before
// it calls DriverEntry. The stub (stub/FxDriverEntryUm.cpp, linked into the driver) and a
// test's own entry function call this with the arguments LoadDriver gave them.
#pragma once

#include "platform/wdf/Wdf.h"

// Binds the library being loaded (loaderInterface and driverObject as LoadDriver passed
// them) to framework library `libraryName` of version major.minor. This framework is
// "WUDFx02000" 2.15: another name gives STATUS_OBJECT_NAME_NOT_FOUND, another major version
// or a newer minor one STATUS_NOT_SUPPORTED. Framework calls before binding stop the process.
extern "C" NTSTATUS FxBindFrameworkLibrary(PVOID loaderInterface, PDRIVER_OBJECT driverObject, PCWSTR libraryName,
                                           ULONG majorVersion, ULONG minorVersion);
