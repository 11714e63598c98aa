/*
 * Holds one error object per thread and moves it from a failing object to its caller. Setting
 * replaces the slot's reference, getting empties the slot, and _com_issue_errorex empties it into
 * an exception. Because a read clears the slot, error information is delivered once.
 */
#include "platform/com/ErrorInfo.h"

#include "platform/com/ComError.h"

#include <new>
#include <utility>

namespace win {
namespace {

class TextErrorInfo final : public SingleInterfaceObject<IErrorInfo> {
public:
    TextErrorInfo(std::u16string source, std::u16string description)
        : source_(std::move(source)), description_(std::move(description)) {}

    HRESULT GetSource(BSTR* source) noexcept override { return copyOut(source_, source); }
    HRESULT GetDescription(BSTR* description) noexcept override {
        return copyOut(description_, description);
    }

private:
    // An empty text still yields a BSTR, of length 0, so a null result means that allocation
    // failed.
    static HRESULT copyOut(const std::u16string& text, BSTR* out) noexcept {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *out == nullptr ? E_OUTOFMEMORY : S_OK;
    }

    std::u16string source_;
    std::u16string description_;
};

// The thread's reference; given back when the thread ends.
struct ThreadErrorInfo {
    IErrorInfo* info = nullptr;
    ~ThreadErrorInfo() { replace(nullptr); }
    // Takes over the reference passed in without adding one, so callers must own what they hand
    // over.
    void replace(IErrorInfo* next) noexcept {
        if (info != nullptr) {
            info->Release();
        }
        info = next;
    }
};

thread_local ThreadErrorInfo threadErrorInfo;

// The member pointer lets one helper serve both getters. A failed read gives an empty text, and
// the BSTR is freed here.
std::u16string takeText(HRESULT (IErrorInfo::*read)(BSTR*) noexcept, IErrorInfo& info) {
    BSTR text = nullptr;
    std::u16string taken;
    if (SUCCEEDED((info.*read)(&text)) && text != nullptr) {
        taken.assign(text, SysStringLen(text));
    }
    SysFreeString(text);
    return taken;
}

} // namespace

HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* info) noexcept {
    if (reserved != 0) {
        return E_INVALIDARG;
    }
    // Added before the old reference is released, so setting the object already in the slot cannot
    // destroy it.
    if (info != nullptr) {
        info->AddRef();
    }
    threadErrorInfo.replace(info);
    return S_OK;
}

HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** info) noexcept {
    if (info == nullptr) {
        return E_INVALIDARG;
    }
    *info = nullptr;
    if (reserved != 0) {
        return E_INVALIDARG;
    }
    // The slot's reference moves to the caller, so no count changes; a second call in a row finds
    // null and answers S_FALSE.
    std::swap(*info, threadErrorInfo.info);
    return *info == nullptr ? S_FALSE : S_OK;
}

void setThreadErrorInfo(const std::u16string& source, const std::u16string& description) noexcept {
    IErrorInfo* info = nullptr;
    try {
        info = new TextErrorInfo(source, description);
    } catch (...) {
    }
    // If creation threw, info is null and this clears any older error, which would otherwise be
    // taken for the new failure.
    threadErrorInfo.replace(info);
}

void _com_issue_errorex(HRESULT result, IUnknown* object, REFIID iid) {
    std::u16string source;
    std::u16string description;
    ISupportErrorInfo* support = nullptr;
    if (object != nullptr && SUCCEEDED(object->QueryInterface(
                                 ISupportErrorInfo::kIid, reinterpret_cast<void**>(&support)))) {
        IErrorInfo* info = nullptr;
        // The object is asked first, so information left by some other call is not taken on its
        // behalf. S_FALSE is a success code, hence the comparison with S_OK rather than SUCCEEDED.
        if (support->InterfaceSupportsErrorInfo(iid) == S_OK && GetErrorInfo(0, &info) == S_OK) {
            source = takeText(&IErrorInfo::GetSource, *info);
            description = takeText(&IErrorInfo::GetDescription, *info);
            info->Release();
        }
        support->Release();
    }
    // Reached on every normal path, with empty texts when the object offers no error information.
    throw _com_error(result, std::move(source), std::move(description));
}

} // namespace win
