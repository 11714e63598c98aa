/*
 * Walks a path from its root, keeping the real folder reached so far and a queue of components
 * still to visit. A link met on the way is replaced by the components of its target, put at the
 * front of the queue, so nested links need no recursion. When the queue is empty, the place
 * reached is compared with the machine's own folders unless the caller may leave them. The
 * caller's result is written only on success.
 */
#include "platform/kernel/RealPath.h"

#include "platform/WinError.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/machine/MachineFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

namespace win {
namespace {

// As the kernel's limit on links met in one look-up.
constexpr int kMaxLinks = 40;

std::filesystem::path canonicalOrLexical(const std::filesystem::path& path) {
    // realpath allocates its answer with malloc, hence the free deleter. It fails for a path that
    // does not exist, which is then only tidied as text.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real != nullptr ? std::filesystem::path(real.get()) : path.lexically_normal();
}

// Compares whole components, so "/m/drive_c2" is not within "/m/drive_c", while a folder is within
// itself.
bool isWithin(const std::filesystem::path& path, const std::filesystem::path& base) {
    auto inner = path.begin();
    for (auto outer = base.begin(); outer != base.end(); ++outer, ++inner) {
        if (outer->empty()) {
            continue; // a trailing separator of base
        }
        if (inner == path.end() || *inner != *outer) {
            return false;
        }
    }
    return true;
}

// Inserts the parts as one block to keep their order: "x/y" before a pending "c" gives x, y, c.
// The root is dropped; resolve deals with it.
void pushFront(std::deque<std::string>& pending, const std::filesystem::path& path) {
    std::deque<std::string> parts;
    for (const std::filesystem::path& part : path.relative_path()) {
        if (!part.empty()) {
            parts.push_back(part.native());
        }
    }
    pending.insert(pending.begin(), parts.begin(), parts.end());
}

DWORD readLink(const std::filesystem::path& link, std::filesystem::path& target) {
    std::string bytes(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link.c_str(), bytes.data(), bytes.size());
    if (length < 0) {
        return translateErrno(errno);
    }
    bytes.resize(static_cast<std::size_t>(length));
    target = bytes;
    return 0;
}

bool staysOnMachine(const std::filesystem::path& real) {
    // The path under test has its links followed already, so the machine folder needs the same
    // treatment or one reached through a link would never match.
    const std::filesystem::path machine = canonicalOrLexical(MachineFolder::path());
    return isWithin(real, machine / "drive_c") || isWithin(real, machine / "unc");
}

} // namespace

std::filesystem::path RealPath::systemDrive() {
    return canonicalOrLexical(MachineFolder::path() / "drive_c");
}

DWORD RealPath::resolve(const std::filesystem::path& lexical, Last last, bool mayLeaveMachine,
                        std::filesystem::path& real) {
    std::deque<std::string> pending;
    pushFront(pending, lexical);
    std::filesystem::path at = lexical.root_path();
    int links = 0;
    bool missing = false;
    while (!pending.empty()) {
        const std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            // Applied to the real folder reached, not to the text of the path, so ".." after a
            // link leads to the parent of the link's target. At the root it stays at the root.
            at = at.parent_path();
            continue;
        }
        std::filesystem::path next = at / part;
        struct stat status {};
        if (missing || ::lstat(next.c_str(), &status) != 0) {
            // What follows a missing entry is kept as given; the call itself
            // reports what is missing.
            missing = true;
            at = std::move(next);
            continue;
        }
        const bool isLast = pending.empty();
        if (!S_ISLNK(status.st_mode) || (isLast && last == Last::Keep)) {
            at = std::move(next);
            continue;
        }
        // Also ends a loop such as two links that point at each other, which would otherwise
        // refill the queue forever.
        if (++links > kMaxLinks) {
            return ERROR_CANT_RESOLVE_FILENAME;
        }
        std::filesystem::path target;
        if (const DWORD error = readLink(next, target)) {
            return error;
        }
        // A relative target starts in the folder that holds the link, which is where the walk
        // still stands. With "/a/b/c" and b linking to "../x", the queue becomes "..", "x", "c"
        // and the result is "/x/c".
        if (target.is_absolute()) {
            at = target.root_path();
        }
        pushFront(pending, target);
    }
    if (!mayLeaveMachine && !staysOnMachine(at)) {
        return ERROR_ACCESS_DENIED;
    }
    real = std::move(at);
    return 0;
}

} // namespace win
