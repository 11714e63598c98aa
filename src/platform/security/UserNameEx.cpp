/*
 * Answers the calling thread's user as "DOMAIN\name". GetUserNameExW screens the format first,
 * then looks up the effective token's user in the account directory and joins domain and name.
 * Failures after the injection check go through fail, which sets the last error and yields FALSE
 * in one step.
 */
#include "platform/security/UserNameEx.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/security/AccountDirectory.h"
#include "platform/security/ThreadIdentity.h"

#include <algorithm>
#include <optional>
#include <string>

namespace win {
namespace {

BOOL fail(DWORD error) noexcept {
    SetLastError(error);
    return FALSE;
}

// Separates a format that does not exist (ERROR_INVALID_PARAMETER) from a real one this machine
// cannot answer (ERROR_NONE_MAPPED). NameUnknown and the gaps in the numbering, such as 4 and 5,
// count as unknown.
bool isKnownFormat(EXTENDED_NAME_FORMAT format) noexcept {
    switch (format) {
    case NameFullyQualifiedDN:
    case NameSamCompatible:
    case NameDisplay:
    case NameUniqueId:
    case NameCanonical:
    case NameUserPrincipal:
    case NameCanonicalEx:
    case NameServicePrincipal:
    case NameDnsDomain:
    case NameGivenName:
    case NameSurname:
        return true;
    default:
        return false;
    }
}

// "DOMAIN\name", or the bare name of an account without a domain.
std::u16string samCompatibleName(const Account& account) {
    return account.domain.empty() ? account.name : account.domain + u'\\' + account.name;
}

} // namespace

BOOL GetUserNameExW(EXTENDED_NAME_FORMAT format, LPWSTR buffer, DWORD* size) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::GetUserNameExW)) {
        return FALSE;
    }
    if (size == nullptr || !isKnownFormat(format)) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    if (format != NameSamCompatible) {
        return fail(ERROR_NONE_MAPPED); // a workgroup machine has local accounts only
    }
    std::u16string name;
    try {
        // The effective token also covers a thread that does not impersonate, so no separate path
        // for the process user is needed.
        const std::optional<Account> account =
            AccountDirectory::bySid(ThreadIdentity::effectiveToken()->user());
        if (!account) {
            return fail(ERROR_NONE_MAPPED);
        }
        name = samCompatibleName(*account);
    } catch (...) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    // "PC\ann" needs 7 units with its zero, so a buffer of 6 fails with size set to 7, while
    // success reports 6.
    const DWORD needed = static_cast<DWORD>(name.size() + 1);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return fail(ERROR_MORE_DATA);
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = u'\0';
    *size = needed - 1;
    return TRUE;
}

} // namespace win
