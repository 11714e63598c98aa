// Property values of the shell's property system: a property key (a format
// identifier and a property number) and a PROPVARIANT, laid out as on 64-bit
// Windows (24 bytes: the type tag, three reserved words, 16 bytes of value).
// A VT_LPWSTR value owns its text and a VT_VECTOR | VT_LPWSTR value its array
// and every text in it, all in blocks of the COM task allocator
// (TaskMemory.h), which PropVariantClear gives back.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/com/Guid.h"
#include "platform/com/Variant.h"

namespace win {

struct PROPERTYKEY {
    GUID fmtid;
    DWORD pid;
};
using REFPROPERTYKEY = const PROPERTYKEY&;

constexpr bool operator==(const PROPERTYKEY& left, const PROPERTYKEY& right) noexcept {
    return left.fmtid == right.fmtid && left.pid == right.pid;
}

inline constexpr VARTYPE VT_LPWSTR = 31;
inline constexpr VARTYPE VT_VECTOR = 0x1000;

inline constexpr HRESULT STG_E_INVALIDPARAMETER = static_cast<HRESULT>(0x80030057u);

// A counted array of texts (VT_VECTOR | VT_LPWSTR).
struct CALPWSTR {
    ULONG cElems;
    LPWSTR* pElems;
};

struct PROPVARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        ULONG ulVal;
        LPWSTR pwszVal;
        CALPWSTR calpwstr;
        void* record[2]; // the size of the widest Windows member
    };
};
static_assert(sizeof(PROPVARIANT) == 24);

// VT_EMPTY with the value zeroed.
inline void PropVariantInit(PROPVARIANT* value) noexcept {
    *value = PROPVARIANT{};
}

// Frees what the value owns and makes it VT_EMPTY. E_INVALIDARG for null; a
// type the stand-in does not know (other than VT_EMPTY, VT_NULL, VT_I4,
// VT_UI4, VT_LPWSTR and VT_VECTOR | VT_LPWSTR) is STG_E_INVALIDPARAMETER and
// leaves the value unchanged.
KELVO_API HRESULT PropVariantClear(PROPVARIANT* value) noexcept;

// For the stand-in's property stores: target becomes a copy of source that
// owns its own blocks (target is not cleared first). E_OUTOFMEMORY when
// memory runs out, target then VT_EMPTY; STG_E_INVALIDPARAMETER for a type
// PropVariantClear does not know.
HRESULT copyPropVariant(PROPVARIANT& target, const PROPVARIANT& source) noexcept;

} // namespace win
