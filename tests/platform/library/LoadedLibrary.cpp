// A library that registers its resources for as long as it is loaded, as the driver
// library does: a static registration made when dlopen runs its constructors and taken
// away when dlclose runs its destructors.
#include "platform/win32/Module.h"

namespace {

using ferrowyn::win32::Resource;

const ferrowyn::win32::ScopedModule registration(
    u"LoadedLibrary.dll", {Resource{{u"BINARY"}, 5, {1, 2, 3}},
                           Resource{{RT_VERSION_ID}, 1, ferrowyn::win32::MakeVersionResource(2, 0, 0, 1)}});

}  // namespace
