/*
 * Finds where a module's file lies: its full path, or only the folder with the closing backslash.
 * The overloads without an argument pass in the handle from UtilitiesModule.
 */
#include "system/UtilitiesModule.h"
#include "system/WindowsDesktopUtilities.h"

#include "platform/kernel/Module.h"

namespace {

constexpr win::DWORD kModuleNameBufferSize = 261;

} // namespace

CXString WindowsDesktopUtilities::getModuleName(win::HINSTANCE instance) {
    win::WCHAR buffer[kModuleNameBufferSize] = {};
    // Answers 0 on failure, which makes the name empty, and the full buffer size when the path was
    // cut.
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
    // The backslash stays: "C:\App\tool.dll" gives "C:\App\". Text up to a first quote is dropped.
    CXString folder = name.Left(lastBackslash + 1);
    const int quote = folder.Find(u'"');
    return quote >= 0 ? folder.Mid(quote + 1) : folder;
}

CXString WindowsDesktopUtilities::getModulePath() {
    return getModulePath(UtilitiesModule::handle());
}
