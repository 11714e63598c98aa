// The locator and the connection to ROOT\CIMV2 (Wbem.h).
#include "platform/com/ComInstances.h"
#include "platform/com/Wbem.h"
#include "platform/com/WbemResult.h"
#include "platform/com/WqlQuery.h"
#include "platform/machine/FaultInjection.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

namespace win {
namespace {

// The length comes from the BSTR and not from a terminator, so an embedded NUL counts as text and
// makes a comparison fail. The view only borrows the string, which must outlive it.
std::u16string_view textOf(BSTR text) {
    return text == nullptr ? std::u16string_view() : std::u16string_view(text, SysStringLen(text));
}

// Slashes are turned first so that the prefix is found in either spelling: //./root/cimv2 becomes
// \\.\root\cimv2, loses its first four characters and matches as root\cimv2. The name of another
// server keeps its prefix and does not match.
bool isCimV2(std::u16string_view name) {
    std::u16string path(name);
    std::replace(path.begin(), path.end(), u'/', u'\\');
    constexpr std::u16string_view kLocalServer = u"\\\\.\\";
    if (path.starts_with(kLocalServer)) {
        path.erase(0, kLocalServer.size());
    }
    return wmi::sameName(path, u"ROOT\\CIMV2");
}

// Only the requested properties of each object, in the class's order.
std::vector<wmi::ClassObject> selected(std::vector<wmi::ClassObject> objects,
                                       const std::vector<std::u16string>& properties) {
    // An empty list stands for the * form. Without this return the filter below would find no
    // requested name and strip every property.
    if (properties.empty()) {
        return objects;
    }
    for (wmi::ClassObject& object : objects) {
        std::erase_if(object, [&](const wmi::Property& property) {
            return std::none_of(properties.begin(), properties.end(), [&](const auto& name) {
                return wmi::sameName(name, property.first);
            });
        });
    }
    return objects;
}

// The first object speaks for the whole class, so objects must not be empty: front() on an empty
// vector is undefined, and run tests for that before the call. An empty properties list passes, as
// all_of is true over nothing.
bool hasEveryProperty(const std::vector<wmi::ClassObject>& objects,
                      const std::vector<std::u16string>& properties) {
    const wmi::ClassObject& sample = objects.front();
    return std::all_of(properties.begin(), properties.end(), [&](const std::u16string& name) {
        return std::any_of(sample.begin(), sample.end(), [&](const wmi::Property& property) {
            return wmi::sameName(name, property.first);
        });
    });
}

class WbemServices final : public IWbemServices, public IClientSecurity {
public:
    HRESULT QueryInterface(REFIID iid, void** object) noexcept override {
        if (object == nullptr) {
            return E_POINTER;
        }
        // Both bases bring their own IUnknown, so a direct cast to it would be ambiguous. COM
        // identity needs one address per object, hence IID_IUnknown is answered with the
        // IWbemServices pointer whichever interface was asked.
        if (iid == IID_IUnknown || iid == IWbemServices::kIid) {
            *object = static_cast<IWbemServices*>(this);
        } else if (iid == IClientSecurity::kIid) {
            *object = static_cast<IClientSecurity*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() noexcept override { return references_.fetch_add(1) + 1; }
    ULONG Release() noexcept override {
        // fetch_sub returns the count before the subtraction: from 1, left is 0 and the object
        // deletes itself. left is a local, so it can still be returned afterwards.
        const ULONG left = references_.fetch_sub(1) - 1;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // The machine checks no identity for a local connection: the blanket is
    // accepted as it stands.
    HRESULT SetBlanket(IUnknown*, DWORD, DWORD, WCHAR*, DWORD, DWORD, void*,
                       DWORD) noexcept override {
        return S_OK;
    }

    HRESULT ExecQuery(BSTR language, BSTR query, LONG, IWbemContext*,
                      IEnumWbemClassObject** result) noexcept override {
        if (result == nullptr) {
            return WBEM_E_INVALID_PARAMETER;
        }
        *result = nullptr;
        // An injected failure is reported ahead of the checks on language and query, even when
        // those are null.
        if (const DWORD injected = machine::takeInjectedFailure(machine::FaultPoint::ExecQuery);
            injected != 0) {
            return static_cast<HRESULT>(injected);
        }
        if (language == nullptr || query == nullptr) {
            return WBEM_E_INVALID_PARAMETER;
        }
        if (!wmi::sameName(textOf(language), u"WQL")) {
            return WBEM_E_INVALID_QUERY_TYPE;
        }
        try {
            return run(textOf(query), result);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

private:
    ~WbemServices() = default;

    // Syntax is checked first, then the class, then the properties, so an unknown property of an
    // unknown class gives WBEM_E_INVALID_CLASS. The property check must come before selected,
    // which would silently ignore a name it cannot find.
    static HRESULT run(std::u16string_view text, IEnumWbemClassObject** result) {
        const std::optional<wmi::WqlQuery> query = wmi::parseWql(text);
        if (!query) {
            return WBEM_E_INVALID_QUERY;
        }
        std::optional<std::vector<wmi::ClassObject>> objects =
            wmi::objectsOfClass(query->className);
        if (!objects) {
            return WBEM_E_INVALID_CLASS;
        }
        if (!objects->empty() && !hasEveryProperty(*objects, query->properties)) {
            return WBEM_E_INVALID_QUERY;
        }
        *result = wmi::createResult(selected(std::move(*objects), query->properties));
        return WBEM_S_NO_ERROR;
    }

    std::atomic<ULONG> references_{1};
};

class WbemLocator final : public SingleInterfaceObject<IWbemLocator> {
public:
    HRESULT ConnectServer(BSTR networkResource, BSTR user, BSTR password, BSTR, LONG, BSTR,
                          IWbemContext*, IWbemServices** services) noexcept override {
        if (services == nullptr || networkResource == nullptr) {
            return WBEM_E_INVALID_PARAMETER;
        }
        *services = nullptr;
        if (const DWORD injected = machine::takeInjectedFailure(machine::FaultPoint::ConnectServer);
            injected != 0) {
            return static_cast<HRESULT>(injected);
        }
        try {
            if (!isCimV2(textOf(networkResource))) {
                return WBEM_E_INVALID_NAMESPACE;
            }
            // An empty string counts as no credential, as null does. The namespace is tested
            // first, so a wrong one given with a password is reported as WBEM_E_INVALID_NAMESPACE.
            if (!textOf(user).empty() || !textOf(password).empty()) {
                return WBEM_E_LOCAL_CREDENTIALS;
            }
            *services = new WbemServices();
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        return WBEM_S_NO_ERROR;
    }
};

} // namespace

IWbemLocator* createWbemLocator() {
    return new WbemLocator();
}

} // namespace win
