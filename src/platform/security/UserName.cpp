/*
 * Answers the name of the user the calling thread acts as. GetUserNameW first tries the account of
 * the thread's impersonation token; without one it takes the password entry of the effective user
 * id, or the bare id number, and widens it from UTF-8. The whole name is built before the caller's
 * buffer is looked at, so the size needed is known for both the short-buffer answer and the copy.
 */
#include "platform/security/UserName.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/security/AccountDirectory.h"
#include "platform/security/ThreadIdentity.h"
#include "platform/text/CodePage.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace win {
namespace {

std::string accountName() {
    // The effective id, not the real one, decides what the process may do. An id without an entry
    // falls through to its number: user 1000 is then named "1000".
    const uid_t user = ::geteuid();
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && *found->pw_name != '\0') {
        // The returned string is a copy; pw_name points into buffer, which ends with this
        // function.
        return found->pw_name;
    }
    return std::to_string(user);
}

std::u16string widen(const std::string& bytes) {
    const int length = static_cast<int>(bytes.size());
    // The first call only measures; its result can differ from the byte count, as a two-byte UTF-8
    // letter becomes one unit.
    const int needed = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, nullptr, 0);
    std::u16string text(static_cast<std::size_t>(std::max(needed, 0)), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, text.data(), needed);
    return text;
}

// An impersonating thread is named by its token's user, as on Windows.
bool impersonatedName(std::u16string& name) {
    const std::shared_ptr<TokenData> token = ThreadIdentity::impersonationToken();
    if (token == nullptr) {
        return false;
    }
    // A token whose user the directory does not know leaves name untouched, and the caller falls
    // back to the process's account.
    const std::optional<Account> account = AccountDirectory::bySid(token->user());
    if (!account) {
        return false;
    }
    name = account->name;
    return true;
}

} // namespace

BOOL GetUserNameW(LPWSTR buffer, DWORD* size) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::GetUserNameW)) {
        return FALSE;
    }
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string name;
    try {
        if (!impersonatedName(name)) {
            name = widen(accountName());
        }
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // Room for the terminating zero is counted: "ann" needs 4.
    const DWORD needed = static_cast<DWORD>(name.size() + 1);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = u'\0';
    *size = needed;
    return TRUE;
}

} // namespace win
