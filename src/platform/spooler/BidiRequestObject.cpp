/*
 * Keeps one schema path and the answers of its last send, and hands out copies of them. SetSchema
 * comes first, the bidi spooler object then fills the answers through of(), schema() and answer(),
 * and GetEnumCount and GetOutputData read them. Reading removes nothing, so an item can be fetched
 * repeatedly.
 */
#include "platform/spooler/BidiRequestObject.h"

#include "platform/com/TaskMemory.h"

#include <cstring>

namespace win::spooler {

HRESULT BidiRequestObject::SetSchema(LPCWSTR schema) noexcept {
    if (schema == nullptr) {
        return E_POINTER;
    }
    try {
        // Assigned before the answers are dropped: when memory runs out, the earlier schema and
        // answers still belong together.
        schema_ = schema;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    answers_.clear();
    return S_OK;
}

HRESULT BidiRequestObject::GetOutputData(DWORD index, LPWSTR* schema, DWORD* type, BYTE** data,
                                         DWORD* size) noexcept {
    if (schema == nullptr || type == nullptr || data == nullptr || size == nullptr) {
        return E_POINTER;
    }
    *schema = nullptr;
    *data = nullptr;
    *type = BIDI_NULL;
    *size = 0;
    if (index >= answers_.size()) {
        return HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS);
    }
    const BidiValueRecord& item = answers_[index];
    const std::size_t schemaBytes = (schema_.size() + 1) * sizeof(char16_t);
    auto* schemaCopy = static_cast<LPWSTR>(CoTaskMemAlloc(schemaBytes));
    auto* dataCopy = static_cast<BYTE*>(CoTaskMemAlloc(item.data.size()));
    if (schemaCopy == nullptr || dataCopy == nullptr) {
        // One of the two may have been allocated; CoTaskMemFree ignores null, so both are passed.
        CoTaskMemFree(schemaCopy);
        CoTaskMemFree(dataCopy);
        return E_OUTOFMEMORY;
    }
    std::memcpy(schemaCopy, schema_.c_str(), schemaBytes);
    if (!item.data.empty()) {
        std::memcpy(dataCopy, item.data.data(), item.data.size());
    }
    *schema = schemaCopy;
    *type = item.type;
    *data = dataCopy;
    *size = static_cast<DWORD>(item.data.size());
    return S_OK;
}

HRESULT BidiRequestObject::GetEnumCount(DWORD* count) noexcept {
    if (count == nullptr) {
        return E_POINTER;
    }
    *count = static_cast<DWORD>(answers_.size());
    return S_OK;
}

BidiRequestObject* BidiRequestObject::of(IBidiRequest* request) noexcept {
    // Null for another implementation of the interface, which callers must test.
    return dynamic_cast<BidiRequestObject*>(request);
}

IUnknown* createBidiRequest() {
    return new BidiRequestObject();
}

} // namespace win::spooler
