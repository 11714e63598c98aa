/*
 * Finds where a loaded module lies on disk, as its full name, its folder or the full name of a
 * neighbouring DLL. The forms without an argument pass the handle from UtilitiesModule, and
 * getModulePath cuts its folder from what getModuleName returns. The DLL lookup asks Windows
 * itself, since it must tell a cut name from a whole one.
 */
#include "system/desktop/WindowsDesktopUtilities.h"
#include "system/os/UtilitiesModule.h"

#include "platform/kernel/Module.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

constexpr win::DWORD kModuleNameBufferSize = 261;

} // namespace

CXString WindowsDesktopUtilities::getModuleName(win::HINSTANCE instance) {
    win::WCHAR buffer[kModuleNameBufferSize] = {};
    // A failed call gives length 0 and so an empty text, not an error.
    const win::DWORD length = win::GetModuleFileNameW(instance, buffer, kModuleNameBufferSize);
    // A cut name still ends in a NUL; at most 260 characters are kept.
    return CXString(
        buffer,
        static_cast<int>(length < kModuleNameBufferSize ? length : kModuleNameBufferSize - 1));
}

CXString WindowsDesktopUtilities::getModuleName() {
    return getModuleName(UtilitiesModule::handle());
}

CXString WindowsDesktopUtilities::getModulePath(win::HINSTANCE instance) {
    const CXString name = getModuleName(instance);
    const int lastBackslash = name.ReverseFind(u'\\');
    if (lastBackslash < 0) {
        return CXString();
    }
    CXString folder = name.Left(lastBackslash + 1);
    // Text up to and including the first quote is dropped, so a quoted path loses its opening
    // quote.
    const int quote = folder.Find(u'"');
    return quote >= 0 ? folder.Mid(quote + 1) : folder;
}

CXString WindowsDesktopUtilities::getModulePath() {
    return getModulePath(UtilitiesModule::handle());
}

bool WindowsDesktopUtilities::getFullPathForDependentDllInSameFolder(win::HINSTANCE module,
                                                                     const win::WCHAR* fileName,
                                                                     win::WCHAR* buffer,
                                                                     win::DWORD bufferSize) {
    if (fileName == nullptr || buffer == nullptr) {
        return false;
    }
    if (bufferSize == 0) {
        return false; // no room even for the empty text
    }
    // From here on a failure leaves the caller an empty text, not old content.
    buffer[0] = u'\0';
    win::WCHAR modulePath[kModuleNameBufferSize] = {};
    const win::DWORD length = win::GetModuleFileNameW(module, modulePath, kModuleNameBufferSize);
    if (length == 0 || length >= kModuleNameBufferSize) {
        return false; // unreadable, or cut: its folder is not known
    }
    const std::u16string_view path(modulePath, length);
    const std::size_t lastBackslash = path.rfind(u'\\');
    const std::size_t nameLength = std::char_traits<char16_t>::length(fileName);
    // The test counts the whole module path, not just its folder: with "C:\App\a.dll" (12) and
    // "b.dll" (5) the smallest buffer accepted is 18.
    if (lastBackslash == std::u16string_view::npos || length + nameLength >= bufferSize) {
        return false;
    }
    const std::size_t folderLength = lastBackslash + 1;
    std::copy_n(modulePath, folderLength, buffer);
    std::copy_n(fileName, nameLength, buffer + folderLength);
    buffer[folderLength + nameLength] = u'\0';
    return true;
}
