// IPropertyStore, read-only as Function Discovery hands it out: the number of
// properties, the key at an index, and a property's value by key.
#pragma once

#include "platform/com/PropVariant.h"
#include "platform/com/Unknown.h"

namespace win {

inline constexpr DWORD STGM_READ = 0x00000000;

struct IPropertyStore : IUnknown {
    static constexpr IID kIid = {
        0x886D8EEB, 0x8CF2, 0x4446, {0x8D, 0x02, 0xCD, 0xBA, 0x1D, 0xBD, 0xCF, 0x99}};
    // E_POINTER for a null count.
    virtual HRESULT GetCount(DWORD* count) noexcept = 0;
    // E_INVALIDARG for an index at or beyond the count, E_POINTER for a null key.
    virtual HRESULT GetAt(DWORD index, PROPERTYKEY* key) noexcept = 0;
    // A copy of the value the caller clears with PropVariantClear; a key the
    // store does not have gives S_OK and VT_EMPTY. E_POINTER for a null value.
    virtual HRESULT GetValue(REFPROPERTYKEY key, PROPVARIANT* value) noexcept = 0;

protected:
    ~IPropertyStore() = default;
};

} // namespace win
