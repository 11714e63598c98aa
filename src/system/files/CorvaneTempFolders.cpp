/*
 * Builds the temp folder path from ProgramData and works on the folder at that path. The path
 * getter feeds the other folder members directly, and the temp file member by way of the
 * get-or-create call. An empty text stands for failure, and the members that return a text hand it
 * on as soon as they receive it.
 */
#include "system/files/CorvaneTempFolders.h"

#include "platform/WinError.h"
#include "platform/com/TaskMemory.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/LastError.h"
#include "platform/shell/KnownFolders.h"
#include "system/files/XFolder.h"

namespace {

// The version folder, the same text as in the per-user registry base.
constexpr const win::WCHAR* kVersionFolder = u"V6.0";
constexpr std::int64_t kCollectionAgeInWeeks = 2;

bool isFolder(win::DWORD attributes) {
    return attributes != win::INVALID_FILE_ATTRIBUTES &&
           (attributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

CorvaneTempFolders::CorvaneTempFolders() = default;

CorvaneTempFolders::~CorvaneTempFolders() = default;

void CorvaneTempFolders::Dump(DumpArgs /*arguments*/) const {}

CXString CorvaneTempFolders::GetCorvaneDriverTempFolderName() {
    win::LPWSTR programData = nullptr;
    const win::HRESULT result =
        win::SHGetKnownFolderPath(win::FOLDERID_ProgramData, 0, nullptr, &programData);
    if (win::FAILED(result) || programData == nullptr) {
        // The shell's buffer is the caller's to free even when the call fails, and a null pointer
        // is accepted.
        win::CoTaskMemFree(programData);
        return CXString();
    }
    CXString subPath;
    subPath.Format(u"Kelvo\\PrinterDriver\\%s", kVersionFolder);
    CXString folder;
    folder.Format(u"%s\\%s\\Temp", programData, static_cast<const win::WCHAR*>(subPath));
    win::CoTaskMemFree(programData);
    return folder;
}

CXString CorvaneTempFolders::GetCorvaneDriverTempFolder() {
    const CXString folder = GetCorvaneDriverTempFolderName();
    if (folder.IsEmpty()) {
        return folder;
    }
    const win::DWORD attributes = win::GetFileAttributesW(folder);
    if (attributes != win::INVALID_FILE_ATTRIBUTES) {
        // Something is there: a plain file of that name is no folder and gives an empty text.
        return isFolder(attributes) ? folder : CXString();
    }
    // Read at once, before another call can replace the error of the attribute query.
    const win::DWORD error = win::GetLastError();
    // Any other failure (access denied, say) leaves the folder possibly there.
    return error == win::ERROR_FILE_NOT_FOUND || error == win::ERROR_PATH_NOT_FOUND ? CXString()
                                                                                    : folder;
}

CXString CorvaneTempFolders::GetOrCreateAndGcCorvaneDriverTempFolder() {
    const CXString folder = GetCorvaneDriverTempFolderName();
    // Only a folder found here is collected; one made below has nothing old in it. The access list
    // is applied only at creation, so an existing folder keeps the one it has.
    if (!folder.IsEmpty() && isFolder(win::GetFileAttributesW(folder))) {
        XFolder::GarbageCollectFolder(folder, kCollectionAgeInWeeks, SimpleFile::FILE_TIME_WEEKS);
        return folder;
    }
    if (folder.IsEmpty() || !XFolder::CreateFolderAndItsAncestors(folder)) {
        return CXString();
    }
    // A folder whose list could not be applied is still the folder.
    XFolder::MakeFolderAccessibleToAllAuthenticatedUsers(folder);
    return folder;
}

CXString CorvaneTempFolders::GetTempFileNameW(const char* /*unused*/) {
    const CXString folder = GetOrCreateAndGcCorvaneDriverTempFolder();
    if (folder.IsEmpty()) {
        return folder;
    }
    win::WCHAR name[win::MAX_PATH + 1] = {};
    // The 0 makes Windows choose the number and create the file, which reserves the name. The
    // win:: prefix is needed, as the plain name would mean this member.
    if (win::GetTempFileNameW(folder, u"KLT", 0, name) == 0) {
        return CXString();
    }
    return CXString(name);
}

bool CorvaneTempFolders::SetDriverTempFolderPermissions() {
    return XFolder::MakeFolderAccessibleToAllAuthenticatedUsers(GetCorvaneDriverTempFolderName());
}
