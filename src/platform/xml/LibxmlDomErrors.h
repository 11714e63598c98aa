// The failure answer of the stand-in's DOM objects: the thread's error
// information gets MSXML's source and the description, and the HRESULT goes
// back to the caller.
#pragma once

#include "platform/WinTypes.h"
#include "platform/com/ErrorInfo.h"

namespace win::xml {

inline constexpr char16_t kDomErrorSource[] = u"msxml6.dll";

inline HRESULT domFailure(HRESULT result, const char16_t* description) noexcept {
    setThreadErrorInfo(kDomErrorSource, description);
    return result;
}

} // namespace win::xml
