// Folders, the current directory, full path names and temporary file names.
#include "platform/WinError.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/kernel/FileAttributeStore.h"
#include "platform/kernel/FileCalls.h"
#include "platform/kernel/FileCreation.h"
#include "platform/kernel/FileSecurity.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/WindowsPath.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace win {
namespace {

using machine::FaultPoint;

// The buffer protocol: the text and its NUL when they fit (answering the
// length), else the size needed with the NUL.
DWORD answerText(const std::u16string& text, DWORD bufferLength, LPWSTR buffer) {
    // The text needs one unit more than its size, hence the >= test. Three units with a
    // bufferLength of 3 answer 4 and write nothing; with 4 they are copied and the answer is 3.
    // For a real buffer, an answer below bufferLength therefore means success.
    if (buffer == nullptr || text.size() >= bufferLength) {
        return static_cast<DWORD>(text.size() + 1);
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\0';
    return static_cast<DWORD>(text.size());
}

// The folder's descriptor when the calling thread may create it (its parent
// must exist and allow FILE_ADD_SUBDIRECTORY); nothing when mkdir is to
// report why the folder cannot be made.
DWORD describeNewFolder(const std::filesystem::path& path, const SECURITY_ATTRIBUTES* security,
                        std::optional<DescriptorModel>& descriptor) {
    // Two cases leave the descriptor empty and answer 0: the name already exists, even as a
    // dangling link, or the parent cannot be reached. The creation that follows then fails with
    // its own errno, which says more than a security check could.
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 || ::stat(path.parent_path().c_str(), &status) != 0) {
        return 0;
    }
    if (const DWORD error = FileSecurity::checkCreate(path, true)) {
        return error;
    }
    descriptor.emplace();
    return FileSecurity::descriptorForNew(path, true, security, *descriptor);
}

// The access check and the descriptor come first, so a refused caller leaves no folder behind. An
// empty optional reaches createFolder as a null descriptor.
BOOL createDirectory(LPCWSTR pathName, const SECURITY_ATTRIBUTES* security) {
    const std::optional<std::filesystem::path> path =
        FileCalls::resolve(pathName, RealPath::Last::Keep);
    if (!path) {
        return FALSE;
    }
    std::optional<DescriptorModel> descriptor;
    if (const DWORD error = describeNewFolder(*path, security, descriptor)) {
        return FileCalls::fail(error);
    }
    // The folder appears with its descriptor; without extended attributes it
    // inherits everything.
    const int error = FileCreation::createFolder(*path, descriptor ? &*descriptor : nullptr);
    // For a folder being created, ENOENT speaks of the path leading to it and not of the folder
    // itself, so it is reported as a missing path.
    if (error != 0) {
        return FileCalls::fail(error == ENOENT ? ERROR_PATH_NOT_FOUND : translateErrno(error));
    }
    return TRUE;
}

// A link to a folder is removed as the link, as Windows removes a directory
// link; whatever it points to stays. A link to anything else is no folder.
BOOL removeFolderLink(const std::filesystem::path& path) {
    // stat follows the link, so a dangling link fails here and is refused like a link to a file.
    // unlink then acts on the link itself.
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) {
        return FileCalls::fail(ERROR_DIRECTORY);
    }
    return ::unlink(path.c_str()) == 0 ? TRUE : FileCalls::fail(translateErrno(errno));
}

// The kind of entry is settled first, then the read-only attribute, then the right to delete, and
// rmdir comes last. Each refusal has its own error code, so the order decides which one a caller
// sees when several apply.
BOOL removeDirectory(LPCWSTR pathName) {
    const std::optional<std::filesystem::path> path =
        FileCalls::resolve(pathName, RealPath::Last::Keep);
    if (!path) {
        return FALSE;
    }
    struct stat status {};
    // lstat looks at the entry itself. With stat a link to a folder would pass for a folder, and
    // the link branch below would never be taken.
    if (::lstat(path->c_str(), &status) != 0) {
        return FileCalls::fail(FileCalls::errorFor(*path, errno));
    }
    if (S_ISLNK(status.st_mode)) {
        return removeFolderLink(*path);
    }
    if (!S_ISDIR(status.st_mode)) {
        return FileCalls::fail(ERROR_DIRECTORY);
    }
    if ((FileAttributeStore::read(path->c_str()) & FILE_ATTRIBUTE_READONLY) != 0) {
        return FileCalls::fail(ERROR_ACCESS_DENIED);
    }
    if (const DWORD error = FileSecurity::checkDelete(*path)) {
        return FileCalls::fail(error);
    }
    // Declared outside the if so that what openForDelete puts into it stays open until rmdir has
    // run; the destructor releases it on every way out.
    UniqueFd held;
    if (const DWORD error = FileCalls::openForDelete(*path, held)) {
        return FileCalls::fail(error);
    }
    if (::rmdir(path->c_str()) != 0) {
        // POSIX lets rmdir report a folder with contents as EEXIST as well as ENOTEMPTY. EEXIST
        // usually means that a name is taken, so it gets its meaning for folders here.
        return FileCalls::fail(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : translateErrno(errno));
    }
    return TRUE;
}

DWORD fullPathName(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DWORD error = 0;
    const std::u16string full = WindowsPath::fullForm(fileName, error);
    if (full.empty()) {
        SetLastError(error);
        return 0;
    }
    const DWORD answer = answerText(full, bufferLength, buffer);
    if (filePart != nullptr && answer < bufferLength) {
        // filePart points into the caller's buffer, just past the last backslash. "C:\dir\a.txt"
        // gives the address of unit 7, the "a"; "C:\dir\" has no last part and gives null. When
        // the buffer is too small, filePart is left as it was.
        const std::size_t last = full.find_last_of(u'\\');
        *filePart = last + 1 < full.size() ? buffer + last + 1 : nullptr;
    }
    return answer;
}

// The new folder is stored only after it has been found and proved to be a folder, so a failed
// call leaves the current directory unchanged. What is stored is the full Windows form, not the
// Linux path used for the check.
BOOL setCurrentDirectory(LPCWSTR pathName) {
    if (pathName == nullptr) {
        return FileCalls::fail(ERROR_INVALID_PARAMETER);
    }
    DWORD error = 0;
    std::u16string full = WindowsPath::fullForm(pathName, error);
    if (full.empty()) {
        return FileCalls::fail(error);
    }
    const std::filesystem::path path = WindowsPath::toLinux(full, error);
    struct stat status {};
    // An empty path means that toLinux failed and has put its reason into error. It is tested
    // first, so errno is used only when stat has really run.
    if (path.empty() || ::stat(path.c_str(), &status) != 0) {
        return FileCalls::fail(path.empty() ? error : FileCalls::errorFor(path, errno));
    }
    if (!S_ISDIR(status.st_mode)) {
        return FileCalls::fail(ERROR_DIRECTORY);
    }
    WindowsPath::setCurrentDirectory(std::move(full));
    return TRUE;
}

// TMPDIR counts only when it is an absolute path; unset, empty or relative values fall back to
// /tmp. The result ends in a backslash so that callers can append a file name directly.
std::u16string tempFolder() {
    const char* folder = std::getenv("TMPDIR");
    std::u16string text =
        WindowsPath::fromLinux(folder != nullptr && *folder == '/' ? folder : "/tmp");
    if (text.back() != u'\\') {
        text += u'\\';
    }
    return text;
}

// Joins the folder, at most three units of the prefix, four hexadecimal digits and the extension.
// Folder "C:\T", prefix "abcd" and 0x1A2B give "C:\T\abc1A2B.TMP". A null prefix adds nothing, and
// bits of unique above the low 16 are ignored.
std::u16string tempName(std::u16string folder, LPCWSTR prefix, UINT unique) {
    if (folder.empty() || folder.back() != u'\\') {
        folder += u'\\';
    }
    for (int index = 0; prefix != nullptr && index < 3 && prefix[index] != u'\0'; ++index) {
        folder += prefix[index];
    }
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) {
        folder += kDigits[(unique >> shift) & 0xF];
    }
    return folder + u".TMP";
}

UINT makeTempFileName(LPCWSTR pathName, LPCWSTR prefix, UINT unique, LPWSTR tempFileName) {
    if (pathName == nullptr || tempFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string folder(pathName);
    const auto answer = [&](UINT number) -> UINT {
        const std::u16string name = tempName(folder, prefix, number);
        // The caller's buffer is taken to hold MAX_PATH units. A name of exactly that size would
        // leave no room for its NUL, so it is refused too.
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        std::copy(name.begin(), name.end(), tempFileName);
        tempFileName[name.size()] = u'\0';
        return number;
    };
    // A number chosen by the caller only shapes the name: no file is created and none is looked
    // for. 0x12345 is used and answered as 0x2345.
    if (unique != 0) {
        return answer(unique & 0xFFFF);
    }
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Clock and process id spread the starting points, so that processes asking at about the same
    // time seldom try the same names in turn.
    const auto start = static_cast<UINT>((now.tv_nsec / 1000 + ::getpid()) & 0xFFFF);
    for (UINT step = 0; step < 0xFFFF; ++step) {
        // Runs through 1 to 0xFFFF, each number once, from any start: a start of 0xFFFE tries
        // 65535 first and then 1. Zero is left out because it is the answer for failure.
        const UINT number = (start + step) % 0xFFFF + 1;
        const std::u16string name = tempName(folder, prefix, number);
        // CREATE_NEW tests for the name and takes it in one step, so two callers cannot both win
        // it. The empty file stays after CloseHandle and keeps the name reserved.
        const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return answer(number);
        }
        // Only a taken name is worth another number. Any other error, such as a missing folder,
        // would meet the next name as well, and it stays as the last error.
        if (GetLastError() != ERROR_FILE_EXISTS) {
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

} // namespace

BOOL CreateDirectoryW(LPCWSTR pathName, SECURITY_ATTRIBUTES* security) noexcept {
    return FileCalls::entry(FaultPoint::CreateDirectoryW, FALSE,
                            [&] { return createDirectory(pathName, security); });
}

BOOL RemoveDirectoryW(LPCWSTR pathName) noexcept {
    return FileCalls::entry(FaultPoint::RemoveDirectoryW, FALSE,
                            [&] { return removeDirectory(pathName); });
}

DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer,
                       LPWSTR* filePart) noexcept {
    return FileCalls::entry(FaultPoint::GetFullPathNameW, DWORD{0},
                            [&] { return fullPathName(fileName, bufferLength, buffer, filePart); });
}

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) noexcept {
    return FileCalls::entry(FaultPoint::GetCurrentDirectoryW, DWORD{0}, [&] {
        return answerText(WindowsPath::currentDirectory(), bufferLength, buffer);
    });
}

BOOL SetCurrentDirectoryW(LPCWSTR pathName) noexcept {
    return FileCalls::entry(FaultPoint::SetCurrentDirectoryW, FALSE,
                            [&] { return setCurrentDirectory(pathName); });
}

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) noexcept {
    return FileCalls::entry(FaultPoint::GetTempPathW, DWORD{0},
                            [&] { return answerText(tempFolder(), bufferLength, buffer); });
}

UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefix, UINT unique, LPWSTR tempFileName) noexcept {
    return FileCalls::entry(FaultPoint::GetTempFileNameW, UINT{0}, [&] {
        return makeTempFileName(pathName, prefix, unique, tempFileName);
    });
}

} // namespace win
