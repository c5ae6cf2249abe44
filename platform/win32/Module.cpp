// The module registry and GetModuleHandle.
//
// Registrations live in one list, newest last; a name lookup walks it from the end. The
// registry is created on first use and never destroyed, because libraries register from
// static constructors and unregister from static destructors, in whatever order the
// loader runs them, up to and during process exit.
#include "platform/win32/ModuleRegistry.h"

#include <algorithm>

#include "platform/base/Utf16.h"
#include "platform/win32/Win32.h"

namespace ferrowyn::win32 {

std::u16string FoldCase(std::u16string_view text) {
  std::u16string folded(text);
  for (auto& c : folded)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return folded;
}

ModuleRegistry& Modules() {
  static ModuleRegistry* registry = new ModuleRegistry;
  return *registry;
}

const RegisteredModule* ModuleRegistry::FindLocked(HMODULE module) const {
  if (module == nullptr) return &program;
  for (const auto& entry : modules)
    if (entry.get() == module) return entry.get();
  return nullptr;
}

HMODULE RegisterModule(std::u16string name, std::vector<Resource> resources) {
  auto module = std::make_unique<RegisteredModule>();
  module->name = FoldCase(name);
  for (auto& resource : resources) resource.type.text = FoldCase(resource.type.text);
  module->resources = std::move(resources);
  HMODULE handle = module.get();
  ModuleRegistry& registry = Modules();
  std::lock_guard guard(registry.lock);
  registry.modules.push_back(std::move(module));
  return handle;
}

bool UnregisterModule(HMODULE module) {
  ModuleRegistry& registry = Modules();
  std::unique_ptr<RegisteredModule> removed;
  {
    std::lock_guard guard(registry.lock);
    auto it = std::find_if(registry.modules.begin(), registry.modules.end(),
                           [module](const auto& entry) { return entry.get() == module; });
    if (it == registry.modules.end()) return false;
    removed = std::move(*it);
    registry.modules.erase(it);
  }
  return true;
}

}  // namespace ferrowyn::win32

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  using namespace ferrowyn::win32;
  if (moduleName == nullptr) return &Modules().program;
  std::u16string name = FoldCase(std::u16string_view(moduleName, ferrowyn::text::WideLength(moduleName)));
  // As on Windows, a name without an extension means a library.
  if (name.find(u'.') == std::u16string::npos) name += u".DLL";
  ModuleRegistry& registry = Modules();
  std::lock_guard guard(registry.lock);
  for (auto it = registry.modules.rbegin(); it != registry.modules.rend(); ++it)
    if ((*it)->name == name) return it->get();
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
  if (moduleName == nullptr) return GetModuleHandleW(nullptr);
  const std::u16string name = ferrowyn::text::FromUtf8(moduleName);
  return GetModuleHandleW(name.c_str());
}
