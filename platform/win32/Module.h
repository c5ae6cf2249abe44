// Modules, their resources and the version resource, as the driver finds its own.
//
// Linux libraries have no resource section, so a library registers its resources with the
// stand-in under its Windows file name ("FerrowynDriver.dll"), usually from a static
// object: RegisterModule in its constructor, UnregisterModule in its destructor, which is
// safe during dlopen, dlclose and process exit. The registry copies the bytes, so nothing
// points into a library after it is unloaded. A name may be registered more than once; the
// newest registration answers, so a test can lay crafted resources over a library's own
// and take them away again.
//
// A resource is a (type, id) entry. Types are numbers (RT_VERSION) or texts ("BINARY");
// texts and module names match without regard to case, as on Windows. HRSRC and HGLOBAL
// stay valid until their module is unregistered.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/WinTypes.h"

#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)
constexpr WORD RT_VERSION_ID = 16;
#define RT_VERSION MAKEINTRESOURCEW(RT_VERSION_ID)

// Module handles. Null asks for the program's own module, which has no resources.
HMODULE GetModuleHandleW(LPCWSTR moduleName);
HMODULE GetModuleHandleA(LPCSTR moduleName);

// Resources. A name or type is MAKEINTRESOURCE(n), a text, or "#n" for the number n.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
DWORD SizeofResource(HMODULE module, HRSRC resource);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL resourceData);

// The fixed part of a version resource.
struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // VS_FFI_SIGNATURE
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);
static_assert(offsetof(VS_FIXEDFILEINFO, dwFileVersionMS) == 8 && offsetof(VS_FIXEDFILEINFO, dwFileVersionLS) == 12);
static_assert(offsetof(VS_FIXEDFILEINFO, dwFileDateLS) == 48);
constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;

// Finds a value in a version block. Only the root block u"\\" (the VS_FIXEDFILEINFO) is
// kept here. Fails on a null argument, an unknown sub-block, a block that is malformed or
// shorter than it must be, and a block that is not 4-byte aligned; nothing past the
// block's stated length is read (the two bytes of that length are always read). On
// success *buffer points at the VS_FIXEDFILEINFO inside the block and *length is 52.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);

namespace ferrowyn::win32 {

// A resource type: a number, or a text when text is not empty.
struct ResourceType {
  constexpr ResourceType(WORD id) : number(id) {}
  ResourceType(std::u16string_view name) : text(name) {}
  WORD number = 0;
  std::u16string text;
};

struct Resource {
  ResourceType type;
  WORD id;
  std::vector<std::uint8_t> bytes;
};

// Registers a module under its Windows file name; the handle names this registration.
HMODULE RegisterModule(std::u16string name, std::vector<Resource> resources);
// Removes one registration; false when the handle names none.
bool UnregisterModule(HMODULE module);

// A registration that lasts as long as the object: a static one registers a library's
// resources while it is loaded.
class ScopedModule {
 public:
  ScopedModule(std::u16string name, std::vector<Resource> resources)
      : module_(RegisterModule(std::move(name), std::move(resources))) {}
  ~ScopedModule() { UnregisterModule(module_); }
  ScopedModule(const ScopedModule&) = delete;
  ScopedModule& operator=(const ScopedModule&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

// Version block layout (all little-endian):
//   0  u16 wLength       total length of the block in bytes
//   2  u16 wValueLength  52, the size of VS_FIXEDFILEINFO
//   4  u16 wType         0 (binary value)
//   6  16 wide chars     u"VS_VERSION_INFO" and its terminating zero
//  38  2 bytes           zero padding to a 4-byte boundary
//  40  VS_FIXEDFILEINFO
constexpr std::size_t kVersionInfoFixedOffset = 40;
constexpr std::size_t kVersionBlockSize = kVersionInfoFixedOffset + sizeof(VS_FIXEDFILEINFO);

// A version block stating file and product version major.minor.build.revision.
std::vector<std::uint8_t> MakeVersionResource(WORD major, WORD minor, WORD build, WORD revision);

}  // namespace ferrowyn::win32
