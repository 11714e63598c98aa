/*
 * Translates between Windows path spellings and Linux paths. fullForm makes a name absolute, cuts
 * it into a root and components, cleans the components by the Windows rules and joins them again.
 * toLinux builds on that result: it maps the root to a folder and then matches component after
 * component against the entries on disk. fromLinux works the other way, by testing which mapped
 * folder the path lies under. Relative names depend on a current directory that the whole process
 * shares behind a mutex, filled from the Linux one when it is first asked for.
 */
#include "platform/kernel/WindowsPath.h"

#include "platform/WinError.h"
#include "platform/machine/MachineFolder.h"
#include "platform/text/CodePageUtf8.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace win {
namespace {

constexpr char16_t kSeparator = u'\\';

bool isSeparator(char16_t ch) noexcept {
    return ch == u'\\' || ch == u'/';
}

bool isDriveLetter(char16_t ch) noexcept {
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z');
}

char16_t upperDrive(char16_t ch) noexcept {
    return ch >= u'a' && ch <= u'z' ? static_cast<char16_t>(ch - 0x20) : ch;
}

} // namespace

// Simple upper-case folding of the letters names are usually made of.
char16_t WindowsPath::foldCase(char16_t ch) noexcept {
    if (ch >= u'a' && ch <= u'z') {
        return static_cast<char16_t>(ch - 0x20);
    }
    if (ch < 0xE0) {
        return ch;
    }
    if (ch <= 0xFE) {
        // 0xF7 is the division sign, which sits among these letters but has no upper case.
        return ch == 0xF7 ? ch : static_cast<char16_t>(ch - 0x20);
    }
    // The one letter of this block whose upper case lies outside it.
    if (ch == 0xFF) {
        return 0x178;
    }
    // 0x3C2, the final sigma, is left alone because 0x20 below it there is no letter.
    if (ch >= 0x3B1 && ch <= 0x3C9 && ch != 0x3C2) {
        return static_cast<char16_t>(ch - 0x20);
    }
    if (ch >= 0x430 && ch <= 0x44F) {
        return static_cast<char16_t>(ch - 0x20);
    }
    // These Cyrillic letters lie 0x50 above their capitals, not 0x20: 0x451 folds to 0x401.
    if (ch >= 0x450 && ch <= 0x45F) {
        return static_cast<char16_t>(ch - 0x50);
    }
    return ch;
}

namespace {

// The wildcards belong to names that are searched for, not opened: the full
// form keeps them and only the way to Linux refuses them.
bool isWildcard(char16_t ch) noexcept {
    return ch == u'?' || ch == u'*';
}

// The colon of a drive is part of the root and does not come through here, so a colon in a
// component, as in "C:\a:b", is refused.
bool isInvalidNameCharacter(char16_t ch) noexcept {
    return ch < 32 || ch == u'<' || ch == u'>' || ch == u'"' || ch == u'|' || ch == u':';
}

// A path cut into its root ("C:" or "\\server\share") and its components.
struct SplitPath {
    std::u16string root;
    std::vector<std::u16string> components;
    // Set by fullForm only; splitFull leaves it false.
    bool trailingSeparator = false;
};

// Appends to out and skips empty pieces, so "a\\b/" gives just "a" and "b", and an empty text
// gives nothing.
void splitComponents(std::u16string_view text, std::vector<std::u16string>& out) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !isSeparator(text[end])) {
            ++end;
        }
        if (end > start) {
            out.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
}

// Applies ".", ".." and the trailing dots and blanks of Windows; false when a
// component holds a character Windows refuses.
bool normaliseComponents(std::vector<std::u16string>& components) {
    std::vector<std::u16string> kept;
    for (std::u16string& component : components) {
        if (component == u".") {
            continue;
        }
        // At the top there is nothing left to drop, so ".." is ignored: "a", "..", "..", "b"
        // becomes "b".
        if (component == u"..") {
            if (!kept.empty()) {
                kept.pop_back();
            }
            continue;
        }
        // Comes after the tests for "." and "..", so "..." is stripped to nothing and dropped
        // instead of climbing, while "name. ." becomes "name".
        while (!component.empty() && (component.back() == u'.' || component.back() == u' ')) {
            component.pop_back();
        }
        if (component.empty()) {
            continue;
        }
        if (std::any_of(component.begin(), component.end(), isInvalidNameCharacter)) {
            return false;
        }
        kept.push_back(std::move(component));
    }
    components = std::move(kept);
    return true;
}

std::u16string joined(const SplitPath& split) {
    std::u16string text = split.root;
    for (const std::u16string& component : split.components) {
        text += kSeparator;
        text += component;
    }
    // A bare drive root needs its separator, since "C:" alone would mean the current directory
    // there. Otherwise a trailing separator is kept only behind a component, so a share root gets
    // none.
    const bool driveRoot = split.root.size() == 2 && split.components.empty();
    if (driveRoot || (split.trailingSeparator && !split.components.empty())) {
        text += kSeparator;
    }
    return text;
}

// The root of an already full path and the rest after it.
SplitPath splitFull(std::u16string_view full) {
    SplitPath split;
    // A path in this form must name both a server and a share, because parts[0] and parts[1] are
    // read without a test. fullForm refuses shorter ones with ERROR_BAD_NETPATH.
    if (full.size() >= 2 && isSeparator(full[0]) && isSeparator(full[1])) {
        std::vector<std::u16string> parts;
        splitComponents(full.substr(2), parts);
        split.root = std::u16string(u"\\\\") + parts[0] + kSeparator + parts[1];
        split.components.assign(parts.begin() + 2, parts.end());
    } else {
        split.root = std::u16string(full.substr(0, 2));
        splitComponents(full.substr(2), split.components);
    }
    return split;
}

// The value is empty until it is first read or set. Once filled it no longer follows the Linux
// working directory.
struct CurrentDirectoryState {
    std::mutex lock;
    std::optional<std::u16string> value;
};

CurrentDirectoryState& currentDirectoryState() {
    // Allocated once and not deleted, so it can still be used while static objects are destroyed
    // at exit.
    static CurrentDirectoryState* const state = new CurrentDirectoryState;
    return *state;
}

// The absolute form of a path that is not absolute yet: "X:rest", "\rest" or
// "rest", taken against the current directory.
std::u16string againstCurrentDirectory(std::u16string_view name) {
    const std::u16string current = WindowsPath::currentDirectory();
    if (name.size() >= 2 && isDriveLetter(name[0]) && name[1] == u':') {
        // There is one current directory, not one for each drive: with "C:\w" current, "c:x"
        // becomes "C:\w\x", but "D:x" starts at the root of D.
        const bool sameDrive = current.size() >= 2 && upperDrive(current[0]) == upperDrive(name[0]);
        std::u16string base = sameDrive ? current : std::u16string{upperDrive(name[0]), u':'};
        // For a bare "C:" the added "." is removed again by normaliseComponents. Without it the
        // text would end in a separator, which fullForm would keep.
        return name.size() == 2 ? base + kSeparator + u"."
                                : base + kSeparator + std::u16string(name.substr(2));
    }
    const SplitPath currentSplit = splitFull(current);
    // Keeps the drive or the share of the current directory: "\x" on "\\server\share\w" becomes
    // "\\server\share\x".
    if (!name.empty() && isSeparator(name[0])) {
        return currentSplit.root + std::u16string(name);
    }
    return current + kSeparator + std::u16string(name);
}

// The first character must be a backslash, because a name that starts with "/" is taken as a Linux
// path on Z:.
bool isUncStart(std::u16string_view name) noexcept {
    return name.size() >= 2 && name[0] == u'\\' && isSeparator(name[1]);
}

// Expects the letter in upper case, as fullForm leaves it. Z is the whole Linux tree and C a
// folder that is created on demand, with a failure to create it ignored; other letters give an
// empty path and ERROR_PATH_NOT_FOUND.
std::filesystem::path drivePath(char16_t drive, DWORD& error) {
    if (drive == u'Z') {
        return "/";
    }
    if (drive == u'C') {
        std::filesystem::path root = MachineFolder::path() / "drive_c";
        std::error_code ignored;
        std::filesystem::create_directories(root, ignored);
        return root;
    }
    error = ERROR_PATH_NOT_FOUND;
    return {};
}

// The entry of folder whose name equals wanted by the case-insensitive rule.
std::optional<std::string> findIgnoringCase(const std::filesystem::path& folder,
                                            std::u16string_view wanted) {
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
    if (directory == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        // Several entries may differ only in case and readdir promises no order, so the smallest
        // in byte order wins: "README" is chosen before "ReadMe".
        if (WindowsPath::equalIgnoringCase(WindowsPath::fromUtf8(name), wanted) &&
            (!best || name < *best)) {
            best = std::string(name);
        }
    }
    return best;
}

bool entryExists(const std::filesystem::path& path) {
    struct stat status {};
    // lstat does not follow links, so a link whose target is gone still counts as an entry.
    return ::lstat(path.c_str(), &status) == 0;
}

} // namespace

std::string WindowsPath::toUtf8(std::u16string_view text) {
    using codepage::Utf8CodePage;
    // The first call has no buffer and only measures; the second writes into a string of exactly
    // that size. fromUtf8 works the same way.
    const auto needed = Utf8CodePage::fromWide(text.data(), text.size(), false, nullptr, 0);
    std::string bytes(static_cast<std::size_t>(needed.count), '\0');
    Utf8CodePage::fromWide(text.data(), text.size(), false, bytes.data(),
                           static_cast<int>(bytes.size()));
    return bytes;
}

std::u16string WindowsPath::fromUtf8(std::string_view bytes) {
    using codepage::Utf8CodePage;
    const auto needed = Utf8CodePage::toWide(bytes.data(), bytes.size(), false, nullptr, 0);
    std::u16string text(static_cast<std::size_t>(needed.count), u'\0');
    Utf8CodePage::toWide(bytes.data(), bytes.size(), false, text.data(),
                         static_cast<int>(text.size()));
    return text;
}

bool WindowsPath::equalIgnoringCase(std::u16string_view left, std::u16string_view right) noexcept {
    // The sizes are compared first so that std::equal cannot run past the end of right; this suits
    // foldCase, which maps one unit to one unit.
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(),
                      [](char16_t a, char16_t b) { return foldCase(a) == foldCase(b); });
}

// With "C:\w" current, "a\..\b." first becomes "C:\w\a\..\b." and then "C:\w\b". An empty result
// goes with a non-zero error, and callers test for either.
std::u16string WindowsPath::fullForm(std::u16string_view name, DWORD& error) {
    error = ERROR_SUCCESS;
    if (name.empty()) {
        error = ERROR_PATH_NOT_FOUND;
        return {};
    }
    std::u16string absolute;
    // Tested first, so "/home/x" becomes "Z:/home/x" and leaves as "Z:\home\x".
    if (name[0] == u'/') {
        absolute = u"Z:" + std::u16string(name);
    } else if (isUncStart(name) || (name.size() >= 3 && isDriveLetter(name[0]) && name[1] == u':' &&
                                    isSeparator(name[2]))) {
        absolute = std::u16string(name);
    } else {
        absolute = againstCurrentDirectory(name);
    }
    SplitPath split;
    // Noted now because splitting drops it.
    split.trailingSeparator = isSeparator(absolute.back());
    if (isUncStart(absolute)) {
        std::vector<std::u16string> parts;
        splitComponents(std::u16string_view(absolute).substr(2), parts);
        if (parts.size() < 2) {
            error = ERROR_BAD_NETPATH;
            return {};
        }
        std::vector<std::u16string> share(parts.begin(), parts.begin() + 2);
        // ".." is applied to what follows the share only, so it cannot climb out.
        split.components.assign(parts.begin() + 2, parts.end());
        // The server and share names get the same cleaning. The size test catches what that
        // removes: in "\\server\.." the ".." takes the server away, and the name is refused.
        if (!normaliseComponents(share) || share.size() != 2 ||
            !normaliseComponents(split.components)) {
            error = ERROR_INVALID_NAME;
            return {};
        }
        split.root = u"\\\\" + share[0] + kSeparator + share[1];
    } else {
        split.root = std::u16string{upperDrive(absolute[0]), u':'};
        splitComponents(std::u16string_view(absolute).substr(2), split.components);
        if (!normaliseComponents(split.components)) {
            error = ERROR_INVALID_NAME;
            return {};
        }
    }
    return joined(split);
}

std::filesystem::path WindowsPath::toLinux(std::u16string_view name, DWORD& error) {
    const std::u16string full = fullForm(name, error);
    if (full.empty()) {
        return {};
    }
    // Done on the full form, so a wildcard in the current directory is refused as well.
    if (std::any_of(full.begin(), full.end(), isWildcard)) {
        error = ERROR_INVALID_NAME;
        return {};
    }
    SplitPath split = splitFull(full);
    std::filesystem::path result;
    if (split.root.size() == 2) {
        result = drivePath(split.root[0], error);
        if (result.empty()) {
            return {};
        }
    } else {
        // A share lives under "unc" as server, then share. Both names are put in front of the
        // components, so they too are matched without regard to case.
        result = MachineFolder::path() / "unc";
        std::vector<std::u16string> shareParts;
        splitComponents(std::u16string_view(split.root).substr(2), shareParts);
        split.components.insert(split.components.begin(), shareParts.begin(), shareParts.end());
    }
    bool resolving = true;
    for (const std::u16string& component : split.components) {
        const std::string bytes = toUtf8(component);
        std::filesystem::path next = result / bytes;
        // An exact match wins over a differently cased one. After the first component that is not
        // found, the rest is appended as written, so a file yet to be created gets a path:
        // "Docs\new.txt" becomes "docs/new.txt" if only "docs" exists.
        if (resolving && !entryExists(next)) {
            if (const std::optional<std::string> found = findIgnoringCase(result, component)) {
                next = result / *found;
            } else {
                resolving = false;
            }
        }
        result = std::move(next);
    }
    return result;
}

std::filesystem::path WindowsPath::toLinux(std::u16string_view name) {
    DWORD ignored = 0;
    return toLinux(name, ignored);
}

std::u16string WindowsPath::fromLinux(const std::filesystem::path& path) {
    std::filesystem::path absolute = path;
    if (absolute.is_relative()) {
        std::error_code ignored;
        absolute = std::filesystem::current_path(ignored) / absolute;
    }
    // Works on the text alone: "." and ".." are resolved without looking at the disk, so links are
    // not followed.
    absolute = absolute.lexically_normal();
    const std::filesystem::path machine = MachineFolder::path().lexically_normal();
    const std::filesystem::path driveC = machine / "drive_c";
    const std::filesystem::path unc = machine / "unc";
    std::u16string prefix = u"Z:";
    std::filesystem::path rest = absolute;
    const auto under = [&absolute](const std::filesystem::path& base, std::filesystem::path& out) {
        const std::filesystem::path relative = absolute.lexically_relative(base);
        // A relative path that starts with ".." leads out of base, so the path is not under it. A
        // plain "." is base itself and gives an empty rest.
        if (relative.empty() || *relative.begin() == "..") {
            return false;
        }
        out = relative == "." ? std::filesystem::path() : relative;
        return true;
    };
    std::filesystem::path inside;
    if (under(driveC, inside)) {
        prefix = u"C:";
        // A path under "unc" that lacks a server or share has no UNC spelling, so it keeps its Z:
        // form.
        rest = inside;
    } else if (under(unc, inside) && std::distance(inside.begin(), inside.end()) >= 2) {
        // One backslash is enough, since the loop puts another before each part: "\" and "\server"
        // give "\\server".
        prefix = u"\\";
        rest = inside;
    }
    std::u16string text = prefix;
    for (const std::filesystem::path& part : rest) {
        // The root directory and the empty part after a trailing slash add no component.
        if (part == "/" || part.empty()) {
            continue;
        }
        text += kSeparator;
        text += fromUtf8(part.native());
    }
    // Only a drive without components is two characters long here; it becomes "C:\" or "Z:\".
    if (text.size() == 2) {
        text += kSeparator;
    }
    return text;
}

std::u16string WindowsPath::currentDirectory() {
    CurrentDirectoryState& state = currentDirectoryState();
    const std::lock_guard guard(state.lock);
    if (!state.value) {
        std::error_code ignored;
        state.value = fromLinux(std::filesystem::current_path(ignored));
    }
    return *state.value;
}

// Stores the text as given, without cleaning it or checking that the folder exists, so the caller
// must pass a full form.
void WindowsPath::setCurrentDirectory(std::u16string fullForm) {
    CurrentDirectoryState& state = currentDirectoryState();
    const std::lock_guard guard(state.lock);
    // The stored form carries no trailing separator except at a drive root.
    while (fullForm.size() > 3 && fullForm.back() == kSeparator) {
        fullForm.pop_back();
    }
    state.value = std::move(fullForm);
}

} // namespace win
