// Modules and resources: lookup by Windows file name, find/size/load/lock, missing entries,
// newer registrations laid over older ones, and a registration made by a static object.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/Module.h"
#include "platform/win32/Win32.h"

namespace {

using ferrowyn::win32::Resource;
using ferrowyn::win32::ScopedModule;
using Bytes = std::vector<std::uint8_t>;

// Registered before main and removed after it, as a loaded library does.
const ScopedModule staticModule(u"StaticModule.dll", {Resource{{u"BINARY"}, 1, {0x5A}}});

// Registers a module of its own for each test and removes it with the fixture, so handles and
// overlays do not carry over to the next test.
class Resources : public ::testing::Test {
 protected:
  // One resource has a text type and the other a numeric type, so the lookups cover both ways of
  // naming a type.
  Resources()
      : module_(u"TestModule.dll", {Resource{{u"BINARY"}, 110, {1, 2, 3, 4, 5}},
                                    Resource{{RT_VERSION_ID}, 1, ferrowyn::win32::MakeVersionResource(1, 2, 3, 4)}}) {}
  ScopedModule module_;
};

TEST_F(Resources, ModuleIsFoundByItsNameInAnyCase) {
  EXPECT_EQ(GetModuleHandleW(u"testmodule.DLL"), module_.get());
  EXPECT_EQ(GetModuleHandleA("TESTMODULE.dll"), module_.get());
  EXPECT_EQ(GetModuleHandleW(u"TestModule"), module_.get()) << "no extension means .dll";
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetModuleHandleW(u"Other.dll"), nullptr);
  // Only a missing extension is taken as .dll; a different one is compared as written and does not
  // match.
  EXPECT_EQ(GetModuleHandleA("TestModule.exe"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // Comes from the static object above, registered before any test began.
  EXPECT_NE(GetModuleHandleW(u"StaticModule.dll"), nullptr);
}

TEST_F(Resources, FindSizeLoadLock) {
  HMODULE module = GetModuleHandleW(u"TestModule.dll");
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(110), u"BINARY");
  ASSERT_NE(found, nullptr);
  // The narrow and wide functions must lead to the same handle, with the type matched in any case.
  // In the next line "#110" is the text form of the integer id 110.
  EXPECT_EQ(FindResourceA(module, MAKEINTRESOURCEA(110), "binary"), found);
  EXPECT_EQ(FindResourceA(module, "#110", "Binary"), found);
  ASSERT_EQ(SizeofResource(module, found), 5u);
  // LoadResource gives a handle and LockResource turns it into a pointer. The bytes belong to the
  // module, so nothing is freed here.
  const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, found)));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(Bytes(bytes, bytes + 5), (Bytes{1, 2, 3, 4, 5}));

  HRSRC version = FindResourceW(module, MAKEINTRESOURCEW(1), RT_VERSION);
  ASSERT_NE(version, nullptr);
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // The root block "\\" yields the fixed version record. `info` then points into the resource's
  // own data and is not a copy.
  ASSERT_TRUE(VerQueryValueW(LockResource(LoadResource(module, version)), u"\\", reinterpret_cast<LPVOID*>(&info),
                             &length));
  // Two 16-bit parts share each field, the first in the high half: 1 and 2 give 0x00010002, 3 and
  // 4 give 0x00030004.
  EXPECT_EQ(info->dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(info->dwFileVersionLS, 0x00030004u);
}

// A lookup that must fail, with the error telling whether the type or only the id within it is
// missing.
struct MissingCase {
  const char* name;
  WORD id;
  LPCWSTR type;
  DWORD error;
};

class MissingResource : public Resources, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingResource, GivesNullAndZero) {
  const MissingCase& c = GetParam();
  HMODULE module = module_.get();
  SetLastError(ERROR_SUCCESS);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(c.id), c.type);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(GetLastError(), c.error);
  // The null result is passed on through the rest of the chain, which has to answer with zero and
  // null instead of failing hard.
  EXPECT_EQ(SizeofResource(module, found), 0u);
  EXPECT_EQ(LoadResource(module, found), nullptr);
  EXPECT_EQ(LockResource(nullptr), nullptr);
}

// "BINARY" exists but holds no id 111, so the name is missing; "FIRMWARE" and the number 10 do not
// exist as types at all, even though id 110 does under "BINARY".
INSTANTIATE_TEST_SUITE_P(
    Lookups, MissingResource,
    ::testing::Values(MissingCase{"OtherId", 111, u"BINARY", ERROR_RESOURCE_NAME_NOT_FOUND},
                      MissingCase{"OtherTextType", 110, u"FIRMWARE", ERROR_RESOURCE_TYPE_NOT_FOUND},
                      MissingCase{"NumberNotText", 110, MAKEINTRESOURCEW(10), ERROR_RESOURCE_TYPE_NOT_FOUND},
                      MissingCase{"VersionOtherId", 2, RT_VERSION, ERROR_RESOURCE_NAME_NOT_FOUND}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Resources, ModuleWithoutVersionResourceHasNone) {
  ScopedModule plain(u"Plain.dll", {Resource{{u"BINARY"}, 110, {7}}});
  EXPECT_EQ(FindResourceW(plain.get(), MAKEINTRESOURCEW(1), RT_VERSION), nullptr);
  EXPECT_EQ(FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(110), u"BINARY"), nullptr)
      << "the program's own module has no resources";
}

TEST_F(Resources, NewestRegistrationAnswersUntilItIsRemoved) {
  HMODULE original = module_.get();
  // The same name in other letter case, so it hides the fixture's module without replacing it; the
  // older registration remains underneath.
  HMODULE overlay = ferrowyn::win32::RegisterModule(u"TESTMODULE.DLL", {Resource{{u"BINARY"}, 110, {9}}});
  EXPECT_EQ(GetModuleHandleW(u"TestModule.dll"), overlay);
  HRSRC crafted = FindResourceW(overlay, MAKEINTRESOURCEW(110), u"BINARY");
  ASSERT_EQ(SizeofResource(overlay, crafted), 1u);
  // The older module has an id 110 as well, but this handle was found in the overlay.
  EXPECT_EQ(SizeofResource(original, crafted), 0u) << "a resource answers only for its own module";

  ASSERT_TRUE(ferrowyn::win32::UnregisterModule(overlay));
  // The second removal finds nothing and reports it, leaving the older registration in place.
  EXPECT_FALSE(ferrowyn::win32::UnregisterModule(overlay));
  EXPECT_EQ(GetModuleHandleW(u"TestModule.dll"), original);
  EXPECT_EQ(SizeofResource(overlay, crafted), 0u) << "a stale handle fails instead of reading freed memory";
  EXPECT_EQ(LoadResource(overlay, crafted), nullptr);
}

TEST(LoadedLibrary, RegistersWhileLoadedAndUnregistersOnUnload) {
  const std::string path = std::string(FERROWYN_LIBRARY_DIR) + "/libtest_loaded_library.so";
  // The module appears as a side effect of loading; nothing here registers it by hand.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  HMODULE module = GetModuleHandleW(u"LoadedLibrary.dll");
  ASSERT_NE(module, nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(5), u"BINARY");
  EXPECT_EQ(SizeofResource(module, found), 3u);
  // Zero only means the call worked. The lookups below need the library to be really unloaded, so
  // no other reference to it may be open.
  ASSERT_EQ(dlclose(library), 0);
  EXPECT_EQ(GetModuleHandleW(u"LoadedLibrary.dll"), nullptr);
  EXPECT_EQ(SizeofResource(module, found), 0u);
}

}  // namespace
