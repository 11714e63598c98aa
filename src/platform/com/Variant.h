// VARIANT values of the stand-in: a type tag and one value, laid out as on
// 64-bit Windows (24 bytes: the tag, three reserved words, 16 bytes of value).
// A VT_BSTR variant owns its string and a VT_UNKNOWN one a reference, which
// VariantClear gives back.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/com/Bstr.h"

namespace win {

struct IUnknown;
struct IDispatch;

using VARTYPE = WORD;
using VARIANT_BOOL = std::int16_t;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_R4 = 4;
inline constexpr VARTYPE VT_R8 = 5;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_DISPATCH = 9;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_UNKNOWN = 13;
inline constexpr VARTYPE VT_I1 = 16;
inline constexpr VARTYPE VT_UI1 = 17;
inline constexpr VARTYPE VT_UI2 = 18;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_I8 = 20;
inline constexpr VARTYPE VT_UI8 = 21;
inline constexpr VARTYPE VT_INT = 22;
inline constexpr VARTYPE VT_UINT = 23;
inline constexpr VARTYPE VT_BYREF = 0x4000;

inline constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);

// VariantChangeType flags: VT_BOOL becomes "True" / "False" instead of "-1" / "0".
inline constexpr WORD VARIANT_ALPHABOOL = 0x2;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        std::int16_t iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal; // an IUnknown as well: cleared as VT_UNKNOWN is
        void* byref;
        void* record[2]; // the size of the widest Windows member
    };
};
static_assert(sizeof(VARIANT) == 24);

// VT_EMPTY; the value is left as it was.
KELVO_API void VariantInit(VARIANT* value) noexcept;
// Frees what the variant owns (its string, its reference; nothing for a
// VT_BYREF one) and makes it VT_EMPTY. A null variant is E_INVALIDARG; a type
// the stand-in does not know is DISP_E_BADVARTYPE and leaves it unchanged.
KELVO_API HRESULT VariantClear(VARIANT* value) noexcept;
// Converts source into target (they may be the same variant); target is
// cleared only once the conversion succeeded and is left as it was otherwise. Only VT_BSTR is a
// target: numbers become their decimal text in the "C" form (reals with 15
// significant digits), VT_BOOL "-1" / "0", VT_EMPTY the empty text, a string
// a copy. VT_NULL, VT_UNKNOWN and references are DISP_E_TYPEMISMATCH; another
// target type DISP_E_BADVARTYPE; no memory E_OUTOFMEMORY.
KELVO_API HRESULT VariantChangeType(VARIANT* target, const VARIANT* source, WORD flags,
                                    VARTYPE type) noexcept;

} // namespace win
