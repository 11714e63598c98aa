/*
 * Builds an environment block in a sorted map, flattens it into one heap array and remembers the
 * address so that only live blocks can be freed. Variables go in by layers, machine, inherited,
 * then user, and a later layer replaces the values of an earlier one. The set of live blocks is
 * shared by all threads and touched only under blocksLock. Separately, environmentEntriesOf reads
 * a block back into UTF-8 entries.
 */
#include "platform/kernel/EnvironmentBlock.h"

#include "platform/WinError.h"
#include "platform/kernel/ComputerName.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/UnicodeText.h"
#include "platform/machine/FaultInjection.h"
#include "platform/security/AccountDirectory.h"
#include "platform/security/TokenFunctions.h"
#include "platform/text/CodePage.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unistd.h>

extern char** environ;

namespace win {
namespace {

std::mutex blocksLock;
// Addresses handed out and not yet destroyed; the caller must hold blocksLock. The set is never
// deleted, so it can still be used while static objects are being destroyed at exit.
std::set<const void*>& liveBlocks() {
    static auto* const blocks = new std::set<const void*>;
    return *blocks;
}

// Folds ASCII letters only; all other characters compare by their code unit.
char16_t fold(char16_t c) noexcept {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
}

// Decides equality as well as order: "Path" and "PATH" are one key. Assigning through the map then
// changes the value but keeps the spelling that came first, so an inherited SYSTEMROOT ends up
// under "SystemRoot".
struct NameOrder {
    bool operator()(const std::u16string& a, const std::u16string& b) const noexcept {
        return std::lexicographical_compare(
            a.begin(), a.end(), b.begin(), b.end(),
            [](char16_t x, char16_t y) { return fold(x) < fold(y); });
    }
};

std::u16string computerName() {
    WCHAR buffer[64] = {};
    DWORD size = 64;
    return GetComputerNameW(buffer, &size) != FALSE ? std::u16string(buffer, size) : u"";
}

void addMachineVariables(std::map<std::u16string, std::u16string, NameOrder>& variables) {
    variables[u"ALLUSERSPROFILE"] = u"C:\\ProgramData";
    variables[u"ComputerName"] = computerName();
    // Unlike the Windows-style values around it, this is a Linux search list, with colons between
    // the folders.
    variables[u"PATH"] = u"/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
    variables[u"ProgramData"] = u"C:\\ProgramData";
    variables[u"SystemDrive"] = u"C:";
    variables[u"SystemRoot"] = u"C:\\Windows";
    variables[u"windir"] = u"C:\\Windows";
}

using Variables = std::map<std::u16string, std::u16string, NameOrder>;

// The profile folder of an account: SYSTEM's lies under the system folder,
// every other account's under C:\Users.
std::u16string profileOf(const Account& account) {
    if (account.sid == wellknown::localSystem()) {
        return u"C:\\Windows\\system32\\config\\systemprofile";
    }
    return u"C:\\Users\\" + account.name;
}

void addUserVariables(const Account& account, Variables& variables) {
    const std::u16string profile = profileOf(account);
    variables[u"USERNAME"] = account.name;
    variables[u"USERDOMAIN"] = account.domain.empty() ? computerName() : account.domain;
    variables[u"USERPROFILE"] = profile;
    variables[u"HOMEDRIVE"] = u"C:";
    // Cuts off "C:", with which both forms of the profile begin, so that HOMEDRIVE and HOMEPATH
    // joined give USERPROFILE again.
    variables[u"HOMEPATH"] = profile.substr(2);
    variables[u"APPDATA"] = profile + u"\\AppData\\Roaming";
    variables[u"LOCALAPPDATA"] = profile + u"\\AppData\\Local";
    variables[u"TEMP"] = profile + u"\\AppData\\Local\\Temp";
    variables[u"TMP"] = profile + u"\\AppData\\Local\\Temp";
}

void addInheritedVariables(Variables& variables) {
    for (char** entry = environ; entry != nullptr && *entry; ++entry) {
        const std::u16string text = UnicodeText::toUtf16(*entry);
        // The search starts at the second character, so a leading "=" stays part of the name:
        // "=C:=C:\x" splits into "=C:" and "C:\x". Later signs belong to the value, and an entry
        // without any is skipped.
        const std::size_t equals = text.find(u'=', 1);
        if (equals != std::u16string::npos) {
            variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
}

} // namespace

BOOL CreateEnvironmentBlock(LPVOID* environment, HANDLE token, BOOL inherit) noexcept {
    if (environment == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *environment = nullptr;
    if (machine::failsByInjection(machine::FaultPoint::CreateEnvironmentBlock)) {
        return FALSE;
    }
    try {
        std::optional<Account> account;
        // A null token is allowed and gives a block without user variables. A token whose user
        // cannot be determined fails the call before anything is built.
        if (token != nullptr) {
            const std::shared_ptr<TokenData> user = TokenHandle::tokenOf(token, TOKEN_QUERY);
            if (user == nullptr) {
                return FALSE;
            }
            account = AccountDirectory::bySid(user->user());
            if (!account) {
                SetLastError(ERROR_NONE_MAPPED);
                return FALSE;
            }
        }
        Variables variables;
        addMachineVariables(variables);
        if (inherit != FALSE) {
            addInheritedVariables(variables);
        }
        // The user's variables go in last, so that TEMP or APPDATA inherited from the calling
        // process cannot stand in for those of the token's user.
        if (account) {
            addUserVariables(*account, variables);
        }
        std::u16string block;
        for (const auto& [name, value] : variables) {
            block += name + u"=" + value;
            block += u'\0';
        }
        // Ends the list: a reader stops at the first entry of length zero. An entry with an empty
        // value still has its name and "=", so it cannot be mistaken for the end.
        block += u'\0';
        auto* bytes = new char16_t[block.size()];
        std::copy(block.begin(), block.end(), bytes);
        const std::lock_guard guard(blocksLock);
        liveBlocks().insert(bytes);
        *environment = bytes;
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL DestroyEnvironmentBlock(LPVOID environment) noexcept {
    {
        const std::lock_guard guard(blocksLock);
        // Erasing comes before freeing. Once freed, the address may be given to a new block, whose
        // registration a late erase would remove. A null, foreign or already destroyed pointer is
        // not in the set and fails without being dereferenced.
        if (liveBlocks().erase(environment) == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    delete[] static_cast<char16_t*>(environment);
    return TRUE;
}

// The block must not be null and must end in an empty entry, as nothing else bounds the loops. A
// block that starts with its final NUL gives an empty list.
std::vector<std::string> environmentEntriesOf(const void* block, bool unicode) {
    std::vector<std::string> entries;
    if (unicode) {
        for (const auto* entry = static_cast<const char16_t*>(block); *entry != u'\0';) {
            const std::u16string_view text(entry);
            if (!text.starts_with(u'=')) {
                entries.push_back(UnicodeText::toUtf8(text));
            }
            entry += text.size() + 1;
        }
        return entries;
    }
    for (const char* entry = static_cast<const char*>(block); *entry != '\0';) {
        const std::size_t length = std::strlen(entry);
        if (entry[0] != '=') {
            // The first call measures and the second fills. Passing the length leaves the NUL out
            // of the count, so the text has no stray NUL at its end when it goes on to UTF-8.
            const int units =
                MultiByteToWideChar(CP_ACP, 0, entry, static_cast<int>(length), nullptr, 0);
            std::u16string wide(static_cast<std::size_t>(std::max(units, 0)), u'\0');
            MultiByteToWideChar(CP_ACP, 0, entry, static_cast<int>(length), wide.data(), units);
            entries.push_back(UnicodeText::toUtf8(wide));
        }
        entry += length + 1;
    }
    return entries;
}

} // namespace win
