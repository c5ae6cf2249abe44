// The names of the seven device states, as traces and state checks read them.
#include "driver/states/DevStates.h"

const WCHAR* D0Idle::GetName() { return u"D0Idle"; }
const WCHAR* D2Idle::GetName() { return u"D2Idle"; }
const WCHAR* D0Capture::GetName() { return u"D0Capture"; }
D0Capture::~D0Capture() = default;
const WCHAR* D2Capture::GetName() { return u"D2Capture"; }
const WCHAR* D0Download::GetName() { return u"D0Download"; }
const WCHAR* D0Rom::GetName() { return u"D0Rom"; }
const WCHAR* CD3Remove::GetName() { return u"CD3Remove"; }
CD3Remove::~CD3Remove() = default;
