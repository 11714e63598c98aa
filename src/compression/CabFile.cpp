/*
 * Serves the Cabinet library's open, read, write, seek, close and delete requests from a disk file
 * through C runtime descriptors. DoOpenCabFile wraps a new descriptor in an instance object, and
 * the other calls take that descriptor back as their handle, so reading, writing and seeking do
 * not need the file's name. Each operation follows the same path: make the call, copy errno out,
 * then append a message if the call failed. GetOpenInfo and GetTempCabFile also use Windows calls,
 * whose failures are described from the last error.
 */
#include "compression/CabFile.h"

#include "compression/CabOpenFileInstance.h"
#include "errors/DebugUtilities.h"
#include "platform/AccessRights.h"
#include "platform/WinError.h"
#include "platform/kernel/AnsiFiles.h"
#include "platform/kernel/CrtFiles.h"
#include "platform/kernel/DosDateTime.h"
#include "platform/kernel/FileInformation.h"
#include "platform/kernel/FileTypes.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/text/CodePage.h"
#include "text/format/InternalKelvoCP.h"

#include <cstring>
#include <string>

namespace {

const void* shown(CabAbstractFile::Handle handle) noexcept {
    return reinterpret_cast<const void*>(handle);
}

// The display text of the last error, taken right after the failing call.
std::string lastErrorText() {
    return DebugUtilities::formatLastErrorDisplayString(win::GetLastError(), true);
}

win::LONG crtErrno() noexcept {
    return *win::_errno();
}

// Callers may pass null. errno is copied after successes as well, and the C runtime does not clear
// it then, so the value means something only when the call's own result reports failure.
void setError(int* error) noexcept {
    if (error != nullptr) {
        *error = *win::_errno();
    }
}

constexpr win::DWORD kSequentialScanNormal = 0x08000080;

} // namespace

CabFile::CabFile(const char* utf8Name, CXString* errorTextTarget)
    : CabAbstractFile(CXString(utf8Name), errorTextTarget) {}

CabFile::CabFile(const CXString& name, CXString* errorTextTarget)
    : CabAbstractFile(name, errorTextTarget) {}

CabFile::~CabFile() {
    DoCommonDestroy();
}

void CabFile::AppendFailure(const CXString& message) {
    AppendErrorText(message);
}

bool CabFile::ConvertNameToAnsi(char (&buffer)[kAnsiNameSize]) const {
    buffer[0] = '\0';
    const CXString& name = GetName();
    if (name.IsEmpty()) {
        return true;
    }
    // The count includes the terminator: 259 single-byte characters fill the 260 bytes exactly,
    // and one more makes the call return 0 and this method false.
    const int written = win::WideCharToMultiByte(win::CP_ACP, 0, name, name.GetLength() + 1, buffer,
                                                 kAnsiNameSize, nullptr, nullptr);
    buffer[kAnsiNameSize - 1] = '\0';
    return written > 0;
}

win::UINT CabFile::ReadCabFile(Handle handle, void* buffer, win::UINT count, int* error) {
    const int result = win::_read(static_cast<int>(handle), buffer, count);
    setError(error);
    if (result == -1) {
        AppendFailure(InternalKelvoCP::formatToCXString(
            "CabFile::ReadCabFile(0x%p, 0x%p, %ld bytes): _read returned -1! errno=%ld %s ",
            shown(handle), static_cast<const void*>(buffer), static_cast<win::LONG>(count),
            crtErrno(), lastErrorText()));
    }
    // Fewer bytes than asked for is no failure: with 100 bytes left, a request for 32768 returns
    // 100 and the next one returns 0, the end of the file.
    return static_cast<win::UINT>(result);
}

win::UINT CabFile::WriteCabFile(Handle handle, const void* buffer, win::UINT count, int* error) {
    const int result = win::_write(static_cast<int>(handle), buffer, count);
    setError(error);
    // Only -1 is treated as a failure; a count below the one requested is passed on without a
    // message, for the library to judge.
    if (result == -1) {
        AppendFailure(InternalKelvoCP::formatToCXString(
            "CabFile::WriteCabFile(0x%p, 0x%p, %ld bytes): _write returned -1! errno=%ld %s ",
            shown(handle), buffer, static_cast<win::LONG>(count), crtErrno(), lastErrorText()));
    }
    return static_cast<win::UINT>(result);
}

win::LONG CabFile::SeekCabFile(Handle handle, win::LONG distance, int origin, int* error) {
    const win::LONG result = win::_lseek(static_cast<int>(handle), distance, origin);
    setError(error);
    if (result == -1) {
        AppendFailure(InternalKelvoCP::formatToCXString(
            "CabFile::SeekCabFile(0x%p, %ld, 0x%x): _lseek -1! errno=%ld %s ", shown(handle),
            distance, origin, crtErrno(), lastErrorText()));
    }
    // The result is the new offset from the start of the file, whatever origin was used, so -1
    // cannot be mistaken for a position.
    return result;
}

int CabFile::DeleteCabFile(int* error) {
    char name[kAnsiNameSize];
    if (!ConvertNameToAnsi(name)) {
        AppendFailure(
            CXString("CabFile::DeleteCabFile(): The filename hasn't been specified, yet! "));
        return -1;
    }
    // Windows does not remove a file while the C runtime holds it open in the usual way. The front
    // entry is fetched anew on each pass because RemoveInstance changes the list, and it is called
    // even after a failed close, since the loop ends only when the count reaches 0.
    while (GetInstanceCount() > 0) {
        const Handle handle = Instances().front()->GetHandle();
        DoCloseCabFile(handle, error);
        RemoveInstance(handle);
    }
    const int result = win::remove(name);
    // Replaces whatever the closes above stored, so the caller sees the errno of the removal.
    setError(error);
    if (result == -1) {
        AppendFailure(InternalKelvoCP::formatToCXString(
            "CabFile::DeleteCabFile(%S): remove -1! errno=%ld %s ", name, crtErrno(),
            lastErrorText()));
        return -1;
    }
    return 0;
}

KlvUniquePtr<CabAbstractFile> CabFile::GetTempCabFile(char* buffer, int size) {
    const win::DWORD length =
        win::GetTempPathA(static_cast<win::DWORD>(size < 0 ? 0 : size), buffer);
    // GetTempPathA returns 0 on failure and the size it needs when the buffer is too small. For
    // "C:\Temp\", a buffer of 9 gives 8 and passes, while a buffer of 5 gives 9 and is refused.
    if (length == 0 || length > static_cast<win::DWORD>(size)) {
        AppendFailure(InternalKelvoCP::formatToCXString(
            "CabFile::GetTempCabFile(): Failed to get a temporary path in the buffer of size "
            "%ld! GetTempPathA returned %ld. %s ",
            static_cast<win::LONG>(size), static_cast<win::LONG>(length), lastErrorText()));
        return nullptr;
    }
    // GetTempPathA does not check that the folder exists, so it is created if needed.
    // ERROR_ALREADY_EXISTS is the ordinary case and counts as success.
    if (!win::CreateDirectoryA(buffer, nullptr) &&
        win::GetLastError() != win::ERROR_ALREADY_EXISTS) {
        AppendFailure(InternalKelvoCP::formatToCXString(
            "CabFile::GetTempCabFile(): Failed to create the '%S' directory! %s ", buffer,
            lastErrorText()));
        return nullptr;
    }
    // The folder is copied out because buffer is about to receive the full file name, and the
    // failure message still needs the folder.
    const std::string folder(buffer);
    // With 0 as the unique number, Windows picks an unused name and creates an empty file under
    // it, which is why a deletion has to follow.
    if (win::GetTempFileNameA(folder.c_str(), "FCI", 0, buffer) == 0) {
        AppendFailure(InternalKelvoCP::formatToCXString(
            "CabFile::GetTempCabFile(): Failed to get a temporary filename in the '%S' "
            "directory! %s ",
            folder.c_str(), lastErrorText()));
        return nullptr;
    }
    if (!win::DeleteFileA(buffer)) {
        AppendFailure(InternalKelvoCP::formatToCXString(
            "CabFile::GetTempCabFile(): Failed to remove the temporary file, '%S', after getting "
            "the name! %s ",
            buffer, lastErrorText()));
        return nullptr;
    }
    // The new file appends to the same error text as this one, so that text must outlive it.
    return KlvUniquePtr<CabAbstractFile>(new CabFile(buffer, &GetEffectiveErrorText()));
}

// Opens the file twice: first as a Windows handle to read the date, time and attributes, then
// through OpenCabFile for the descriptor that is returned. The out values are already filled if
// only the second open fails.
CabAbstractFile::Handle CabFile::GetOpenInfo(win::USHORT* date, win::USHORT* time,
                                             win::USHORT* attributes, int* error) {
    const CXString& name = GetName();
    const win::HANDLE file =
        win::CreateFileW(name, win::GENERIC_READ, win::FILE_SHARE_READ, nullptr, win::OPEN_EXISTING,
                         kSequentialScanNormal, nullptr);
    if (file == win::INVALID_HANDLE_VALUE) {
        AppendFailure(InternalKelvoCP::formatToCXString(
            "CabFile::GetOpenInfo(): Failed to open the file, '%s', with CreateFile()! %s ", name,
            lastErrorText()));
        return -1;
    }
    win::BY_HANDLE_FILE_INFORMATION information{};
    if (!win::GetFileInformationByHandle(file, &information)) {
        // The message is built before CloseHandle, which could otherwise overwrite the last error
        // it reports.
        AppendFailure(InternalKelvoCP::formatToCXString(
            "CabFile::GetOpenInfo(): Failed to get file information for the file, '%s', using "
            "handle 0x%p with GetFileInformationByHandle()! %s ",
            name, static_cast<const void*>(file), lastErrorText()));
        win::CloseHandle(file);
        return -1;
    }
    // File times are kept in UTC, while cabinets store DOS local time, so the conversion to local
    // time must come first.
    win::FILETIME local{};
    win::FileTimeToLocalFileTime(&information.ftLastWriteTime, &local);
    win::FileTimeToDosDateTime(&local, date, time);
    // Failing to read the attributes is not an error: they become 0 and the open goes on.
    // Otherwise the mask drops the other bits, so 0x2021 becomes 0x21.
    const win::DWORD bits = win::GetFileAttributesW(name);
    *attributes = bits == win::INVALID_FILE_ATTRIBUTES
                      ? win::USHORT{0}
                      : static_cast<win::USHORT>(bits & 0xFFFF & 0x27);
    win::CloseHandle(file);
    return OpenCabFile(0x8000, 0x180, error);
}

KlvUniquePtr<CabAbstractOpenFileInstance> CabFile::DoOpenCabFile(int openFlags, int permissionMode,
                                                                 int* error) {
    char name[kAnsiNameSize];
    if (!ConvertNameToAnsi(name)) {
        AppendFailure(InternalKelvoCP::formatToCXString(
            "CabFile::DoOpenCabFile(0x%x, 0x%x): The filename hasn't been specified, yet! ",
            openFlags, permissionMode));
        // A failure is answered with an instance holding -1, not with null, so the caller can
        // always ask the result for its handle. The same holds when _open fails below.
        return KlvUniquePtr<CabAbstractOpenFileInstance>(new CabOpenFileInstance(-1));
    }
    const int fd = win::_open(name, openFlags, permissionMode);
    setError(error);
    if (fd == -1) {
        AppendFailure(InternalKelvoCP::formatToCXString(
            "CabFile::DoOpenCabFile(0x%x, 0x%x): _open returned -1 for the file '%S'! errno=%ld "
            "%s ",
            openFlags, permissionMode, name, crtErrno(), lastErrorText()));
    }
    return KlvUniquePtr<CabAbstractOpenFileInstance>(new CabOpenFileInstance(fd));
}

// Closes the descriptor but leaves its instance listed; callers follow it with RemoveInstance, as
// DeleteCabFile does.
int CabFile::DoCloseCabFile(Handle handle, int* error) {
    const int result = win::_close(static_cast<int>(handle));
    setError(error);
    if (result == -1) {
        AppendFailure(InternalKelvoCP::formatToCXString(
            "CabFile::DoCloseCabFile(0x%p): _close returned -1! errno=%ld %s ", shown(handle),
            crtErrno(), lastErrorText()));
    }
    return result;
}
