// The named exchange locks of the driver (ProtocolLock of the protocol object, ChannelLock
// of the device channel): critical sections, recursive as on Windows, so a command that
// makes two exchanges can hold its lock across both.
//
// ExchangeLockHold enters a lock for one scope. It also keeps the driver's rule that no
// thread holds both exchange locks: a thread that already holds one of them and asks for
// the other stops a debug build at once.
#pragma once

#include "platform/win32/Win32.h"

class ExchangeLock {
 public:
  ExchangeLock() { InitializeCriticalSection(&section_); }
  ~ExchangeLock() { Delete(); }
  ExchangeLock(const ExchangeLock&) = delete;
  ExchangeLock& operator=(const ExchangeLock&) = delete;

  // Deletes the section now (the object may live on until its owner frees it). A second
  // call does nothing.
  void Delete() {
    if (section_.Impl != nullptr) DeleteCriticalSection(&section_);
    section_.Impl = nullptr;
  }

 private:
  friend class ExchangeLockHold;
  CRITICAL_SECTION section_{};
};

class ExchangeLockHold {
 public:
  explicit ExchangeLockHold(ExchangeLock& lock);
  ~ExchangeLockHold();
  ExchangeLockHold(const ExchangeLockHold&) = delete;
  ExchangeLockHold& operator=(const ExchangeLockHold&) = delete;

 private:
  ExchangeLock& lock_;
  const ExchangeLock* previous_;
};
