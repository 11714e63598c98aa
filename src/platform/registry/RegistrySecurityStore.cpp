/*
 * Lets the general security calls work on registry keys through the ObjectSecurityStore interface.
 * Reading and writing resolve the handle under RegistryStore::with and leave the descriptor work
 * to RegistrySecurity. The named form goes through RegOpenKeyExW instead, and the handle it yields
 * is given back through closeNamed.
 */
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryAccess.h"
#include "platform/registry/RegistrySecurity.h"
#include "platform/security/ObjectSecurity.h"

#include <string>

namespace win::registry {
namespace {

class KeySecurityStore final : public ObjectSecurityStore {
public:
    DWORD read(HANDLE handle, DescriptorModel& descriptor, ACCESS_MASK& granted) override {
        return RegistryStore::with([&](RegistryStore& store) {
            OpenedKey opened;
            DWORD error = resolveKey(store, reinterpret_cast<HKEY>(handle), opened);
            // Goes back to the caller beside the descriptor; no right is compared here.
            granted = opened.granted;
            return error != 0
                       ? error
                       : RegistrySecurity::effectiveDescriptor(store, opened.key, descriptor);
        });
    }

    // Replaces the key's own stored descriptor, whereas read gives the one in force, so reading
    // back may also show entries renewed from the parent.
    DWORD write(HANDLE handle, const DescriptorModel& descriptor) override {
        return RegistryStore::with([&](RegistryStore& store) {
            OpenedKey opened;
            const DWORD error = resolveKey(store, reinterpret_cast<HKEY>(handle), opened);
            return error != 0 ? error
                              : RegistrySecurity::storeDescriptor(store, opened.key, descriptor);
        });
    }

    DWORD openNamed(std::u16string_view name, ACCESS_MASK access, HANDLE& handle) override {
        struct Root {
            std::u16string_view prefix;
            HKEY key;
        };
        const Root roots[] = {{u"MACHINE", HKEY_LOCAL_MACHINE},
                              {u"CURRENT_USER", HKEY_CURRENT_USER},
                              {u"USERS", HKEY_USERS},
                              {u"CLASSES_ROOT", HKEY_CLASSES_ROOT}};
        for (const Root& root : roots) {
            // The prefix has to be the whole first component: USERS and USERS\X match the root
            // USERS, while USERSX does not.
            if (name.substr(0, root.prefix.size()) != root.prefix ||
                (name.size() > root.prefix.size() && name[root.prefix.size()] != u'\\')) {
                continue;
            }
            // MACHINE\Software leaves Software, and plain MACHINE leaves an empty path. The copy
            // is needed because RegOpenKeyExW wants a terminated string, which a view does not
            // promise.
            const std::u16string rest(name.size() > root.prefix.size()
                                          ? name.substr(root.prefix.size() + 1)
                                          : std::u16string_view());
            HKEY key = nullptr;
            const LONG error = RegOpenKeyExW(root.key, rest.c_str(), 0, access, &key);
            handle = reinterpret_cast<HANDLE>(key);
            return static_cast<DWORD>(error);
        }
        return ERROR_INVALID_PARAMETER;
    }

    void closeNamed(HANDLE handle) override { RegCloseKey(reinterpret_cast<HKEY>(handle)); }
};

} // namespace

ObjectSecurityStore& registrySecurityStore() noexcept {
    // Built on the first call, which C++ guards against concurrent callers, and shared by all; the
    // object has no data members.
    static KeySecurityStore store;
    return store;
}

} // namespace win::registry
