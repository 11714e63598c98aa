// User: names, domain, folders, user-interface language and desktop sessions.
#include "errors/ReportAndProcessCurrentException.h"
#include "logging/DebugLoggingCategories.h"
#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/SystemDirectories.h"
#include "platform/network/WorkstationUser.h"
#include "platform/security/Sessions.h"
#include "platform/security/UserName.h"
#include "platform/security/UserNameEx.h"
#include "platform/shell/KnownFolders.h"
#include "platform/shell/ShellTypes.h"
#include "platform/text/UserInterfaceLanguage.h"
#include "system/security/ResourceAccessControl.h"
#include "system/user/User.h"

#include <array>
#include <string>

namespace {

// Asks Windows about the user and copies each answer out of a zero-filled buffer or a block the
// system allocated into a CXString. Nothing is kept between calls, and handles and system blocks
// are released before the method that obtained them returns or throws. The domain lookup tries the
// directory name first and then goes through the account name, while the session check goes from
// session to token to SID to account. GetCurrentUserName and GetCurrentUsersDomain report
// exceptions and swallow them; the other methods let them through.
constexpr win::DWORD kPathUnits = 260;

// The text of a buffer up to its first zero unit.
CXString textOf(const std::u16string& buffer) {
    return CXString(buffer.c_str());
}

// The buffer has one unit more than the call is told of, so a zero always ends the text. The name
// is assigned whether or not the call succeeds, so only the return value tells the two apart.
bool readUserName(CXString& name, win::DWORD units) {
    name.Empty();
    std::u16string buffer(units + 1, u'\0');
    win::DWORD size = units;
    const bool read = win::GetUserNameW(buffer.data(), &size) != win::FALSE;
    name = textOf(buffer);
    return read;
}

// A canonical name ("dns.domain/OU/user") gives its DNS domain; a text
// without "/" or beginning with it stays whole.
CXString domainOfCanonicalName(const CXString& canonical) {
    const int slash = canonical.Find(u'/');
    // Find gives the index of the slash, which is also the domain's length:
    // "corp.example/Staff/ann" has it at 12, so the first 12 units are kept. With no slash, or
    // with one at 0, the test fails and the whole text is returned.
    return slash > 0 ? canonical.Left(slash) : canonical;
}

struct LanguageCode {
    unsigned char primary;
    const win::WCHAR* code;
};

// The array size is fixed at 24 and has to follow the list. Removing an entry without lowering it
// would leave a trailing element with primary 0 and a null code, which an id with low byte 0 would
// then match.
constexpr std::array<LanguageCode, 24> kLanguageCodes{{
    {2, u"bg"},  {3, u"ca-es"}, {5, u"cs"},  {6, u"da"},  {7, u"de"},  {8, u"el"},
    {10, u"es"}, {11, u"fi"},   {12, u"fr"}, {13, u"he"}, {14, u"hu"}, {16, u"it"},
    {17, u"ja"}, {18, u"ko"},   {19, u"nl"}, {20, u"no"}, {21, u"pl"}, {22, u"pt-br"},
    {24, u"ro"}, {25, u"ru"},   {26, u"hr"}, {29, u"sv"}, {31, u"tr"}, {34, u"uk"},
}};

constexpr unsigned char kChinese = 4;

// Only the low byte of the id selects the language, so regional variants share one code: 0x0407
// and 0x0807 both give 7 and therefore "de". English has no entry and, like every unlisted
// language, gets "en-us".
const win::WCHAR* languageCodeOf(unsigned short languageId) {
    const unsigned char key = static_cast<unsigned char>(languageId & 0xFF);
    if (key == kChinese) {
        // Chinese is the one language for which the full id matters, because the region decides
        // the script. 0x0804 and 0x1004 give the simplified code; every other id with this low
        // byte, such as 0x0404, gives the traditional one.
        return languageId == 0x0804 || languageId == 0x1004 ? u"zh-chs" : u"zh-cht";
    }
    for (const LanguageCode& entry : kLanguageCodes) {
        if (entry.primary == key) {
            return entry.code;
        }
    }
    return u"en-us";
}

// The account and domain logged on to a session, through its token; false
// when the token cannot be had or resolved.
bool sessionAccount(win::DWORD sessionId, CXString& account, CXString& domain) {
    // WTSQueryUserToken succeeds only for a highly privileged caller such as a service running as
    // LocalSystem, and for a session with a user logged on. The token it returns belongs to this
    // function.
    win::HANDLE token = nullptr;
    if (!win::WTSQueryUserToken(sessionId, &token)) {
        return false;
    }
    CXString sidText;
    bool resolved = false;
    try {
        resolved = ResourceAccessControl::GetUserStringSidFromToken(token, sidText);
    } catch (...) {
        win::CloseHandle(token);
        throw;
    }
    // The SID is already held as text, so the token can be closed before the slower name lookup,
    // which then needs no cleanup of its own.
    win::CloseHandle(token);
    return resolved && ResourceAccessControl::GetTrusteeNameFromStringSid(sidText, account, domain);
}

} // namespace

// --- Names ---------------------------------------------------------------------

bool User::GetCurrentUserName(CXString& name) {
    // Stays false if reading throws, so a caller sees a reported exception as an ordinary failure.
    bool read = false;
    try {
        read = readUserName(name, 261);
    } catch (...) {
        DebugContextReference location(__FILE__, __LINE__, "User::GetCurrentUserName", KC_UTILDLL);
        reportAndProcessCurrentException(location);
    }
    return read;
}

// The name is that of the calling thread's security context, so during impersonation it is the
// impersonated user. A failed read is not signalled to the caller.
CXString User::GetThreadUserName() {
    CXString name;
    readUserName(name, 257);
    return name;
}

// On failure, for instance for an account without a principal name or with one too long for the
// buffer, upn keeps its previous value.
bool User::GetUserPrincipalName(CXString& upn) {
    std::u16string buffer(kPathUnits + 1, u'\0');
    win::DWORD size = kPathUnits;
    if (!win::GetUserNameExW(win::NameUserPrincipal, buffer.data(), &size)) {
        return false;
    }
    upn = textOf(buffer);
    return true;
}

bool User::GetCurrentUsersDomain(CXString& domain) {
    bool found = false;
    try {
        domain.Empty();
        std::u16string buffer(262, u'\0');
        win::DWORD size = 261;
        if (win::GetUserNameExW(win::NameCanonical, buffer.data(), &size)) {
            domain = domainOfCanonicalName(textOf(buffer));
            // An empty domain counts as not found, so the lookup by account name below still gets
            // its turn.
            found = !domain.IsEmpty();
        }
        // No canonical name (a local account): the domain of the account's SID.
        CXString account;
        // GetCurrentUserName handles its own exceptions, so a failure there arrives here as false
        // and simply ends the search.
        if (!found && GetCurrentUserName(account)) {
            domain.Empty();
            CXString accountName;
            found = ResourceAccessControl::GetAccountNameAndDomainFromUserName(account, accountName,
                                                                               domain);
        }
    } catch (...) {
        DebugContextReference location(__FILE__, __LINE__, "User::GetCurrentUsersDomain",
                                       KC_UTILDLL);
        reportAndProcessCurrentException(location);
    }
    return found;
}

// Unlike GetCurrentUsersDomain, this leaves domain untouched when the query fails and lets
// exceptions reach the caller.
bool User::GetCurrentUsersDomainViaNetWkstaUserGetInfo(CXString& domain) {
    unsigned char* block = nullptr;
    if (win::NetWkstaUserGetInfo(nullptr, 1, &block) != win::NERR_Success || block == nullptr) {
        win::NetApiBufferFree(block);
        return false;
    }
    const auto* info = reinterpret_cast<const win::WKSTA_USER_INFO_1*>(block);
    try {
        // The domain string lies inside the block, so it must be copied before the block is freed.
        // A null pointer becomes an empty domain, and the method still returns true.
        domain =
            info->wkui1_logon_domain != nullptr ? CXString(info->wkui1_logon_domain) : CXString();
    } catch (...) {
        win::NetApiBufferFree(block);
        throw;
    }
    win::NetApiBufferFree(block);
    return true;
}

// --- Folders and language ----------------------------------------------------

CXString User::GetShellFolderPath(int csidl) {
    std::u16string buffer(kPathUnits, u'\0');
    win::SHGetFolderPathW(nullptr, csidl, nullptr, win::SHGFP_TYPE_CURRENT, buffer.data());
    CXString path = textOf(buffer);
    // Success is judged by the text rather than by the call's result: an empty path selects the
    // Windows directory instead. Callers cannot tell this fallback from a real user folder.
    if (path.IsEmpty()) {
        buffer.assign(kPathUnits, u'\0');
        win::GetWindowsDirectoryW(buffer.data(), kPathUnits);
        path = textOf(buffer);
    }
    return path;
}

CXString User::GetUserApplicationDirectory() const {
    return GetShellFolderPath(win::CSIDL_APPDATA);
}

CXString User::GetPersonalFolder() const {
    return GetShellFolderPath(win::CSIDL_PERSONAL);
}

// Has no fallback directory, so a failed call gives an empty path that callers must check for.
CXString User::GetTempFolderPath() {
    std::u16string buffer(kPathUnits + 1, u'\0');
    if (win::GetTempPathW(kPathUnits, buffer.data()) == 0) {
        return CXString();
    }
    return textOf(buffer);
}

CXString User::GetCurrentUserUILanguage() {
    return CXString(languageCodeOf(win::GetUserDefaultUILanguage()));
}

// --- Sessions ------------------------------------------------------------------

win::LONG User::DoesUserHaveActiveDesktopSession(const CXString& accountName,
                                                 const CXString& domain, bool& hasSession) {
    hasSession = false;
    win::WTS_SESSION_INFOW* sessions = nullptr;
    win::DWORD count = 0;
    if (!win::WTSEnumerateSessionsW(win::WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &count)) {
        return win::E_FAIL;
    }
    win::LONG result = win::S_FALSE;
    try {
        for (win::DWORD i = 0; i < count && !hasSession; ++i) {
            // Disconnected sessions still have a logged-on user but no desktop in use, so they do
            // not count.
            if (sessions[i].State != win::WTSActive) {
                continue;
            }
            CXString account;
            CXString accountDomain;
            if (!sessionAccount(sessions[i].SessionId, account, accountDomain)) {
                result = win::E_FAIL;
                continue;
            }
            result = win::S_OK;
            // Both parts must match, since the same account name can exist in several domains. A
            // match also ends the loop through its condition.
            hasSession =
                account.CompareNoCase(accountName) == 0 && accountDomain.CompareNoCase(domain) == 0;
        }
    } catch (...) {
        win::WTSFreeMemory(sessions);
        throw;
    }
    win::WTSFreeMemory(sessions);
    return result;
}
