/*
 * Holds the named values in a map guarded by one mutex, and passes them in and out through
 * copyVariant, so the map and its callers do not share a string. The methods ask for an injected
 * failure first, then check their arguments, then take the lock. Names compare as plain UTF-16
 * strings, so case matters.
 */
#include "platform/spooler/PipelinePropertyBag.h"

#include "platform/com/Bstr.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/JobControl.h"

#include <map>
#include <mutex>
#include <new>
#include <string>

namespace win {

namespace {

// A copy that owns what it holds: its own string, its own reference.
HRESULT copyVariant(VARIANT& target, const VARIANT& source) noexcept {
    // The target is a valid empty VARIANT from the start, so a caller may clear it even when the
    // string copy fails.
    VariantInit(&target);
    if (source.vt == VT_BSTR) {
        BSTR copy = nullptr;
        if (source.bstrVal != nullptr) {
            // The length is passed explicitly, so zero units inside the BSTR survive the copy. A
            // null BSTR stays null and is not taken for lack of memory.
            copy = SysAllocStringLen(source.bstrVal, SysStringLen(source.bstrVal));
            if (copy == nullptr) {
                return E_OUTOFMEMORY;
            }
        }
        target.vt = VT_BSTR;
        target.bstrVal = copy;
        return S_OK;
    }
    target = source;
    if (source.vt == VT_UNKNOWN && source.punkVal != nullptr) {
        source.punkVal->AddRef();
    }
    return S_OK;
}

// Turns the fault set for this point into an HRESULT: 5 becomes 0x80070005, while 0x8000FFFF is
// above 0xFFFF and passes unchanged.
HRESULT injectedFailure(machine::FaultPoint point) noexcept {
    const DWORD error = machine::takeInjectedFailure(point);
    if (error == 0) {
        return S_OK;
    }
    // An error code below 2^16 is a Windows error, reported as its HRESULT.
    return error <= 0xFFFF ? static_cast<HRESULT>(0x80070000u | error)
                           : static_cast<HRESULT>(error);
}

class MemoryPropertyBag final : public SingleInterfaceObject<IPrintPipelinePropertyBag> {
public:
    ~MemoryPropertyBag() override {
        // The map's own destructor would free the nodes but not the strings and references inside
        // the VARIANTs.
        for (auto& [name, value] : properties_) {
            VariantClear(&value);
        }
    }

    HRESULT AddProperty(LPCWSTR name, const VARIANT* value) noexcept override {
        if (const HRESULT failed = injectedFailure(machine::FaultPoint::PropertyBagAddProperty);
            failed != S_OK) {
            return failed;
        }
        if (name == nullptr || value == nullptr) {
            return E_INVALIDARG;
        }
        VARIANT copy;
        // The copy is made before the lock and before the map is touched, so a failed copy leaves
        // the old value in place.
        if (const HRESULT copied = copyVariant(copy, *value); copied != S_OK) {
            return copied;
        }
        try {
            const std::lock_guard<std::mutex> held(mutex_);
            // A new name gets a zeroed slot, which is VT_EMPTY, so the clear below works for both
            // adding and replacing. The assignment then moves ownership of the copy into the map.
            VARIANT& slot = properties_[name];
            VariantClear(&slot);
            slot = copy;
            return S_OK;
        } catch (const std::bad_alloc&) {
            // Only building the key or the map node can throw here, before the slot took the copy,
            // so the copy is still ours to release.
            VariantClear(&copy);
            return E_OUTOFMEMORY;
        }
    }

    HRESULT GetProperty(LPCWSTR name, VARIANT* value) noexcept override {
        if (const HRESULT failed = injectedFailure(machine::FaultPoint::PropertyBagGetProperty);
            failed != S_OK) {
            return failed;
        }
        if (name == nullptr || value == nullptr) {
            return E_INVALIDARG;
        }
        // Whatever the caller left in *value is overwritten without being released. From here on,
        // each failure leaves it empty.
        VariantInit(value);
        try {
            const std::lock_guard<std::mutex> held(mutex_);
            const auto found = properties_.find(name);
            if (found == properties_.end()) {
                return E_FAIL;
            }
            return copyVariant(*value, found->second);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    BOOL DeleteProperty(LPCWSTR name) noexcept override {
        if (machine::failsByInjection(machine::FaultPoint::PropertyBagDeleteProperty)) {
            return FALSE;
        }
        if (name == nullptr) {
            return FALSE;
        }
        try {
            const std::lock_guard<std::mutex> held(mutex_);
            const auto found = properties_.find(name);
            if (found == properties_.end()) {
                return FALSE;
            }
            // Erasing the node does not release what the VARIANT owns, so it is cleared first.
            VariantClear(&found->second);
            properties_.erase(found);
            return TRUE;
        } catch (const std::bad_alloc&) {
            return FALSE;
        }
    }

private:
    std::mutex mutex_;
    std::map<std::u16string, VARIANT> properties_;
};

} // namespace

namespace machine {

// The bag's methods turn std::bad_alloc into a result, but this function lets it through. Nothing
// here keeps the pointer, so the object is the caller's to release.
IPrintPipelinePropertyBag* makePipelinePropertyBag() {
    return new MemoryPropertyBag();
}

} // namespace machine

} // namespace win
