/*
 * Turns the text of a SID into the path of a profile folder. Three well-known service SIDs have
 * fixed folders beneath the Windows root; any other goes through uidOf, which turns its last
 * number back into a Linux user number, and accountNameOf, which finds the name for the path.
 */
#include "platform/shell/ShellFolderFacts.h"

#include "platform/kernel/WindowsPath.h"
#include "platform/security/MachineAccounts.h"

#include <pwd.h>

#include <charconv>
#include <cstdint>
#include <vector>

namespace win::shell {
namespace {

constexpr std::uint32_t kAdministratorRid = 500;
constexpr std::uint32_t kFirstUserRid = 1000;

std::u16string accountNameOf(std::uint32_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with a null result for an unknown user, so both are tested; an error or
    // an empty name also falls back to the digits.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && *found->pw_name != '\0') {
        return WindowsPath::fromUtf8(found->pw_name);
    }
    const std::string digits = std::to_string(uid);
    return {digits.begin(), digits.end()};
}

// The Linux account of a user SID of this machine (MachineAccounts.h).
bool uidOf(std::u16string_view sidText, std::uint32_t& uid) {
    std::u16string machine;
    try {
        // The added "-" makes the match end at a whole component, so a machine SID ending in 12
        // does not match one ending in 123.
        machine = MachineAccounts::machineSidText() + u"-";
    } catch (...) {
        return false; // no machine folder, so no accounts
    }
    if (!sidText.starts_with(machine)) {
        return false;
    }
    const std::string rest = WindowsPath::toUtf8(sidText.substr(machine.size()));
    std::uint32_t rid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), rid);
    // The rest must be one number to its end: "1001-5" stops at the dash and is refused, as are an
    // empty rest and a number too large for 32 bits.
    if (error != std::errc() || end != rest.data() + rest.size()) {
        return false;
    }
    if (rid == kAdministratorRid) {
        uid = 0;
        return true;
    }
    // 1000 itself would mean user 0, which has 500 instead; 1001 is user 1 and 2000 is user 1000.
    if (rid <= kFirstUserRid) {
        return false;
    }
    uid = rid - kFirstUserRid;
    return true;
}

} // namespace

std::u16string profileFolderOf(std::u16string_view sidText) {
    const std::u16string windows(kDefaultSystemRoot);
    if (sidText == u"S-1-5-18") {
        return windows + u"\\System32\\config\\systemprofile";
    }
    if (sidText == u"S-1-5-19") {
        return windows + u"\\ServiceProfiles\\LocalService";
    }
    if (sidText == u"S-1-5-20") {
        return windows + u"\\ServiceProfiles\\NetworkService";
    }
    std::uint32_t uid = 0;
    return uidOf(sidText, uid) ? u"C:\\Users\\" + accountNameOf(uid) : std::u16string();
}

} // namespace win::shell
