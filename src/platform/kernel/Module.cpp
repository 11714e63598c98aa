#include "platform/kernel/Module.h"

#include "platform/WinError.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/WindowsPath.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
    const std::u16string name = WindowsPath::fromLinux(linuxPath);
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
