// ResourceAccessControl on a registry key: the key under a root, created when
// it does not exist, opened on first use for changing its security (modify)
// or for reading it. A key under HKEY_CURRENT_USER is the calling thread's
// (possibly impersonated) user's.
#pragma once

#include "system/registry/RegistryKey.h"
#include "system/security/ResourceAccessControl.h"

#include <memory>

class KELVO_API RegistryAccessControl : public ResourceAccessControl {
public:
    // subKey may be null (the root itself).
    RegistryAccessControl(win::HKEY root, const win::WCHAR* subKey, bool modify);
    ~RegistryAccessControl() override;

    void Dump(DumpArgs arguments) const override;

protected:
    // Opens (creating) the key on first use; INVALID_HANDLE_VALUE on failure,
    // tried again at the next call.
    win::HANDLE GetHandle() override;

private:
    win::HKEY m_root;
    CXString m_subKey;
    std::unique_ptr<RegistryKey> m_key;
};
