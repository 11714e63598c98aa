/*
 * Translates paths between the Windows form and the Linux form, and text between UTF-16 and UTF-8.
 * Drive Z: stands for the Linux root and C: for the drive_c folder inside the machine folder. Both
 * directions take that folder from emulatedDrive, so they agree on where C: lies.
 */
#include "platform/kernel/ModulePaths.h"

#include "platform/machine/MachineFolder.h"
#include "platform/text/CodePage.h"

#include <algorithm>
#include <climits>

namespace win {
namespace {

constexpr std::u16string_view kLongPathPrefix = u"\\\\?\\";

// The letter must be given in upper case; the lower-case form is computed from it, as 'Z' - 'A' +
// 'a' is 'z'.
bool isDrive(std::u16string_view path, char16_t letter) {
    return path.size() >= 2 && path[1] == u':' &&
           (path[0] == letter || path[0] == static_cast<char16_t>(letter - u'A' + u'a'));
}

std::string withSlashes(std::u16string_view rest) {
    std::string text = utf8Of(rest);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string emulatedDrive() {
    return (MachineFolder::path() / "drive_c").string();
}

} // namespace

std::string utf8Of(std::u16string_view text) {
    // One UTF-16 unit becomes at most three UTF-8 bytes, so this limit keeps the byte count within
    // an int.
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX / 3)) {
        return {};
    }
    const int count = static_cast<int>(text.size());
    // The first call only measures; the second fills a string of exactly that size.
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), count, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
    if (bytes > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), count, narrow.data(), bytes, nullptr, nullptr);
    }
    return narrow;
}

std::u16string utf16Of(std::string_view text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) {
        return {};
    }
    const int count = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), count, nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(std::max(units, 0)), u'\0');
    if (units > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), count, wide.data(), units);
    }
    return wide;
}

bool linuxPathOf(std::u16string_view windowsPath, std::string& linuxPath) {
    if (windowsPath.starts_with(kLongPathPrefix)) {
        windowsPath.remove_prefix(kLongPathPrefix.size());
    }
    if (windowsPath.empty()) {
        return false;
    }
    // A path that is already in Linux form is only converted to UTF-8; its backslashes and doubled
    // slashes stay.
    if (windowsPath[0] == u'/') {
        linuxPath = utf8Of(windowsPath);
        return true;
    }
    if (isDrive(windowsPath, u'Z')) {
        linuxPath = "/" + withSlashes(windowsPath.substr(2));
    } else if (isDrive(windowsPath, u'C')) {
        linuxPath = emulatedDrive() + "/" + withSlashes(windowsPath.substr(2));
    } else if (windowsPath.size() >= 2 && windowsPath[1] == u':') {
        // Other drive letters have no Linux counterpart, and linuxPath is left untouched.
        return false;
    } else {
        linuxPath = withSlashes(windowsPath);
    }
    // Doubled separators ("Z:\" + "\x") mean one.
    linuxPath.erase(std::unique(linuxPath.begin(), linuxPath.end(),
                                [](char a, char b) { return a == '/' && b == '/'; }),
                    linuxPath.end());
    return true;
}

std::u16string windowsPathOf(const std::string& linuxPath) {
    const std::string drive = emulatedDrive();
    std::string windowsForm;
    // Tested before the Z: form, which would fit any absolute path. The added slash keeps a
    // sibling such as "drive_c2" from passing as C:.
    if (linuxPath.starts_with(drive + "/") || linuxPath == drive) {
        windowsForm = "C:" + linuxPath.substr(drive.size());
        // The folder itself gives just "C:", so a backslash is added to name the drive's root.
        if (windowsForm.size() == 2) {
            windowsForm += '\\';
        }
    } else {
        windowsForm = "Z:" + linuxPath;
    }
    std::replace(windowsForm.begin(), windowsForm.end(), '/', '\\');
    return utf16Of(windowsForm);
}

} // namespace win
