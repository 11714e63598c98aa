/*
 * Answers device queries with COM objects built over shared, immutable device records. The
 * discovery object makes a query, the query gathers constraints, and Execute reads the devices,
 * keeps those that satisfy all constraints and wraps them in a collection. The collection makes an
 * instance per request, and the instance makes a property store, each holding its own share of the
 * record, so any of them may outlive the object it came from. An armed E_PENDING sends the matches
 * to the sink on another thread instead.
 */
#include "platform/com/FunctionDiscovery.h"

#include "platform/WinError.h"
#include "platform/com/FunctionDiscoveryNotifier.h"
#include "platform/com/PnpDeviceDirectory.h"
#include "platform/com/TaskMemory.h"
#include "platform/com/WsdPropertyStoreFaults.h"
#include "platform/machine/FaultInjection.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace win {
namespace {

using machine::PropertyStoreCall;
using DeviceRecord = pnp::DeviceRecord;
using SharedDevice = std::shared_ptr<const DeviceRecord>;

// A task-allocator copy of text with its zero unit; null when memory runs out.
LPWSTR taskText(const std::u16string& text) noexcept {
    // The zero unit is counted in the allocation, so an empty text still gets a block of one unit
    // and null can only mean that memory ran out.
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (copy != nullptr) {
        std::char_traits<WCHAR>::copy(copy, text.c_str(), text.size() + 1);
    }
    return copy;
}

// The property as a PROPVARIANT the caller owns.
HRESULT toPropVariant(const pnp::DeviceProperty& property, PROPVARIANT& value) noexcept {
    // The result is assembled in a local and handed over only when complete, so after a failure
    // the caller holds an empty value with nothing to free.
    PropVariantInit(&value);
    PROPVARIANT built{};
    if (!property.isList) {
        built.vt = VT_LPWSTR;
        // A single-text property without texts becomes an empty string rather than an empty
        // variant, so it stays distinct from a property the device lacks.
        built.pwszVal = taskText(property.texts.empty() ? std::u16string() : property.texts[0]);
        if (built.pwszVal == nullptr) {
            return E_OUTOFMEMORY;
        }
        value = built;
        return S_OK;
    }
    built.vt = VT_VECTOR | VT_LPWSTR;
    // An empty list keeps a null pElems and a count of 0 from the zeroed local, and needs no
    // allocation.
    if (!property.texts.empty()) {
        built.calpwstr.pElems =
            static_cast<LPWSTR*>(CoTaskMemAlloc(property.texts.size() * sizeof(LPWSTR)));
        if (built.calpwstr.pElems == nullptr) {
            return E_OUTOFMEMORY;
        }
        for (const std::u16string& text : property.texts) {
            LPWSTR copy = taskText(text);
            if (copy == nullptr) {
                // Frees the array and the copies made so far. This relies on cElems counting just
                // the filled slots: if the third of five copies fails, cElems is 2 and the unset
                // slots are not touched.
                PropVariantClear(&built);
                return E_OUTOFMEMORY;
            }
            built.calpwstr.pElems[built.calpwstr.cElems++] = copy;
        }
    }
    value = built;
    return S_OK;
}

// A read-only view of one device's properties, whose indexes follow the order of the record's
// list. The injected faults of GetAt and GetValue are picked by that same index.
class DevicePropertyStore final : public SingleInterfaceObject<IPropertyStore> {
public:
    explicit DevicePropertyStore(SharedDevice device) : device_(std::move(device)) {}

    HRESULT GetCount(DWORD* count) noexcept override {
        if (count == nullptr) {
            return E_POINTER;
        }
        *count = static_cast<DWORD>(device_->properties.size());
        return S_OK;
    }

    HRESULT GetAt(DWORD index, PROPERTYKEY* key) noexcept override {
        if (key == nullptr) {
            return E_POINTER;
        }
        // The fault is asked for before the range check, so one armed for an index at or past the
        // end is answered in place of E_INVALIDARG.
        if (const HRESULT fault = pnp::propertyStoreFault(PropertyStoreCall::GetAt, index);
            fault != S_OK) {
            return fault;
        }
        if (index >= device_->properties.size()) {
            return E_INVALIDARG;
        }
        *key = device_->properties[index].key;
        return S_OK;
    }

    HRESULT GetValue(REFPROPERTYKEY key, PROPVARIANT* value) noexcept override {
        if (value == nullptr) {
            return E_POINTER;
        }
        const auto& properties = device_->properties;
        // The search is linear and the first property with the key wins. The index is kept because
        // the fault lookup needs it.
        for (DWORD index = 0; index < properties.size(); ++index) {
            if (properties[index].key == key) {
                if (const HRESULT fault =
                        pnp::propertyStoreFault(PropertyStoreCall::GetValue, index);
                    fault != S_OK) {
                    return fault;
                }
                return toPropVariant(properties[index], *value);
            }
        }
        // A key the device lacks is no error: the caller gets S_OK and an empty variant, and must
        // look at vt to tell the cases apart.
        PropVariantInit(value);
        return S_OK;
    }

private:
    SharedDevice device_;
};

class FunctionInstance final : public SingleInterfaceObject<IFunctionInstance> {
public:
    explicit FunctionInstance(SharedDevice device) : device_(std::move(device)) {}

    HRESULT OpenPropertyStore(DWORD access, IPropertyStore** store) noexcept override {
        if (store == nullptr) {
            return E_POINTER;
        }
        *store = nullptr;
        if (access != STGM_READ) {
            return E_ACCESSDENIED;
        }
        // The methods are noexcept, so an exception from allocation has to end here as an HRESULT;
        // otherwise it would terminate the process. The same pattern recurs in the other factory
        // methods.
        try {
            *store = new DevicePropertyStore(device_);
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

private:
    SharedDevice device_;
};

// A fixed snapshot of the matches, taken when the query ran. Item makes a new instance object on
// each call, so asking twice for an index gives two objects over one device record.
class InstanceCollection final : public SingleInterfaceObject<IFunctionInstanceCollection> {
public:
    explicit InstanceCollection(std::vector<SharedDevice> devices) : devices_(std::move(devices)) {}

    HRESULT GetCount(DWORD* count) noexcept override {
        if (count == nullptr) {
            return E_POINTER;
        }
        *count = static_cast<DWORD>(devices_.size());
        return S_OK;
    }

    HRESULT Item(DWORD index, IFunctionInstance** instance) noexcept override {
        if (instance == nullptr) {
            return E_POINTER;
        }
        *instance = nullptr;
        if (index >= devices_.size()) {
            return E_INVALIDARG;
        }
        try {
            *instance = new FunctionInstance(devices_[index]);
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

private:
    std::vector<SharedDevice> devices_;
};

// An equality test that owns its text, so it stays valid after the caller clears the PROPVARIANT
// it came from.
struct TextConstraint {
    PROPERTYKEY key;
    std::u16string text;
};

// List properties do not match, even when one of their texts equals the constraint. The loop goes
// on after a mismatch, so a later property with the same key can still satisfy it.
bool satisfies(const DeviceRecord& device, const TextConstraint& constraint) {
    for (const pnp::DeviceProperty& property : device.properties) {
        if (property.key == constraint.key && !property.isList && !property.texts.empty() &&
            property.texts[0] == constraint.text) {
            return true;
        }
    }
    return false;
}

// Holds the category decision, the sink and the constraints between creation and Execute.
// Constraints add up, and Execute leaves them in place, so a query can run again and will read the
// devices afresh.
class CollectionQuery final : public SingleInterfaceObject<IFunctionInstanceCollectionQuery> {
public:
    // Takes over the caller's reference to sink.
    CollectionQuery(bool plugAndPlay, IFunctionDiscoveryNotification* sink)
        : plugAndPlay_(plugAndPlay), sink_(sink) {}
    ~CollectionQuery() override {
        if (sink_ != nullptr) {
            sink_->Release();
        }
    }

    HRESULT AddPropertyConstraint(REFPROPERTYKEY key, const PROPVARIANT* value,
                                  PropertyConstraint constraint) noexcept override {
        if (constraint != QC_EQUALS) {
            return E_NOTIMPL;
        }
        if (value == nullptr || value->vt != VT_LPWSTR || value->pwszVal == nullptr) {
            return E_INVALIDARG;
        }
        try {
            constraints_.push_back({key, value->pwszVal});
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT Execute(IFunctionInstanceCollection** collection) noexcept override {
        if (collection == nullptr) {
            return E_POINTER;
        }
        *collection = nullptr;
        // Taken before anything else is done, so an armed failure is used up by this call even
        // when the category would match nothing.
        const HRESULT injected = static_cast<HRESULT>(machine::takeInjectedFailure(
            machine::FaultPoint::FunctionInstanceCollectionQueryExecute));
        try {
            // The matches are worked out on the calling thread, so constraints added later do not
            // affect the report. Success is answered as E_PENDING with a null collection, and a
            // thread that could not start gives its own error. Without a sink, E_PENDING falls
            // through and is returned like other injected failures.
            if (injected == E_PENDING && sink_ != nullptr) {
                const HRESULT started = pnp::notifyLater(sink_, matchingDevices());
                return started == S_OK ? E_PENDING : started;
            }
            if (injected != S_OK) {
                return injected;
            }
            *collection = new InstanceCollection(matchingDevices());
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

private:
    // Without constraints every device matches; with several, one failed test rules the device
    // out. A category other than Plug and Play returns before the devices are read.
    std::vector<SharedDevice> matchingDevices() const {
        std::vector<SharedDevice> matching;
        if (!plugAndPlay_) {
            return matching;
        }
        for (DeviceRecord& device : pnp::readDevices()) {
            bool all = true;
            for (const TextConstraint& constraint : constraints_) {
                all = all && satisfies(device, constraint);
            }
            if (all) {
                // Moves the record into shared ownership, so the objects made from it later share
                // it without copying the properties.
                matching.push_back(std::make_shared<const DeviceRecord>(std::move(device)));
            }
        }
        return matching;
    }

    bool plugAndPlay_;
    IFunctionDiscoveryNotification* sink_;
    std::vector<TextConstraint> constraints_;
};

class FunctionDiscovery final : public SingleInterfaceObject<IFunctionDiscovery> {
public:
    HRESULT
    CreateInstanceCollectionQuery(const WCHAR* category, const WCHAR* /*subcategory*/,
                                  BOOL /*includeAllSubCategories*/,
                                  IFunctionDiscoveryNotification* sink, FDQUERYCONTEXT* /*context*/,
                                  IFunctionInstanceCollectionQuery** query) noexcept override {
        if (query == nullptr) {
            return E_POINTER;
        }
        *query = nullptr;
        if (category == nullptr) {
            return E_INVALIDARG;
        }
        // The sink is reached as a client of another apartment reaches it:
        // through the interface its QueryInterface answers.
        IFunctionDiscoveryNotification* held = nullptr;
        if (sink != nullptr && sink->QueryInterface(IID_IFunctionDiscoveryNotification,
                                                    reinterpret_cast<void**>(&held)) != S_OK) {
            return E_INVALIDARG;
        }
        // On success the new query takes over the reference that QueryInterface added. If
        // construction throws, no query exists to release it, so the handler does.
        try {
            *query = new CollectionQuery(std::u16string_view(category) == FCTN_CATEGORY_PNP, held);
            return S_OK;
        } catch (...) {
            if (held != nullptr) {
                held->Release();
            }
            return E_OUTOFMEMORY;
        }
    }
};

} // namespace

namespace pnp {

// Lets an allocation failure out as an exception, so callers need a handler of their own.
IFunctionInstance* newFunctionInstance(std::shared_ptr<const DeviceRecord> device) {
    return new FunctionInstance(std::move(device));
}

} // namespace pnp

IUnknown* createFunctionDiscovery() {
    return new FunctionDiscovery();
}

} // namespace win
