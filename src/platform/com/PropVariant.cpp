/*
 * Clears and deep-copies property values whose texts live in task-allocator blocks. Both public
 * functions first pass the type tag through isKnownType, since the tag alone tells which union
 * member is live and what it owns. A type added there also needs its own branch in both functions
 * if it owns memory.
 */
#include "platform/com/PropVariant.h"

#include "platform/WinError.h"
#include "platform/com/TaskMemory.h"

#include <cstring>
#include <string_view>

namespace win {
namespace {

constexpr VARTYPE kTextList = VT_VECTOR | VT_LPWSTR;

bool isKnownType(VARTYPE type) noexcept {
    switch (type) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I4:
    case VT_UI4:
    case VT_LPWSTR:
    case kTextList:
        return true;
    default:
        return false;
    }
}

// A task-allocator copy of text with its zero unit; null for a null text or
// when memory runs out.
LPWSTR copyText(LPCWSTR text) noexcept {
    if (text == nullptr) {
        return nullptr;
    }
    // Counts the terminator too: "abc" takes 4 units, 8 bytes.
    const std::size_t bytes = (std::u16string_view(text).size() + 1) * sizeof(WCHAR);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (copy != nullptr) {
        std::memcpy(copy, text, bytes);
    }
    return copy;
}

// Expects the first cElems entries to be set; null ones are harmless, so a partly built list can
// be freed as well.
void freeTextList(CALPWSTR& list) noexcept {
    if (list.pElems != nullptr) {
        for (ULONG i = 0; i < list.cElems; ++i) {
            CoTaskMemFree(list.pElems[i]);
        }
    }
    CoTaskMemFree(list.pElems);
    list = CALPWSTR{};
}

HRESULT copyTextList(CALPWSTR& target, const CALPWSTR& source) noexcept {
    target = CALPWSTR{};
    if (source.cElems == 0) {
        return S_OK;
    }
    target.pElems = static_cast<LPWSTR*>(CoTaskMemAlloc(source.cElems * sizeof(LPWSTR)));
    if (target.pElems == nullptr) {
        return E_OUTOFMEMORY;
    }
    for (ULONG i = 0; i < source.cElems; ++i) {
        target.pElems[i] = copyText(source.pElems[i]);
        // The count grows before the check, so it covers just the entries written. If the second
        // of three copies fails, it is 2 and the unset third entry is not touched.
        target.cElems = i + 1;
        // copyText gives null for a null text too, so only a null copy of a real text means memory
        // ran out.
        if (target.pElems[i] == nullptr && source.pElems[i] != nullptr) {
            freeTextList(target);
            return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

} // namespace

HRESULT PropVariantClear(PROPVARIANT* value) noexcept {
    if (value == nullptr) {
        return E_INVALIDARG;
    }
    if (!isKnownType(value->vt)) {
        return STG_E_INVALIDPARAMETER;
    }
    if (value->vt == VT_LPWSTR) {
        CoTaskMemFree(value->pwszVal);
    } else if (value->vt == kTextList) {
        freeTextList(value->calpwstr);
    }
    PropVariantInit(value);
    return S_OK;
}

HRESULT copyPropVariant(PROPVARIANT& target, const PROPVARIANT& source) noexcept {
    // This wipes target before source is read, so the two must be different objects.
    PropVariantInit(&target);
    if (!isKnownType(source.vt)) {
        return STG_E_INVALIDPARAMETER;
    }
    // Plain values are complete after this; owned pointers still belong to source until replaced
    // below, so target is assigned only at the end.
    PROPVARIANT copy = source;
    if (source.vt == VT_LPWSTR) {
        copy.pwszVal = copyText(source.pwszVal);
        if (copy.pwszVal == nullptr && source.pwszVal != nullptr) {
            return E_OUTOFMEMORY;
        }
    } else if (source.vt == kTextList) {
        if (const HRESULT result = copyTextList(copy.calpwstr, source.calpwstr); FAILED(result)) {
            return result;
        }
    }
    target = copy;
    return S_OK;
}

} // namespace win
