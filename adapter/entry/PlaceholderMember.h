// A member for a table slot whose adapter is not built yet: it answers E_NOTIMPL and tests
// nothing. PlaceholderMember<PIBIO_..._FN>::Member has the slot's exact signature.
#pragma once

#include "platform/winbio/WinBioAdapter.h"

template <class Fn>
struct PlaceholderMember;

template <class... Args>
struct PlaceholderMember<HRESULT (*)(Args...)> {
  static HRESULT Member(Args...) { return E_NOTIMPL; }
};
