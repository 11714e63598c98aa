// The print filter pipeline's property bag, through which the filters and the
// driver's modules of one job share named values. The emulated pipeline's bag
// lives in memory; a harness makes one through win::machine
// (platform/machine/JobControl.h).
#pragma once

#include "CorvaneExport.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

namespace win {

struct IPrintPipelinePropertyBag : IUnknown {
    static constexpr IID kIid = {
        0x8B8C99DC, 0x7892, 0x4A95, {0x8A, 0x04, 0x57, 0x42, 0x2E, 0x9F, 0xBB, 0x47}};

    // Adds the property, or replaces its value (a copy of *value is kept).
    // E_INVALIDARG for a null name or value.
    virtual HRESULT AddProperty(LPCWSTR name, const VARIANT* value) noexcept = 0;
    // A copy of the property's value in *value (which is initialised first).
    // E_INVALIDARG for a null name or value, E_FAIL for a property not there.
    virtual HRESULT GetProperty(LPCWSTR name, VARIANT* value) noexcept = 0;
    // Whether the property was there; it is gone afterwards.
    virtual BOOL DeleteProperty(LPCWSTR name) noexcept = 0;

protected:
    ~IPrintPipelinePropertyBag() = default;
};

inline constexpr IID IID_IPrintPipelinePropertyBag = IPrintPipelinePropertyBag::kIid;

} // namespace win
