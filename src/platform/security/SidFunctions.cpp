/*
 * Wraps the Sid class and the account directory in C-style functions that report failure through
 * the last error. Incoming SIDs are measured by lengthOf before their contents are used, and
 * outgoing ones are copied into LocalAlloc blocks by localCopy. Both account lookups end in
 * answerAccount, which implements the measure-then-fetch protocol for them. Since the functions
 * are noexcept, those that build strings, vectors or accounts catch every exception and turn it
 * into ERROR_NOT_ENOUGH_MEMORY.
 */
#include "platform/security/SidFunctions.h"

#include "platform/WinError.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/security/AccountDirectory.h"
#include "platform/security/SddlAliases.h"

#include <cstring>
#include <string>

namespace win {
namespace {

// Windows takes SIDs without a length; the header says how long one is.
std::size_t lengthOf(PSID sid) noexcept {
    // The bound is the longest possible SID, 8 + 4 x 15 = 68 bytes, so only null, the revision and
    // the count can make this 0. Just the first two bytes are read.
    return Sid::validLength(sid, 8 + 4 * SID_MAX_SUB_AUTHORITIES);
}

// Takes the length from the count byte alone and leaves the revision to fromBytes.
std::size_t fitLength(const void* sid) noexcept {
    const auto* bytes = static_cast<const BYTE*>(sid);
    return bytes == nullptr || bytes[1] > SID_MAX_SUB_AUTHORITIES ? 0 : 8 + 4u * bytes[1];
}

// The optional is dereferenced unchecked, so callers must first have seen a nonzero lengthOf for
// this SID.
Sid sidAt(PSID sid) {
    return *Sid::fromBytes(sid, fitLength(sid));
}

// The caller owns the block. A failed allocation comes back as null, which the converting
// functions pass on as FALSE.
PSID localCopy(const Sid& sid) noexcept {
    void* block = LocalAlloc(LPTR, sid.size());
    if (block != nullptr) {
        std::memcpy(block, sid.data(), sid.size());
    }
    return block;
}

std::u16string_view viewOf(LPCWSTR text) {
    return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

// Stores text in a caller's buffer of size characters; false (with size set to
// the characters needed with the zero) when it does not fit.
bool storeText(const std::u16string& text, LPWSTR buffer, DWORD* size) {
    // The size counts the terminating zero on failure but not on success. For "Users", a size of 5
    // fails and becomes 6; a size of 6 succeeds and becomes 5.
    const DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return false;
    }
    std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
    buffer[text.size()] = u'\0';
    *size = needed - 1;
    return true;
}

BOOL answerAccount(const Account& account, PSID sid, DWORD* sidSize, LPWSTR name, DWORD* nameSize,
                   LPWSTR domain, DWORD* domainSize, SID_NAME_USE* use) {
    // Measure everything first, so a short buffer changes nothing.
    const DWORD sidNeeded = static_cast<DWORD>(account.sid.size());
    // A null size pointer means the lookup does not return that part, so it counts as fitting. A
    // null buffer with a size pointer counts as short, which is how callers ask for the sizes.
    const bool sidFits = sidSize == nullptr || (sid != nullptr && *sidSize >= sidNeeded);
    const bool nameFits =
        nameSize == nullptr || (name != nullptr && *nameSize > account.name.size());
    const bool domainFits = domain != nullptr && *domainSize > account.domain.size();
    if (!sidFits || !nameFits || !domainFits) {
        // One short buffer makes the call report every requested size, including those that would
        // have fitted, so a single retry can succeed. The account type is left unwritten.
        if (sidSize != nullptr) {
            *sidSize = sidNeeded;
        }
        if (nameSize != nullptr) {
            *nameSize = static_cast<DWORD>(account.name.size() + 1);
        }
        *domainSize = static_cast<DWORD>(account.domain.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (sidSize != nullptr) {
        std::memcpy(sid, account.sid.data(), sidNeeded);
        *sidSize = sidNeeded;
    }
    if (nameSize != nullptr) {
        // The size was measured above, so storeText cannot fail here; it also replaces the size
        // with the length without the zero.
        storeText(account.name, name, nameSize);
    }
    storeText(account.domain, domain, domainSize);
    if (use != nullptr) {
        *use = account.use;
    }
    return TRUE;
}

} // namespace

BOOL ConvertSidToStringSidW(PSID sid, LPWSTR* text) noexcept {
    // Comes before the argument checks, so an injected failure takes effect whatever the arguments
    // are.
    if (machine::failsByInjection(machine::FaultPoint::ConvertSidToStringSidW)) {
        return FALSE;
    }
    if (sid == nullptr || text == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (lengthOf(sid) == 0) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    try {
        const std::u16string value = sidAt(sid).text();
        auto* block = static_cast<LPWSTR>(
            static_cast<void*>(LocalAlloc(LPTR, (value.size() + 1) * sizeof(char16_t))));
        if (block == nullptr) {
            return FALSE;
        }
        // Copies the characters without a terminator; the zero at the end is there because LPTR
        // asks for a zeroed block one character longer than the text.
        std::memcpy(block, value.data(), value.size() * sizeof(char16_t));
        *text = block;
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL ConvertStringSidToSidW(LPCWSTR text, PSID* sid) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::ConvertStringSidToSidW)) {
        return FALSE;
    }
    if (text == nullptr || sid == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        const std::optional<Sid> parsed = SddlAliases::sidOfAliasOrText(viewOf(text));
        if (!parsed) {
            SetLastError(ERROR_INVALID_SID);
            return FALSE;
        }
        *sid = localCopy(*parsed);
        // When the allocation fails, the caller's pointer has been set to null and the result is
        // FALSE.
        return *sid != nullptr;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL IsValidSid(PSID sid) noexcept {
    return lengthOf(sid) != 0;
}

BOOL EqualSid(PSID left, PSID right) noexcept {
    const std::size_t length = lengthOf(left);
    if (length == 0 || lengthOf(right) == 0) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    // Cleared so that a caller can tell FALSE for two different valid SIDs from FALSE for an
    // invalid one.
    SetLastError(ERROR_SUCCESS);
    // The lengths are compared first, which keeps memcmp from reading past the shorter SID.
    return length == lengthOf(right) && std::memcmp(left, right, length) == 0;
}

DWORD GetLengthSid(PSID sid) noexcept {
    return static_cast<DWORD>(lengthOf(sid));
}

BOOL CopySid(DWORD size, PSID destination, PSID source) noexcept {
    const std::size_t length = lengthOf(source);
    if (length == 0 || destination == nullptr) {
        // An invalid source is reported ahead of a null destination when both apply.
        SetLastError(length == 0 ? ERROR_INVALID_SID : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (size < length) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // memmove allows the two SIDs to overlap.
    std::memmove(destination, source, length);
    return TRUE;
}

BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* authority, BYTE count, DWORD sub0,
                              DWORD sub1, DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5,
                              DWORD sub6, DWORD sub7, PSID* sid) noexcept {
    // The upper limit of 8 also keeps all + count below within the array of eight arguments.
    if (authority == nullptr || sid == nullptr || count == 0 || count > 8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::uint64_t value = 0;
    // Folds the six bytes high byte first, so {0, 0, 0, 0, 0, 5} gives 5; the Sid constructor
    // writes them back in the same order.
    for (const BYTE part : authority->Value) {
        value = value << 8 | part;
    }
    try {
        const DWORD all[8] = {sub0, sub1, sub2, sub3, sub4, sub5, sub6, sub7};
        *sid = localCopy(Sid(value, std::vector<DWORD>(all, all + count)));
        return *sid != nullptr;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

LPVOID FreeSid(PSID sid) noexcept {
    LocalFree(static_cast<HLOCAL>(sid));
    return nullptr;
}

DWORD* GetSidSubAuthority(PSID sid, DWORD index) noexcept {
    // Sub-authority 2 lies at byte 8 + 4 x 2 = 16. The pointer leads into the caller's own SID, so
    // writing through it changes that SID.
    return reinterpret_cast<DWORD*>(static_cast<BYTE*>(sid) + 8 + 4 * index);
}

BYTE* GetSidSubAuthorityCount(PSID sid) noexcept {
    return static_cast<BYTE*>(sid) + 1;
}

BOOL LookupAccountNameW(LPCWSTR systemName, LPCWSTR accountName, PSID sid, DWORD* sidSize,
                        LPWSTR domain, DWORD* domainSize, SID_NAME_USE* use) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::LookupAccountNameW)) {
        return FALSE;
    }
    // sid and domain may be null for a measuring call, but answerAccount writes through domainSize
    // without a check, so that pointer is required.
    if (accountName == nullptr || sidSize == nullptr || domainSize == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // An empty system name counts as the local machine, like null; any other name is refused
    // without a lookup.
    if (systemName != nullptr && *systemName != u'\0') {
        SetLastError(ERROR_NONE_MAPPED);
        return FALSE;
    }
    try {
        const std::optional<Account> account = AccountDirectory::byName(viewOf(accountName));
        if (!account) {
            SetLastError(ERROR_NONE_MAPPED);
            return FALSE;
        }
        return answerAccount(*account, sid, sidSize, nullptr, nullptr, domain, domainSize, use);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL LookupAccountSidW(LPCWSTR systemName, PSID sid, LPWSTR name, DWORD* nameSize, LPWSTR domain,
                       DWORD* domainSize, SID_NAME_USE* use) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::LookupAccountSidW)) {
        return FALSE;
    }
    if (nameSize == nullptr || domainSize == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Also rejects a null SID, and must come before sidAt, which relies on a valid one.
    if (lengthOf(sid) == 0) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    if (systemName != nullptr && *systemName != u'\0') {
        SetLastError(ERROR_NONE_MAPPED);
        return FALSE;
    }
    try {
        const std::optional<Account> account = AccountDirectory::bySid(sidAt(sid));
        if (!account) {
            SetLastError(ERROR_NONE_MAPPED);
            return FALSE;
        }
        // The null SID arguments switch off the SID part of answerAccount, as the null name
        // arguments do in LookupAccountNameW.
        return answerAccount(*account, nullptr, nullptr, name, nameSize, domain, domainSize, use);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

} // namespace win
