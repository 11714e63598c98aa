/*
 * Holds a finished query result and hands it out in order. createResult moves the objects into an
 * enumerator, Next copies each into a COM object of its own, and Get looks up a property there and
 * returns its text as a new BSTR. The copies share nothing with the enumerator, so they stay
 * usable after it is released.
 */
#include "platform/com/WbemResult.h"

#include "platform/com/WqlQuery.h"

#include <mutex>
#include <utility>

namespace win::wmi {
namespace {

class WbemObject final : public SingleInterfaceObject<IWbemClassObject> {
public:
    explicit WbemObject(ClassObject properties) : properties_(std::move(properties)) {}

    HRESULT Get(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE* type,
                LONG* flavor) noexcept override {
        if (name == nullptr || flags != 0) {
            return WBEM_E_INVALID_PARAMETER;
        }
        const Property* property = find(name);
        if (property == nullptr) {
            return WBEM_E_NOT_FOUND;
        }
        if (value != nullptr) {
            // VariantInit frees nothing, so the caller must first clear a variant that still owns
            // a string or reference. It also means that a failed copy below leaves VT_EMPTY
            // behind.
            VariantInit(value);
            if (property->second.has_value()) {
                const std::u16string& text = *property->second;
                const BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
                if (copy == nullptr) {
                    return E_OUTOFMEMORY;
                }
                value->vt = VT_BSTR;
                value->bstrVal = copy;
            } else {
                value->vt = VT_NULL;
            }
        }
        if (type != nullptr) {
            *type = CIM_STRING;
        }
        if (flavor != nullptr) {
            *flavor = WBEM_FLAVOR_ORIGIN_LOCAL;
        }
        return WBEM_S_NO_ERROR;
    }

private:
    const Property* find(LPCWSTR name) const {
        std::u16string_view wanted(name);
        for (const Property& property : properties_) {
            if (sameName(property.first, wanted)) {
                return &property;
            }
        }
        return nullptr;
    }

    ClassObject properties_;
};

class WbemEnumerator final : public SingleInterfaceObject<IEnumWbemClassObject> {
public:
    explicit WbemEnumerator(std::vector<ClassObject> objects) : objects_(std::move(objects)) {}

    HRESULT Next(LONG timeout, ULONG count, IWbemClassObject** objects,
                 ULONG* returned) noexcept override {
        if (objects == nullptr || returned == nullptr || timeout < WBEM_INFINITE) {
            return WBEM_E_INVALID_PARAMETER;
        }
        *returned = 0;
        // An enumerator may be shared between threads of the MTA.
        const std::lock_guard<std::mutex> lock(mutex_);
        try {
            while (*returned < count && next_ < objects_.size()) {
                objects[*returned] = new WbemObject(objects_[next_]);
                // The position moves only once the object exists, so one whose creation throws is
                // tried again by the next call.
                ++next_;
                ++*returned;
            }
        } catch (...) {
            // Objects already handed over belong to the caller, so a failure after the first is
            // reported as a short read.
            return *returned > 0 ? WBEM_S_FALSE : E_OUTOFMEMORY;
        }
        // With one object and a count of 5, the first call gives 1 and WBEM_S_FALSE, the next 0
        // and WBEM_S_FALSE. A count of 0 gives WBEM_S_NO_ERROR even at the end.
        return *returned == count ? WBEM_S_NO_ERROR : WBEM_S_FALSE;
    }

private:
    std::mutex mutex_;
    std::vector<ClassObject> objects_;
    std::size_t next_ = 0;
};

} // namespace

IEnumWbemClassObject* createResult(std::vector<ClassObject> objects) {
    return new WbemEnumerator(std::move(objects));
}

} // namespace win::wmi
