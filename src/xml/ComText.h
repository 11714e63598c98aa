// Text across the COM boundary of the MSXML wrappers: CXString arguments as
// fresh BSTRs or string variants (E_OUTOFMEMORY, as _com_error, when none can
// be allocated), and results read back up to their first NUL.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "text/CXString.h"

namespace ComText {

// A BSTR copy of the text, freed with the object.
class BstrArgument {
public:
    explicit BstrArgument(const CXString& text);
    ~BstrArgument();
    BstrArgument(const BstrArgument&) = delete;
    BstrArgument& operator=(const BstrArgument&) = delete;
    win::BSTR get() const noexcept { return text_; }

private:
    win::BSTR text_;
};

// A VT_BSTR variant holding a copy of the text, cleared with the object.
class StringVariant {
public:
    explicit StringVariant(const CXString& text);
    ~StringVariant();
    StringVariant(const StringVariant&) = delete;
    StringVariant& operator=(const StringVariant&) = delete;
    const win::VARIANT& get() const noexcept { return value_; }

private:
    win::VARIANT value_;
};

// VT_NULL gives empty text; any other value is changed to a string (the
// change's failure raised as _com_error) and read up to its first NUL. The
// variant is cleared in every case.
CXString takeVariantText(win::VARIANT& value);
// The BSTR read up to its first NUL, then freed; null gives empty text.
CXString takeBstrText(win::BSTR text);

} // namespace ComText
