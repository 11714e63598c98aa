// IDispatch of the stand-in: the automation interface that MSXML's objects
// derive from and that VT_DISPATCH variants carry. The library never calls
// through automation, so the interface adds no member to IUnknown; it is an
// identity that objects answer to and variants hold.
#pragma once

#include "platform/com/Unknown.h"

namespace win {

struct IDispatch : IUnknown {
    static constexpr IID kIid = {
        0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

protected:
    ~IDispatch() = default;
};

inline constexpr IID IID_IDispatch = IDispatch::kIid;

} // namespace win
