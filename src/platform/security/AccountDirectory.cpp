/*
 * Translates between SIDs, account names and Linux user ids. Lookups by SID and by name try the
 * same three sources in the same order: the fixed table kWellKnown, the machine's own SID or name,
 * then the Linux user database, so an earlier source hides a later one. Nothing is stored here
 * between calls; the machine SID, the computer name and the passwd entry are asked for again
 * whenever a lookup gets that far. Names are UTF-16 towards callers and UTF-8 towards Linux, with
 * widen and narrow converting between them.
 */
#include "platform/security/AccountDirectory.h"

#include "platform/kernel/ComputerName.h"
#include "platform/security/MachineAccounts.h"
#include "platform/text/CodePage.h"

#include <pwd.h>

#include <algorithm>
#include <array>
#include <vector>

namespace win {
namespace {

struct WellKnown {
    std::uint64_t authority;
    std::array<DWORD, 2> subAuthorities;
    int count;
    const char16_t* name;
    const char16_t* domain;
    SID_NAME_USE use;
};

constexpr const char16_t* kNtAuthority = u"NT AUTHORITY";
constexpr const char16_t* kLabelDomain = u"Mandatory Label";

// The functions in namespace wellknown spell out the same numbers by hand, so a changed SID here
// needs the same change there or bySid stops recognising it.
constexpr WellKnown kWellKnown[] = {
    {1, {0, 0}, 1, u"Everyone", u"", SidTypeWellKnownGroup},
    {3, {0, 0}, 1, u"CREATOR OWNER", u"", SidTypeWellKnownGroup},
    {5, {4, 0}, 1, u"INTERACTIVE", kNtAuthority, SidTypeWellKnownGroup},
    {5, {7, 0}, 1, u"ANONYMOUS LOGON", kNtAuthority, SidTypeWellKnownGroup},
    {5, {11, 0}, 1, u"Authenticated Users", kNtAuthority, SidTypeWellKnownGroup},
    {5, {18, 0}, 1, u"SYSTEM", kNtAuthority, SidTypeWellKnownGroup},
    {5, {19, 0}, 1, u"LOCAL SERVICE", kNtAuthority, SidTypeWellKnownGroup},
    {5, {20, 0}, 1, u"NETWORK SERVICE", kNtAuthority, SidTypeWellKnownGroup},
    {5, {32, 544}, 2, u"Administrators", u"BUILTIN", SidTypeAlias},
    {5, {32, 545}, 2, u"Users", u"BUILTIN", SidTypeAlias},
    {16, {0x0000, 0}, 1, u"Untrusted Mandatory Level", kLabelDomain, SidTypeLabel},
    {16, {0x1000, 0}, 1, u"Low Mandatory Level", kLabelDomain, SidTypeLabel},
    {16, {0x2000, 0}, 1, u"Medium Mandatory Level", kLabelDomain, SidTypeLabel},
    {16, {0x3000, 0}, 1, u"High Mandatory Level", kLabelDomain, SidTypeLabel},
    {16, {0x4000, 0}, 1, u"System Mandatory Level", kLabelDomain, SidTypeLabel},
};

// Copies just the first count sub-authorities: {32, 544} with count 2 gives S-1-5-32-544, while
// {18, 0} with count 1 gives S-1-5-18. Taking the unused zero as well would give S-1-5-18-0, a
// different SID.
Sid sidOf(const WellKnown& entry) {
    return Sid(entry.authority, std::vector<DWORD>(entry.subAuthorities.begin(),
                                                   entry.subAuthorities.begin() + entry.count));
}

char16_t foldAscii(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool sameName(std::u16string_view left, std::u16string_view right) {
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(),
                      [](char16_t a, char16_t b) { return foldAscii(a) == foldAscii(b); });
}

// The first conversion call measures and the second fills. The length leaves out the terminator,
// so the result has no trailing null; an empty or failed conversion measures as 0 and gives an
// empty string.
std::u16string widen(const char* bytes) {
    const int length = static_cast<int>(std::char_traits<char>::length(bytes));
    const int needed = MultiByteToWideChar(CP_UTF8, 0, bytes, length, nullptr, 0);
    std::u16string text(static_cast<std::size_t>(std::max(needed, 0)), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes, length, text.data(), needed);
    return text;
}

std::string narrow(std::u16string_view text) {
    const int length = static_cast<int>(text.size());
    const int needed =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(std::max(needed, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, bytes.data(), needed, nullptr, nullptr);
    return bytes;
}

std::optional<std::u16string> linuxNameOfUid(std::uint32_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A missing user is reported as return value 0 with found left null, so both must be tested. A
    // real error, such as an entry too large for the buffer, ends in the same empty result.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr || *found->pw_name == '\0') {
        return std::nullopt;
    }
    // pw_name points into buffer, so the name has to be copied out before this function returns.
    return widen(found->pw_name);
}

std::optional<std::uint32_t> uidOfLinuxName(std::u16string_view name) {
    const std::string bytes = narrow(name);
    // getpwnam_r stops at the first null character, so without this test a name such as "root", a
    // null and more text would be looked up as "root".
    if (bytes.empty() || bytes.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwnam_r(bytes.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(found->pw_uid);
}

Account machineUser(std::uint32_t uid, std::u16string name) {
    return {*Sid::fromText(MachineAccounts::userSidTextOfUid(uid)), std::move(name),
            AccountDirectory::machineDomain(), SidTypeUser};
}

} // namespace

Sid AccountDirectory::machineSid() {
    return *Sid::fromText(MachineAccounts::machineSidText());
}

std::u16string AccountDirectory::machineDomain() {
    char16_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // On input size is the capacity including the terminator; on success it becomes the length
    // without it, which is why it can serve as the string's length.
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? std::u16string(name, size) : u"LOCALHOST";
}

std::optional<std::uint32_t> AccountDirectory::uidOfSid(const Sid& sid) {
    const Sid machine = machineSid();
    // A user SID is the machine SID plus exactly one more sub-authority, the relative id. The
    // count is tested first, so the machine SID itself and longer SIDs under it give nothing.
    if (sid.subAuthorityCount() != machine.subAuthorityCount() + 1 || !sid.startsWith(machine)) {
        return std::nullopt;
    }
    const DWORD rid = sid.subAuthority(machine.subAuthorityCount());
    if (rid == MachineAccounts::relativeIdOfUid(0)) {
        return 0u;
    }
    // User 0 has its own relative id, handled above. Ids below it, and the 500 ids that follow it,
    // belong to no Linux user.
    if (rid <= MachineAccounts::relativeIdOfUid(0) + 500) {
        return std::nullopt;
    }
    // Counts on from user 1: its relative id gives 1, the next one gives 2, and so on.
    return rid - MachineAccounts::relativeIdOfUid(1) + 1;
}

std::optional<Account> AccountDirectory::bySid(const Sid& sid) {
    for (const WellKnown& entry : kWellKnown) {
        if (sidOf(entry) == sid) {
            return Account{sid, entry.name, entry.domain, entry.use};
        }
    }
    if (sid == machineSid()) {
        return Account{sid, machineDomain(), machineDomain(), SidTypeDomain};
    }
    const std::optional<std::uint32_t> uid = uidOfSid(sid);
    // Tests whether there is a value, not what it is, because user id 0 is a valid result.
    if (!uid) {
        return std::nullopt;
    }
    std::optional<std::u16string> name = linuxNameOfUid(*uid);
    if (!name) {
        return std::nullopt;
    }
    return machineUser(*uid, std::move(*name));
}

std::optional<Account> AccountDirectory::byName(std::u16string_view name) {
    std::optional<std::u16string_view> domain;
    // Splits at the first backslash. "\Everyone" yields an empty domain, which matches the table
    // rows that have none, whereas "Everyone" yields no domain at all and matches a row whatever
    // its domain.
    if (const std::size_t slash = name.find(u'\\'); slash != std::u16string_view::npos) {
        domain = name.substr(0, slash);
        name = name.substr(slash + 1);
    }
    if (name.empty()) {
        return std::nullopt;
    }
    for (const WellKnown& entry : kWellKnown) {
        // A bare "Users" is taken by the BUILTIN row even if a Linux user has that name; putting
        // the computer name in front skips the row and reaches the Linux lookup.
        if (sameName(name, entry.name) && (!domain || sameName(*domain, entry.domain))) {
            return Account{sidOf(entry), entry.name, entry.domain, entry.use};
        }
    }
    const std::u16string machine = machineDomain();
    if (domain && !sameName(*domain, machine)) {
        return std::nullopt;
    }
    if (sameName(name, machine)) {
        return Account{machineSid(), machine, machine, SidTypeDomain};
    }
    const std::optional<std::uint32_t> uid = uidOfLinuxName(name);
    if (!uid) {
        return std::nullopt;
    }
    // Reads the name back by user id so that the account carries the spelling of the user
    // database; the caller's spelling is used if that second lookup finds nothing.
    return machineUser(*uid, linuxNameOfUid(*uid).value_or(std::u16string(name)));
}

namespace wellknown {
Sid everyone() {
    return Sid(1, {0});
}
Sid creatorOwner() {
    return Sid(3, {0});
}
Sid interactive() {
    return Sid(5, {4});
}
Sid anonymous() {
    return Sid(5, {7});
}
Sid authenticatedUsers() {
    return Sid(5, {11});
}
Sid localSystem() {
    return Sid(5, {18});
}
Sid localService() {
    return Sid(5, {19});
}
Sid networkService() {
    return Sid(5, {20});
}
Sid administrators() {
    return Sid(5, {32, 544});
}
Sid users() {
    return Sid(5, {32, 545});
}
// Takes any level, but the table names just five: 0x2000 is found as Medium Mandatory Level, while
// 0x2100 has no row.
Sid integrityLabel(DWORD rid) {
    return Sid(16, {rid});
}
} // namespace wellknown

} // namespace win
