// Named pipes of the stand-in (see NamedPipe.h): one process-wide table of pipe names with
// their FIFO and instance count, and a pipe-instance object in the handle table that gives
// its instance back when its handle is closed.
#include "platform/win32/NamedPipe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/Utf16.h"
#include "platform/win32/FileErrors.h"
#include "platform/win32/Handles.h"
#include "platform/win32/PathMap.h"

namespace ferrowyn::win32 {
namespace {

struct PipeName {
  std::filesystem::path fifo;
  std::size_t instances = 0;
  DWORD maxInstances = 0;
};

struct PipeTable {
  std::mutex lock;
  std::map<std::string, PipeName> names;  // by the pipe's name, folded to upper case
};

PipeTable& Pipes() {
  static PipeTable* table = new PipeTable;  // never destroyed: handles may close at exit
  return *table;
}

class PipeInstance final : public KernelObject {
 public:
  explicit PipeInstance(std::string key) : key_(std::move(key)) {}
  ~PipeInstance() override { Release(); }
  void OnClose() override { Release(); }

 private:
  void Release() {
    std::lock_guard guard(releaseLock_);
    if (released_) return;
    released_ = true;
    PipeTable& table = Pipes();
    std::lock_guard tableGuard(table.lock);
    const auto entry = table.names.find(key_);
    if (entry == table.names.end()) return;
    if (--entry->second.instances == 0) {
      ::unlink(entry->second.fifo.c_str());
      table.names.erase(entry);
    }
  }

  std::mutex releaseLock_;
  bool released_ = false;
  const std::string key_;
};

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The name after "\\.\pipe\", or false when the text is not a pipe name.
bool PipeLeaf(const std::string& name, std::string& leaf) {
  constexpr std::size_t kPrefix = 9;  // \\.\pipe\ .
  if (name.size() <= kPrefix) return false;
  if (!IsSeparator(name[0]) || !IsSeparator(name[1]) || name[2] != '.' || !IsSeparator(name[3]) ||
      Upper(name.substr(4, 4)) != "PIPE" || !IsSeparator(name[8]))
    return false;
  leaf = name.substr(kPrefix);
  for (char c : leaf)
    if (IsSeparator(c) || c == '\0') return false;
  return leaf != "." && leaf != "..";
}

}  // namespace

std::size_t NamedPipeInstances(LPCWSTR name) {
  PipeTable& table = Pipes();
  std::lock_guard guard(table.lock);
  const auto entry = table.names.find(Upper(text::ToUtf8(name)));
  return entry == table.names.end() ? 0 : entry->second.instances;
}

}  // namespace ferrowyn::win32

HANDLE CreateNamedPipeW(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD /*outBufferSize*/,
                        DWORD /*inBufferSize*/, DWORD /*defaultTimeOut*/,
                        LPSECURITY_ATTRIBUTES /*securityAttributes*/) {
  using namespace ferrowyn::win32;
  if (FailWithLastError("CreateNamedPipeW")) return INVALID_HANDLE_VALUE;
  const std::string text = ferrowyn::text::ToUtf8(name);
  std::string leaf;
  if (!PipeLeaf(text, leaf)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  const bool messageRead = (pipeMode & PIPE_READMODE_MESSAGE) != 0;
  const bool messageType = (pipeMode & PIPE_TYPE_MESSAGE) != 0;
  if ((openMode & PIPE_ACCESS_DUPLEX) == 0 || (messageRead && !messageType) || maxInstances == 0 ||
      maxInstances > PIPE_UNLIMITED_INSTANCES) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }

  const std::string key = Upper(text);
  PipeTable& table = Pipes();
  std::unique_lock guard(table.lock);
  auto entry = table.names.find(key);
  if (entry != table.names.end()) {
    if (entry->second.instances >= entry->second.maxInstances) {
      SetLastError(ERROR_PIPE_BUSY);
      return INVALID_HANDLE_VALUE;
    }
  } else {
    const std::filesystem::path fifo = MapPath("\\\\.\\Pipe\\" + leaf);
    std::error_code ignored;
    std::filesystem::create_directories(fifo.parent_path(), ignored);
    ::unlink(fifo.c_str());  // a FIFO left by a process that ended without closing its pipe
    if (::mkfifo(fifo.c_str(), 0600) != 0) {
      SetLastError(errno == ENAMETOOLONG ? ERROR_INVALID_NAME : ERROR_GEN_FAILURE);
      return INVALID_HANDLE_VALUE;
    }
    entry = table.names.emplace(key, PipeName{fifo, 0, maxInstances}).first;
  }
  ++entry->second.instances;
  guard.unlock();
  const HANDLE handle = InsertHandle(std::make_shared<PipeInstance>(key));
  SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL DisconnectNamedPipe(HANDLE namedPipe) {
  using namespace ferrowyn::win32;
  if (FailWithLastError("DisconnectNamedPipe")) return FALSE;
  if (!ReferenceHandleAs<PipeInstance>(namedPipe)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // No client ever connects to a pipe of the stand-in, so there is nothing to break off.
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
