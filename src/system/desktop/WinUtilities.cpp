#include "system/desktop/WinUtilities.h"

#include "platform/kernel/Module.h"

#include <algorithm>

namespace WinUtilities {

namespace {
constexpr win::DWORD kBufferSize = 2048;
} // namespace

std::u16string getModuleName(win::HINSTANCE module) {
    std::u16string name(kBufferSize, u'\0');
    const win::DWORD length = win::GetModuleFileNameW(module, name.data(), kBufferSize);
    // A cut name reports the buffer's size: keep what lies before its NUL.
    name.resize(std::min<win::DWORD>(length, kBufferSize - 1));
    return name;
}

} // namespace WinUtilities
