/*
 * Supplies the base class with a registry key handle, opened or created when first needed and kept
 * as an owned key object.
 */
#include "system/security/RegistryAccessControl.h"

using namespace win;

namespace {

constexpr DWORD kChangeSecurityAccess = DELETE | READ_CONTROL | WRITE_DAC | WRITE_OWNER;

} // namespace

RegistryAccessControl::RegistryAccessControl(HKEY root, const WCHAR* subKey, bool modify)
    : ResourceAccessControl(SE_REGISTRY_KEY, INVALID_HANDLE_VALUE), m_root(root),
      m_subKey(subKey != nullptr ? CXString(subKey) : CXString()) {
    m_modify = modify;
}

RegistryAccessControl::~RegistryAccessControl() = default;

void RegistryAccessControl::Dump(DumpArgs) const {}

HANDLE RegistryAccessControl::GetHandle() {
    if (m_handle != INVALID_HANDLE_VALUE) {
        return m_handle;
    }
    // A non-owning key of the root, so that HKEY_CURRENT_USER is the calling
    // thread's user's hive.
    const RegistryKey root(m_root, false);
    LONG result = 0;
    std::unique_ptr<RegistryKey> opened = RegistryKey::CreateRegistryKey(
        root, m_subKey, m_modify ? kChangeSecurityAccess : GENERIC_READ, result, false);
    if (opened == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    // The key object owns the HKEY and m_handle is only a view of it. The key must live as long as
    // the handle is used, and the handle must not be closed separately.
    m_key = std::move(opened);
    m_handle = reinterpret_cast<HANDLE>(m_key->GetHkey());
    return m_handle;
}
