// Inside the module stand-in: the registry that Module.cpp keeps and Resources.cpp reads.
#pragma once

#include <memory>
#include <mutex>

#include "platform/win32/Module.h"

namespace ferrowyn::win32 {

struct RegisteredModule {
  std::u16string name;              // upper case
  std::vector<Resource> resources;  // text types in upper case
};

struct ModuleRegistry {
  std::mutex lock;
  std::vector<std::unique_ptr<RegisteredModule>> modules;  // oldest first
  RegisteredModule program;                                // answers a null module name

  // The registered module a handle names (null names the program), or null.
  const RegisteredModule* FindLocked(HMODULE module) const;
};

ModuleRegistry& Modules();
// ASCII upper case, as Windows compares module and resource names.
std::u16string FoldCase(std::u16string_view text);

}  // namespace ferrowyn::win32
