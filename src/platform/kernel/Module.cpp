#include "platform/kernel/Module.h"

#include "platform/WinError.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/kernel/LastError.h"
#include "platform/text/CodePage.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>

namespace win {
namespace {

// The executable's Linux path, as the kernel reports it.
bool readExecutablePath(std::string& path) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return false;
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            path = std::move(buffer);
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// "/usr/bin/app" becomes "Z:\usr\bin\app"; the bytes are taken as UTF-8, and
// bytes that are not become U+FFFD, as a Windows path cannot hold them.
std::u16string toWindowsPathForm(const std::string& linuxPath) {
    std::string windowsForm = "Z:" + linuxPath;
    std::replace(windowsForm.begin(), windowsForm.end(), '/', '\\');
    if (windowsForm.size() > static_cast<std::size_t>(INT_MAX)) {
        return {};
    }
    const int byteCount = static_cast<int>(windowsForm.size());
    const int unitCount =
        MultiByteToWideChar(CP_UTF8, 0, windowsForm.data(), byteCount, nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(unitCount), u'\0');
    if (unitCount > 0) {
        MultiByteToWideChar(CP_UTF8, 0, windowsForm.data(), byteCount, wide.data(), unitCount);
    }
    return wide;
}

} // namespace

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    if (module != nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (fileName == nullptr && size > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string linuxPath;
    if (!readExecutablePath(linuxPath)) {
        SetLastError(translateErrno(errno));
        return 0;
    }
    const std::u16string name = toWindowsPathForm(linuxPath);
    if (name.size() >= size) {
        if (size > 0) {
            std::copy_n(name.begin(), size - 1, fileName);
            fileName[size - 1] = u'\0';
        }
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::copy(name.begin(), name.end(), fileName);
    fileName[name.size()] = u'\0';
    return static_cast<DWORD>(name.size());
}

} // namespace win
