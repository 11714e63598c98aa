/*
 * Implements the token functions of the Windows API on top of TokenData and ThreadIdentity. A call
 * first asks the fault injection, then checks its arguments, and where it takes a token handle it
 * resolves that through TokenHandle::tokenOf, which also enforces the rights the handle was opened
 * with. Opening or duplicating a token goes through TokenHandle::open, which stores the granted
 * rights in the new handle. Impersonation is kept by ThreadIdentity, so setting, reverting and
 * opening a thread token meet there. The functions are noexcept, so those that allocate turn
 * exceptions into ERROR_NOT_ENOUGH_MEMORY.
 */
#include "platform/security/TokenFunctions.h"

#include "platform/kernel/CurrentProcess.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessQueries.h"
#include "platform/kernel/ProcessThreads.h"
#include "platform/machine/FaultInjection.h"
#include "platform/security/AccessCheck.h"
#include "platform/security/ThreadIdentity.h"

#include <cstring>
#include <string_view>

namespace win {
namespace {

// Returns FALSE so that a caller can set the error and leave in one statement.
BOOL fail(DWORD error) noexcept {
    SetLastError(error);
    return FALSE;
}

struct PrivilegeName {
    const char16_t* name;
    DWORD luid;
};

// LookupPrivilegeValueW finds names in this table alone, so a privilege added to the token sets
// needs a row here before it can be looked up.
constexpr PrivilegeName kPrivileges[] = {
    {u"SeAssignPrimaryTokenPrivilege", kSeAssignPrimaryTokenPrivilege},
    {u"SeIncreaseQuotaPrivilege", kSeIncreaseQuotaPrivilege},
    {u"SeTcbPrivilege", kSeTcbPrivilege},
    {u"SeSecurityPrivilege", kSeSecurityPrivilege},
    {u"SeTakeOwnershipPrivilege", kSeTakeOwnershipPrivilege},
    {u"SeBackupPrivilege", kSeBackupPrivilege},
    {u"SeRestorePrivilege", kSeRestorePrivilege},
    {u"SeShutdownPrivilege", kSeShutdownPrivilege},
    {u"SeDebugPrivilege", kSeDebugPrivilege},
    {u"SeChangeNotifyPrivilege", kSeChangeNotifyPrivilege},
    {u"SeImpersonatePrivilege", kSeImpersonatePrivilege},
    {u"SeCreateGlobalPrivilege", kSeCreateGlobalPrivilege},
    {u"SeIncreaseWorkingSetPrivilege", kSeIncreaseWorkingSetPrivilege},
    {u"SeTimeZonePrivilege", kSeTimeZonePrivilege},
};

bool sameAsciiName(std::u16string_view left, std::u16string_view right) {
    const auto fold = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    // The sizes are compared first because std::equal with three iterators would otherwise read
    // past the end of a shorter right side. Characters outside A to Z must match exactly.
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(),
                      [&](char16_t a, char16_t b) { return fold(a) == fold(b); });
}

// Compares handle values, so what counts is the value GetCurrentThread returns, not which thread a
// handle refers to.
bool isCallingThread(HANDLE thread) noexcept {
    return thread == GetCurrentThread();
}

// The primary token of a process: the calling process's own, or for another
// process of the machine one of the Linux user it runs as. Null with the last
// error set.
std::shared_ptr<TokenData> tokenOfProcess(HANDLE process) {
    if (process == GetCurrentProcess()) {
        return ThreadIdentity::processToken();
    }
    int pid = 0;
    std::uint32_t uid = 0;
    if (!processOwnerOf(process, pid, uid)) {
        return nullptr;
    }
    // An ordinary handle can also refer to the calling process. It must lead to the same shared
    // token as above, or privilege changes made through it would land in a separate object.
    if (static_cast<DWORD>(pid) == GetCurrentProcessId()) {
        return ThreadIdentity::processToken();
    }
    // Built anew on each call from the uid alone, so two opens of another process give independent
    // tokens, and a privilege changed through one is not seen through the other.
    return std::make_shared<TokenData>(TokenData::forLinuxUser(uid), TokenPrimary,
                                       SecurityImpersonation);
}

// Opens token with the rights the check of its descriptor granted.
BOOL openChecked(const std::shared_ptr<TokenData>& token, DWORD checkError, ACCESS_MASK granted,
                 HANDLE* handle) {
    if (checkError != ERROR_SUCCESS) {
        return fail(checkError);
    }
    *handle = TokenHandle::open(token, granted);
    return *handle != nullptr;
}

// Writes the variable-size answers: a header of headerSize bytes, then the
// SIDs one after the other; place(i) stores where SID i went.
struct SidBlock {
    std::size_t headerSize;
    std::vector<const Sid*> sids;

    std::size_t size() const noexcept {
        std::size_t total = headerSize;
        for (const Sid* sid : sids) {
            total += sid->size();
        }
        return total;
    }

    // Copies the SIDs behind the header; the addresses where they went.
    std::vector<PSID> write(BYTE* out) const {
        std::vector<PSID> placed;
        std::size_t offset = headerSize;
        for (const Sid* sid : sids) {
            std::memcpy(out + offset, sid->data(), sid->size());
            placed.push_back(out + offset);
            offset += sid->size();
        }
        return placed;
    }
};

// The required size is stored before the buffer is checked, so a first call with a null buffer
// tells the caller how much to allocate. Fixed-size answers report a short buffer as
// ERROR_BAD_LENGTH, while the variable-size ones below use ERROR_INSUFFICIENT_BUFFER.
BOOL answerFixed(const void* value, DWORD size, LPVOID information, DWORD length,
                 DWORD* returnLength) {
    *returnLength = size;
    if (information == nullptr || length < size) {
        return fail(ERROR_BAD_LENGTH);
    }
    std::memcpy(information, value, size);
    return TRUE;
}

// Sizes the answer, copies the SIDs behind the header and then fills the header with their
// addresses. The attributes run parallel to the SIDs of the block, so both lists need the same
// length and order. Classes other than TokenGroups must pass exactly one SID, since just placed[0]
// is used.
BOOL answerSids(const SidBlock& block, LPVOID information, DWORD length, DWORD* returnLength,
                const std::vector<DWORD>& attributes, TOKEN_INFORMATION_CLASS informationClass) {
    const std::size_t needed = block.size();
    *returnLength = static_cast<DWORD>(needed);
    if (information == nullptr || length < needed) {
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    auto* out = static_cast<BYTE*>(information);
    // Clears the padding and unused fields of the header, so that no old buffer contents remain
    // between the values set below.
    std::memset(out, 0, block.headerSize);
    const std::vector<PSID> placed = block.write(out);
    if (informationClass == TokenGroups) {
        auto* groups = static_cast<TOKEN_GROUPS*>(information);
        groups->GroupCount = static_cast<DWORD>(placed.size());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            groups->Groups[i] = {placed[i], attributes[i]};
        }
    } else if (informationClass == TokenOwner || informationClass == TokenPrimaryGroup) {
        // TOKEN_OWNER and TOKEN_PRIMARY_GROUP both consist of a single SID pointer, so one cast
        // serves the two classes.
        static_cast<TOKEN_OWNER*>(information)->Owner = placed[0];
    } else {
        // Also serves TokenIntegrityLevel: TOKEN_MANDATORY_LABEL has the layout of TOKEN_USER, one
        // SID with its attributes.
        static_cast<TOKEN_USER*>(information)->User = {placed[0], attributes[0]};
    }
    return TRUE;
}

BOOL answerPrivileges(const TokenData& token, LPVOID information, DWORD length,
                      DWORD* returnLength) {
    // A single snapshot supplies both the size and the contents. With a 4-byte count and 12-byte
    // entries, the four privileges of an ordinary user need 4 + 4 * 12 = 52 bytes.
    const std::vector<TokenPrivilege> privileges = token.privileges();
    const std::size_t needed =
        offsetof(TOKEN_PRIVILEGES, Privileges) + privileges.size() * sizeof(LUID_AND_ATTRIBUTES);
    *returnLength = static_cast<DWORD>(needed);
    if (information == nullptr || length < needed) {
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    auto* out = static_cast<TOKEN_PRIVILEGES*>(information);
    out->PrivilegeCount = static_cast<DWORD>(privileges.size());
    for (std::size_t i = 0; i < privileges.size(); ++i) {
        out->Privileges[i] = {{privileges[i].luid, 0}, privileges[i].attributes};
    }
    return TRUE;
}

// Picks the writer for the requested class. A class without a case falls through to
// ERROR_INVALID_PARAMETER and leaves returnLength untouched.
BOOL answer(const TokenData& token, TOKEN_INFORMATION_CLASS informationClass, LPVOID information,
            DWORD length, DWORD* returnLength) {
    switch (informationClass) {
    case TokenUser:
        return answerSids({sizeof(TOKEN_USER), {&token.user()}}, information, length, returnLength,
                          {0}, informationClass);
    case TokenIntegrityLevel: {
        // The block holds a pointer to this local, so it has to be a named object that lives until
        // answerSids has copied it; the owner below follows the same rule. A RID of 0x2000 gives
        // S-1-16-8192.
        const Sid label = Sid(16, {token.integrityRid()});
        return answerSids({sizeof(TOKEN_MANDATORY_LABEL), {&label}}, information, length,
                          returnLength, {SE_GROUP_INTEGRITY | SE_GROUP_INTEGRITY_ENABLED},
                          informationClass);
    }
    case TokenOwner: {
        const Sid owner = token.defaultOwner();
        return answerSids({sizeof(TOKEN_OWNER), {&owner}}, information, length, returnLength, {0},
                          informationClass);
    }
    case TokenPrimaryGroup:
        return answerSids({sizeof(TOKEN_PRIMARY_GROUP), {&token.user()}}, information, length,
                          returnLength, {0}, informationClass);
    case TokenGroups: {
        // The header grows with the number of groups, since the array of SID_AND_ATTRIBUTES sits
        // in front of the SIDs themselves.
        SidBlock block{offsetof(TOKEN_GROUPS, Groups) +
                           token.groups().size() * sizeof(SID_AND_ATTRIBUTES),
                       {}};
        std::vector<DWORD> attributes;
        for (const TokenGroup& group : token.groups()) {
            block.sids.push_back(&group.sid);
            attributes.push_back(group.attributes);
        }
        // Without groups the computed header would end where the array begins. The full structure
        // is asked for instead, so a caller can always treat the buffer as a complete TOKEN_GROUPS
        // with a count of 0.
        if (block.sids.empty()) {
            block.headerSize = sizeof(TOKEN_GROUPS);
        }
        return answerSids(block, information, length, returnLength, attributes, informationClass);
    }
    case TokenPrivileges:
        return answerPrivileges(token, information, length, returnLength);
    case TokenType: {
        const DWORD type = token.type();
        return answerFixed(&type, sizeof(type), information, length, returnLength);
    }
    case TokenImpersonationLevel: {
        // A primary token has no meaningful impersonation level to report, so the query is refused
        // rather than answered with the stored value.
        if (token.type() != TokenImpersonation) {
            return fail(ERROR_INVALID_PARAMETER);
        }
        const DWORD level = token.level();
        return answerFixed(&level, sizeof(level), information, length, returnLength);
    }
    case TokenSessionId: {
        const DWORD session = token.sessionId();
        return answerFixed(&session, sizeof(session), information, length, returnLength);
    }
    case TokenElevation: {
        const TOKEN_ELEVATION elevation{token.elevated() ? 1u : 0u};
        return answerFixed(&elevation, sizeof(elevation), information, length, returnLength);
    }
    }
    return fail(ERROR_INVALID_PARAMETER);
}

} // namespace

TokenHandle::~TokenHandle() = default;

// Turns a handle into its token, or returns null with the last error set, so callers just return
// FALSE. The shared pointer keeps the token alive for the caller even if another thread closes the
// handle in the meantime.
std::shared_ptr<TokenData> TokenHandle::tokenOf(HANDLE handle, ACCESS_MASK needed) noexcept {
    const std::shared_ptr<TokenHandle> found = HandleTable::process().find<TokenHandle>(handle);
    if (found == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The whole mask is compared, because a handle that has just some of the needed rights must be
    // refused: asking for TOKEN_QUERY | TOKEN_DUPLICATE fails on a handle opened with TOKEN_QUERY
    // alone.
    if ((found->granted() & needed) != needed) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return found->token();
}

// The granted rights are fixed in the handle here and no descriptor is checked, so the caller must
// have settled them beforehand. On failure it returns null with the last error set.
HANDLE TokenHandle::open(std::shared_ptr<TokenData> token, ACCESS_MASK granted) noexcept {
    try {
        HANDLE handle = HandleTable::process().addAs<HANDLE>(
            std::make_shared<TokenHandle>(std::move(token), granted));
        if (handle == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        }
        return handle;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token) noexcept {
    // Asked before the arguments are looked at, so an injected failure takes precedence over
    // ERROR_INVALID_PARAMETER. The other functions keep the same order.
    if (machine::failsByInjection(machine::FaultPoint::OpenProcessToken)) {
        return FALSE;
    }
    if (token == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    try {
        const std::shared_ptr<TokenData> processToken = tokenOfProcess(process);
        if (processToken == nullptr) {
            return FALSE;
        }
        ACCESS_MASK granted = 0;
        const DWORD error = ObjectAccessCheck::checkForCallingThread(
            processToken->descriptor(), desiredAccess, mappings::kToken, granted);
        return openChecked(processToken, error, granted, token);
    } catch (...) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL OpenThreadToken(HANDLE thread, DWORD desiredAccess, BOOL openAsSelf, HANDLE* token) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::OpenThreadToken)) {
        return FALSE;
    }
    if (token == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    if (!isCallingThread(thread)) {
        return fail(ERROR_INVALID_HANDLE);
    }
    try {
        const std::shared_ptr<TokenData> threadToken = ThreadIdentity::impersonationToken();
        if (threadToken == nullptr) {
            return fail(ERROR_NO_TOKEN);
        }
        ACCESS_MASK granted = 0;
        DWORD error = ERROR_SUCCESS;
        // With openAsSelf the process token is checked instead of the identity the thread has
        // taken on. A thread impersonating a less privileged user can thereby open a token which
        // that user could not.
        if (openAsSelf) {
            error =
                ObjectAccessCheck::check(threadToken->descriptor(), *ThreadIdentity::processToken(),
                                         desiredAccess, mappings::kToken, granted);
        } else {
            error = ObjectAccessCheck::checkForCallingThread(
                threadToken->descriptor(), desiredAccess, mappings::kToken, granted);
        }
        return openChecked(threadToken, error, granted, token);
    } catch (...) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, LPVOID information,
                         DWORD length, DWORD* returnLength) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::GetTokenInformation)) {
        return FALSE;
    }
    if (returnLength == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    const std::shared_ptr<TokenData> data = TokenHandle::tokenOf(token, TOKEN_QUERY);
    if (data == nullptr) {
        return FALSE;
    }
    try {
        return answer(*data, informationClass, information, length, returnLength);
    } catch (...) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL DuplicateTokenEx(HANDLE existing, DWORD desiredAccess, const void* /*attributes*/,
                      SECURITY_IMPERSONATION_LEVEL level, TOKEN_TYPE type,
                      HANDLE* newToken) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::DuplicateTokenEx)) {
        return FALSE;
    }
    if (newToken == nullptr || level < SecurityAnonymous || level > SecurityDelegation ||
        (type != TokenPrimary && type != TokenImpersonation)) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    const std::shared_ptr<TokenData> source = TokenHandle::tokenOf(existing, TOKEN_DUPLICATE);
    if (source == nullptr) {
        return FALSE;
    }
    // An impersonation token cannot be raised by copying it: a source at SecurityIdentification
    // (1) refuses a request for SecurityImpersonation (2), while going from 2 down to 1 is
    // allowed. A primary token sets no such limit.
    if (source->type() == TokenImpersonation && level > source->level()) {
        return fail(ERROR_BAD_IMPERSONATION_LEVEL);
    }
    try {
        // MAXIMUM_ALLOWED is a request flag and not a right, so it is removed before the generic
        // bits are mapped to token rights.
        ACCESS_MASK granted = desiredAccess & ~MAXIMUM_ALLOWED;
        MapGenericMask(&granted, &mappings::kToken);
        if ((desiredAccess & MAXIMUM_ALLOWED) != 0 || desiredAccess == 0) {
            granted = TOKEN_ALL_ACCESS;
        }
        *newToken = TokenHandle::open(std::make_shared<TokenData>(*source, type, level), granted);
        return *newToken != nullptr;
    } catch (...) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL SetThreadToken(HANDLE* thread, HANDLE token) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::SetThreadToken)) {
        return FALSE;
    }
    if (thread != nullptr && !isCallingThread(*thread)) {
        return fail(ERROR_INVALID_HANDLE);
    }
    // A null token ends the impersonation. This comes before tokenOf, which would look the null up
    // as a handle.
    if (token == nullptr) {
        ThreadIdentity::setImpersonationToken(nullptr);
        return TRUE;
    }
    std::shared_ptr<TokenData> data = TokenHandle::tokenOf(token, TOKEN_IMPERSONATE);
    if (data == nullptr) {
        return FALSE;
    }
    if (data->type() != TokenImpersonation) {
        return fail(ERROR_BAD_TOKEN_TYPE);
    }
    // Hands over the token object behind the handle, not a duplicate, so a privilege adjusted
    // through that handle later changes the same object. ImpersonateLoggedOnUser passes on a copy
    // instead.
    ThreadIdentity::setImpersonationToken(std::move(data));
    return TRUE;
}

BOOL ImpersonateLoggedOnUser(HANDLE token) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::ImpersonateLoggedOnUser)) {
        return FALSE;
    }
    const std::shared_ptr<TokenData> data =
        TokenHandle::tokenOf(token, TOKEN_QUERY | TOKEN_DUPLICATE);
    if (data == nullptr) {
        return FALSE;
    }
    try {
        // The privilege is looked up in the process token, so an impersonation already active on
        // the thread neither helps nor hinders.
        const std::shared_ptr<TokenData> caller = ThreadIdentity::processToken();
        const bool mayImpersonate = caller->holdsEnabledPrivilege(kSeImpersonatePrivilege) ||
                                    caller->user() == data->user();
        SECURITY_IMPERSONATION_LEVEL level =
            data->type() == TokenImpersonation ? data->level() : SecurityImpersonation;
        // Lowers the level instead of failing. For a primary token of another user, a caller
        // without the privilege gets SecurityIdentification (1) in place of SecurityImpersonation
        // (2), and the call still returns TRUE. A token at SecurityAnonymous (0) keeps its level.
        if (!mayImpersonate && level > SecurityIdentification) {
            level = SecurityIdentification;
        }
        ThreadIdentity::setImpersonationToken(
            std::make_shared<TokenData>(*data, TokenImpersonation, level));
        return TRUE;
    } catch (...) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL RevertToSelf() noexcept {
    if (machine::failsByInjection(machine::FaultPoint::RevertToSelf)) {
        return FALSE;
    }
    // Clearing is unconditional, so the call also succeeds on a thread that is not impersonating.
    ThreadIdentity::setImpersonationToken(nullptr);
    return TRUE;
}

BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, LUID* luid) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::LookupPrivilegeValueW)) {
        return FALSE;
    }
    if (name == nullptr || luid == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    // A null or empty system name means this machine. Another name skips the table and ends in
    // ERROR_NO_SUCH_PRIVILEGE, with luid left unwritten. Case is ignored, so "sedebugprivilege"
    // yields 20.
    if (systemName == nullptr || *systemName == u'\0') {
        for (const PrivilegeName& entry : kPrivileges) {
            if (sameAsciiName(name, entry.name)) {
                *luid = {entry.luid, 0};
                return TRUE;
            }
        }
    }
    return fail(ERROR_NO_SUCH_PRIVILEGE);
}

BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, const TOKEN_PRIVILEGES* newState,
                           DWORD bufferLength, TOKEN_PRIVILEGES* previousState,
                           DWORD* returnLength) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::AdjustTokenPrivileges)) {
        return FALSE;
    }
    // Reporting the previous state reveals what the token holds, so it requires TOKEN_QUERY on top
    // of the right to adjust.
    const ACCESS_MASK needed =
        TOKEN_ADJUST_PRIVILEGES | (previousState != nullptr ? TOKEN_QUERY : 0);
    const std::shared_ptr<TokenData> data = TokenHandle::tokenOf(token, needed);
    if (data == nullptr) {
        return FALSE;
    }
    if (!disableAll && newState == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    try {
        std::vector<LUID_AND_ATTRIBUTES> previous;
        bool allAssigned = true;
        // Switches one privilege and records it in previous if its enabled bit really changed.
        // Disabling SeChangeNotifyPrivilege with attributes 3 records {23, 3}; doing so again
        // records nothing. A privilege the token does not hold clears allAssigned, and the
        // remaining ones are still processed.
        const auto apply = [&](DWORD luid, bool enabled) {
            DWORD before = 0;
            if (!data->setPrivilegeEnabled(luid, enabled, before)) {
                allAssigned = false;
            } else if (((before & SE_PRIVILEGE_ENABLED) != 0) != enabled) {
                previous.push_back({{luid, 0}, before});
            }
        };
        // When disableAll is set newState is ignored and may be null. The loop walks a copy of the
        // list, so setPrivilegeEnabled can take the token's lock on each pass.
        if (disableAll) {
            for (const TokenPrivilege& privilege : data->privileges()) {
                apply(privilege.luid, false);
            }
        } else {
            for (DWORD i = 0; i < newState->PrivilegeCount; ++i) {
                apply(newState->Privileges[i].Luid.LowPart,
                      (newState->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED) != 0);
            }
        }
        if (previousState != nullptr) {
            const DWORD size = static_cast<DWORD>(offsetof(TOKEN_PRIVILEGES, Privileges) +
                                                  previous.size() * sizeof(LUID_AND_ATTRIBUTES));
            if (returnLength != nullptr) {
                *returnLength = size;
            }
            if (bufferLength >= size) {
                previousState->PrivilegeCount = static_cast<DWORD>(previous.size());
                std::memcpy(previousState->Privileges, previous.data(),
                            previous.size() * sizeof(LUID_AND_ATTRIBUTES));
            }
        }
        // TRUE does not mean that all privileges were assigned, so callers must read the last
        // error too. It is set on success as well, since an older value would otherwise look like
        // a result of this call.
        SetLastError(allAssigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
        return TRUE;
    } catch (...) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace win
