/*
 * Derives Windows SIDs for Linux accounts from one machine SID kept as text in the machine folder.
 * The first request creates the file and later ones read it again, as nothing is cached in memory.
 * A user SID is the machine SID with a relative id computed from the uid, so no account table is
 * stored.
 */
#include "platform/security/MachineAccounts.h"

#include "platform/machine/MachineFolder.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

namespace win {
namespace {

constexpr const char* kMachineSidFile = "machine-sid";
constexpr std::uint32_t kAdministratorRid = 500;
constexpr std::uint32_t kFirstUserRid = 1000;

// Widens char by char, which is right only for ASCII; the SID texts and numbers passed here are
// just that.
std::u16string widenAscii(const std::string& text) {
    return {text.begin(), text.end()};
}

bool looksLikeMachineSid(const std::string& text) {
    if (text.rfind("S-1-5-21-", 0) != 0) {
        return false;
    }
    int dashes = 0;
    // Skips the 9-character prefix and expects digits with two dashes between three numbers:
    // "1-2-3" passes, "1-2" does not.
    for (const char c : text.substr(9)) {
        if (c == '-') {
            ++dashes;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return dashes == 2;
}

std::string newMachineSid() {
    std::array<std::uint32_t, 3> parts{};
    if (::getrandom(parts.data(), sizeof(parts), 0) != static_cast<ssize_t>(sizeof(parts))) {
        throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    return "S-1-5-21-" + std::to_string(parts[0]) + "-" + std::to_string(parts[1]) + "-" +
           std::to_string(parts[2]);
}

// A missing, unreadable or malformed file all give an empty string, so callers have one case to
// test.
std::string readMachineSid(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    return looksLikeMachineSid(text) ? text : std::string();
}

// Writes the SID to a file of its own and links it into place, so that two
// processes creating it at once agree on the first one and a reader never
// sees half a file.
std::string publishMachineSid(const std::filesystem::path& folder) {
    const std::filesystem::path target = folder / kMachineSidFile;
    const std::string candidate = newMachineSid();
    // The process id in the name keeps two processes from writing to the same staging file.
    const std::filesystem::path staging =
        folder / (std::string(kMachineSidFile) + "." + std::to_string(::getpid()) + ".new");
    {
        std::ofstream out(staging, std::ios::trunc);
        out << candidate << '\n';
        // Flushing brings a write error to light before the file is linked into place.
        if (!out.flush()) {
            throw std::system_error(EIO, std::generic_category(), "write " + staging.string());
        }
    }
    // link fails with EEXIST when the target exists, where a rename would replace it. That error
    // is therefore not a failure: another process was first, and its SID is read below.
    const int linked = ::link(staging.c_str(), target.c_str());
    // Saved at once because unlink may change errno.
    const int linkError = errno;
    ::unlink(staging.c_str());
    if (linked != 0 && linkError != EEXIST) {
        throw std::system_error(linkError, std::generic_category(), "link " + target.string());
    }
    return readMachineSid(target);
}

} // namespace

std::u16string MachineAccounts::machineSidText() {
    const std::filesystem::path folder = MachineFolder::ensureExists();
    std::string sid = readMachineSid(folder / kMachineSidFile);
    if (sid.empty()) {
        sid = publishMachineSid(folder);
    }
    // Still empty after publishing means that a malformed file was already there. It is reported
    // rather than replaced, since a new SID would change the identity of every user on the
    // machine.
    if (sid.empty()) {
        throw std::system_error(EINVAL, std::generic_category(),
                                "the machine SID file of " + folder.string() + " is damaged");
    }
    return widenAscii(sid);
}

std::uint32_t MachineAccounts::relativeIdOfUid(std::uint32_t uid) noexcept {
    // Uid 1000 becomes 2000, and root becomes 500.
    return uid == 0 ? kAdministratorRid : kFirstUserRid + uid;
}

std::u16string MachineAccounts::userSidTextOfUid(std::uint32_t uid) {
    return machineSidText() + u"-" + widenAscii(std::to_string(relativeIdOfUid(uid)));
}

std::u16string MachineAccounts::processUserSidText() {
    return userSidTextOfUid(static_cast<std::uint32_t>(::geteuid()));
}

} // namespace win
