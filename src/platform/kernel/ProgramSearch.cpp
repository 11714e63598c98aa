/*
 * Turns a program name into the path of an executable file, or an empty string when there is none.
 * find converts the name with linuxPathOf and then either tests that one place or walks the
 * folders of searchFolders; in each place firstExecutable tries the spellings from candidatesOf.
 * findApplication tests the exact path first and varies only the ".exe" ending. Nothing is cached,
 * so each call reads the file system, the current folder and PATH afresh.
 */
#include "platform/kernel/ProgramSearch.h"

#include "platform/kernel/UnicodeText.h"
#include "platform/kernel/WindowsPath.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace win {
namespace {

// The regular-file test matters because a folder also passes access with X_OK.
bool isExecutableFile(const std::string& path) {
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool endsWithExe(std::string_view name) {
    if (name.size() < 4) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - 4);
    // Setting bit 0x20 folds ASCII capitals to small letters, so ".EXE" and ".Exe" match too.
    return tail[0] == '.' && (tail[1] | 0x20) == 'e' && (tail[2] | 0x20) == 'x' &&
           (tail[3] | 0x20) == 'e';
}

// Only a dot after the last slash counts: "/opt/v1.2/tool" has no extension, "/opt/tool.sh" has
// one.
bool hasExtension(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

// The files a name may stand for, in the order Windows tries them.
std::vector<std::string> candidatesOf(const std::string& path) {
    // "tool" and "tool.exe" both give "tool.exe" then "tool"; "run.sh" gives only itself.
    std::vector<std::string> names;
    const std::string withExe = hasExtension(path) ? path : path + ".exe";
    names.push_back(withExe);
    if (endsWithExe(withExe)) {
        names.push_back(withExe.substr(0, withExe.size() - 4));
    }
    return names;
}

std::string firstExecutable(const std::string& path) {
    for (const std::string& candidate : candidatesOf(path)) {
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return {};
}

std::string callerFolder() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return {};
    }
    // readlink writes no terminating null, so the string is built from the returned length.
    std::string path(buffer, static_cast<std::size_t>(length));
    return path.substr(0, path.find_last_of('/'));
}

std::vector<std::string> searchFolders() {
    std::vector<std::string> folders{callerFolder()};
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) != nullptr) {
        folders.emplace_back(buffer);
    }
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        // When no colon is left, substr takes the whole remainder: "/a::/b" gives "/a", skips the
        // empty entry, then gives "/b".
        const std::string_view folder = rest.substr(0, colon);
        // An empty entry of PATH would mean the current folder, already searched.
        if (!folder.empty()) {
            folders.emplace_back(folder);
        }
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    return folders;
}

} // namespace

std::string ProgramSearch::linuxPathOf(std::u16string_view windowsPath) {
    // A bare name stays bare, for the search through the program folders.
    if (windowsPath.find_first_of(u"\\/:") == std::u16string_view::npos) {
        return UnicodeText::toUtf8(windowsPath);
    }
    return WindowsPath::toLinux(windowsPath).string();
}

std::string ProgramSearch::find(std::u16string_view programName) {
    if (programName.empty()) {
        return {};
    }
    const std::string path = linuxPathOf(programName);
    if (path.empty()) {
        return {};
    }
    if (path.find('/') != std::string::npos) {
        return firstExecutable(path);
    }
    // Both spellings are tried in one folder before the next, so a plain "tool" in an early folder
    // wins over "tool.exe" in a later one.
    for (const std::string& folder : searchFolders()) {
        std::string found = firstExecutable(folder + "/" + path);
        if (!found.empty()) {
            return found;
        }
    }
    return {};
}

std::string ProgramSearch::findApplication(std::u16string_view applicationName) {
    const std::string path = linuxPathOf(applicationName);
    if (isExecutableFile(path)) {
        return path;
    }
    // For a missing "tool.exe" this tries "tool.exe" again and then "tool". A name without the
    // ending is not extended, unlike in find.
    return endsWithExe(path) ? firstExecutable(path.substr(0, path.size() - 4)) : std::string{};
}

} // namespace win
