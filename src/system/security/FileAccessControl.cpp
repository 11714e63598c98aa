/*
 * Supplies the base class with a handle to a file or folder, opened when the security code first
 * asks for it, kept for later calls and closed on destruction.
 */
#include "system/security/FileAccessControl.h"

#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"

using namespace win;

namespace {

// READ_CONTROL is part of the set because a change first reads the existing access list through
// the same handle.
constexpr DWORD kChangeSecurityAccess = DELETE | READ_CONTROL | WRITE_DAC | WRITE_OWNER;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The path without one trailing backslash (only when its last backslash is
// its last character).
CXString withoutTrailingBackslash(const CXString& path) {
    const int length = path.GetLength();
    if (length > 0 && static_cast<const WCHAR*>(path)[length - 1] == u'\\') {
        return path.Left(length - 1);
    }
    return path;
}

} // namespace

FileAccessControl::FileAccessControl(const CXString& path, bool modify)
    : ResourceAccessControl(SE_FILE_OBJECT, INVALID_HANDLE_VALUE),
      m_path(withoutTrailingBackslash(path)) {
    // Set in the body because the base constructor takes no such argument and starts it as false.
    // It must be set before the first GetHandle, which picks the access from it.
    m_modify = modify;
}

FileAccessControl::~FileAccessControl() {
    // The base destructor closes nothing, so the handle opened here is closed here.
    if (m_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(m_handle);
    }
}

void FileAccessControl::Dump(DumpArgs) const {}

HANDLE FileAccessControl::GetHandle() {
    if (m_handle == INVALID_HANDLE_VALUE) {
        // Backup semantics, so that folders open too.
        m_handle = CreateFileW(m_path, m_modify ? kChangeSecurityAccess : GENERIC_READ, kShareAll,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    }
    return m_handle;
}
