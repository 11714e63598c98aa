/*
 * Answers the terminal-services and user-profile calls from the session table, the tokens of the
 * calling thread and process, and the handle table. No session is kept here: a call that needs
 * sessions reads SessionTable anew. Exceptions from that work are caught inside, since one leaving
 * a noexcept function would end the process. Memory from WTSEnumerateSessionsW goes back through
 * WTSFreeMemory, and a handle from LoadUserProfileW through UnloadUserProfile.
 */
#include "platform/security/Sessions.h"

#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessThreads.h"
#include "platform/machine/DesktopControl.h"
#include "platform/machine/FaultInjection.h"
#include "platform/security/AccountDirectory.h"
#include "platform/security/ThreadIdentity.h"
#include "platform/security/TokenFunctions.h"

#include <signal.h>

#include <cerrno>
#include <cstring>

namespace win {
namespace {

BOOL fail(DWORD error) noexcept {
    SetLastError(error);
    return FALSE;
}

// A loaded profile: whose it is.
class UserProfileObject final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::UserProfile;
    explicit UserProfileObject(Sid user) : HandleObject(kKind), user_(std::move(user)) {}
    const Sid& user() const noexcept { return user_; }

private:
    // Kept so that UnloadUserProfile can match it against the user of the token it is given.
    Sid user_;
};

} // namespace

BOOL WTSEnumerateSessionsW(HANDLE server, DWORD reserved, DWORD version,
                           WTS_SESSION_INFOW** sessions, DWORD* count) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::WTSEnumerateSessionsW)) {
        return FALSE;
    }
    if (sessions == nullptr || count == nullptr || reserved != 0 || version != 1) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    if (server != WTS_CURRENT_SERVER_HANDLE) {
        return fail(ERROR_INVALID_HANDLE);
    }
    try {
        const std::vector<SessionEntry> table = SessionTable::read();
        // One block: the records, then the station names they point at.
        std::size_t size = table.size() * sizeof(WTS_SESSION_INFOW);
        for (const SessionEntry& entry : table) {
            // The extra unit is the terminating null; the default names need 18 and 16 bytes.
            size += (entry.station.size() + 1) * sizeof(char16_t);
        }
        // LPTR zeroes the block, which supplies the terminators the copy below leaves out. At
        // least one byte is requested, so an empty table also gets a block.
        auto* block = static_cast<BYTE*>(
            static_cast<void*>(LocalAlloc(LPTR, std::max<std::size_t>(size, 1))));
        if (block == nullptr) {
            return FALSE;
        }
        auto* records = reinterpret_cast<WTS_SESSION_INFOW*>(block);
        // The records come first so that the names, which need less alignment, can follow without
        // padding.
        auto* names = reinterpret_cast<char16_t*>(block + table.size() * sizeof(WTS_SESSION_INFOW));
        for (std::size_t i = 0; i < table.size(); ++i) {
            std::memcpy(names, table[i].station.data(), table[i].station.size() * sizeof(char16_t));
            records[i] = {table[i].id, names, table[i].state};
            names += table[i].station.size() + 1;
        }
        *sessions = records;
        *count = static_cast<DWORD>(table.size());
        return TRUE;
    } catch (...) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

// A single free is enough because the names lie in the same block as the records.
void WTSFreeMemory(LPVOID memory) noexcept {
    LocalFree(static_cast<HLOCAL>(memory));
}

BOOL WTSQueryUserToken(ULONG sessionId, HANDLE* token) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::WTSQueryUserToken)) {
        return FALSE;
    }
    if (token == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    try {
        const std::shared_ptr<TokenData> caller = ThreadIdentity::effectiveToken();
        // The caller must be SYSTEM and also have the privilege enabled; holding it disabled is
        // not enough.
        if (caller->user() != wellknown::localSystem() ||
            !caller->holdsEnabledPrivilege(kSeTcbPrivilege)) {
            return fail(ERROR_PRIVILEGE_NOT_HELD);
        }
        for (const SessionEntry& entry : SessionTable::read()) {
            if (entry.id != sessionId) {
                continue;
            }
            // A session without a user, such as the default session 0, has no token to give.
            if (!entry.uid) {
                return fail(ERROR_NO_TOKEN);
            }
            TokenData::Identity identity = TokenData::forLinuxUser(*entry.uid);
            // The session id comes from the table entry, replacing whatever the identity was built
            // with.
            identity.sessionId = entry.id;
            *token =
                TokenHandle::open(std::make_shared<TokenData>(std::move(identity), TokenPrimary,
                                                              SecurityImpersonation),
                                  TOKEN_ALL_ACCESS);
            return *token != nullptr;
        }
        return fail(ERROR_CTX_WINSTATION_NOT_FOUND);
    } catch (...) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

DWORD WTSGetActiveConsoleSessionId() noexcept {
    try {
        for (const SessionEntry& entry : SessionTable::read()) {
            // The station name decides, not the id, and the first match wins.
            if (entry.station == u"Console") {
                return entry.id;
            }
        }
    } catch (...) {
    }
    // Also reached when reading throws, since the exception is swallowed above; the value means
    // that no session is attached to the console.
    return 0xFFFFFFFFu;
}

BOOL ProcessIdToSessionId(DWORD processId, DWORD* sessionId) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::ProcessIdToSessionId)) {
        return FALSE;
    }
    if (sessionId == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    // Signal 0 only probes for the process, and EPERM means it exists but may not be signalled.
    // The range test keeps the cast positive, since kill gives 0 and negative ids a meaning beyond
    // a single process.
    const bool runs = processId == GetCurrentProcessId() ||
                      (processId != 0 && processId <= 0x7FFFFFFFu &&
                       (::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM));
    if (!runs) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    try {
        // A harness may put the process in another session (a service's 0).
        const std::optional<DWORD> scripted = machine::processSession();
        *sessionId = scripted ? *scripted : ThreadIdentity::processToken()->sessionId();
        return TRUE;
    } catch (...) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL LoadUserProfileW(HANDLE token, PROFILEINFOW* profile) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::LoadUserProfileW)) {
        return FALSE;
    }
    if (profile == nullptr || profile->dwSize != sizeof(PROFILEINFOW)) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    const std::shared_ptr<TokenData> data = TokenHandle::tokenOf(token, TOKEN_QUERY);
    if (data == nullptr) {
        return FALSE;
    }
    try {
        bool backup = false;
        bool restore = false;
        // Looks at the process token, not the token passed in, and asks only that both privileges
        // are present, not that they are enabled.
        for (const TokenPrivilege& privilege : ThreadIdentity::processToken()->privileges()) {
            backup = backup || privilege.luid == kSeBackupPrivilege;
            restore = restore || privilege.luid == kSeRestorePrivilege;
        }
        if (!backup || !restore) {
            return fail(ERROR_PRIVILEGE_NOT_HELD);
        }
        // No profile data is loaded; the handle merely records whose profile it stands for.
        HANDLE handle =
            HandleTable::process().addAs<HANDLE>(std::make_shared<UserProfileObject>(data->user()));
        if (handle == nullptr) {
            return fail(ERROR_NOT_ENOUGH_MEMORY);
        }
        profile->hProfile = handle;
        return TRUE;
    } catch (...) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL UnloadUserProfile(HANDLE token, HANDLE profile) noexcept {
    const std::shared_ptr<TokenData> data = TokenHandle::tokenOf(token, TOKEN_QUERY);
    if (data == nullptr) {
        return FALSE;
    }
    const std::shared_ptr<UserProfileObject> loaded =
        HandleTable::process().find<UserProfileObject>(profile);
    // The handle must be a profile handle loaded for the same user as the token's, so one user's
    // token cannot unload another's profile.
    if (loaded == nullptr || !(loaded->user() == data->user())) {
        return fail(ERROR_INVALID_HANDLE);
    }
    HandleTable::process().remove<UserProfileObject>(profile);
    return TRUE;
}

} // namespace win
