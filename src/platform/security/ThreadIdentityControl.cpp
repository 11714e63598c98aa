/*
 * Switches the calling thread to another identity for the lifetime of an object. The constructor
 * remembers the thread's impersonation token and installs a new one, and the destructor puts the
 * old one back. Scopes can nest if they end in reverse order on the thread that opened them. The
 * factories differ only in the token they build.
 */
#include "platform/machine/ThreadIdentityControl.h"

#include "platform/security/AccountDirectory.h"
#include "platform/security/ThreadIdentity.h"

#include <unistd.h>

namespace win::machine {

ScopedThreadIdentity::ScopedThreadIdentity(std::shared_ptr<TokenData> token)
    : previous_(ThreadIdentity::impersonationToken()) {
    ThreadIdentity::setImpersonationToken(std::move(token));
}

ScopedThreadIdentity::ScopedThreadIdentity(ScopedThreadIdentity&& other) noexcept
    : previous_(std::move(other.previous_)), active_(other.active_) {
    // Only the new object may restore. Otherwise the moved-from one, whose saved token is now
    // null, would revert the thread on destruction.
    other.active_ = false;
}

ScopedThreadIdentity::~ScopedThreadIdentity() {
    if (active_) {
        // A null saved token returns the thread to the process token.
        ThreadIdentity::setImpersonationToken(std::move(previous_));
    }
}

ScopedThreadIdentity ScopedThreadIdentity::asSystem() {
    return ScopedThreadIdentity(std::make_shared<TokenData>(
        TokenData::forSystem(), TokenImpersonation, SecurityImpersonation));
}

ScopedThreadIdentity ScopedThreadIdentity::asLinuxUser(std::uint32_t uid) {
    return ScopedThreadIdentity(std::make_shared<TokenData>(
        TokenData::forLinuxUser(uid), TokenImpersonation, SecurityImpersonation));
}

ScopedThreadIdentity ScopedThreadIdentity::asLocalService() {
    return ScopedThreadIdentity(
        std::make_shared<TokenData>(TokenData::forServiceAccount(wellknown::localService()),
                                    TokenImpersonation, SecurityImpersonation));
}

ScopedThreadIdentity ScopedThreadIdentity::asNetworkService() {
    return ScopedThreadIdentity(
        std::make_shared<TokenData>(TokenData::forServiceAccount(wellknown::networkService()),
                                    TokenImpersonation, SecurityImpersonation));
}

ScopedThreadIdentity ScopedThreadIdentity::asAnonymous() {
    return ScopedThreadIdentity(std::make_shared<TokenData>(TokenData::forAnonymous(),
                                                            TokenImpersonation, SecurityAnonymous));
}

ScopedThreadIdentity ScopedThreadIdentity::atIntegrity(DWORD rid) {
    // Starts from the process's effective user, not from a token the thread already impersonates.
    TokenData::Identity identity = TokenData::forLinuxUser(static_cast<std::uint32_t>(::geteuid()));
    identity.integrityRid = rid;
    // The integrity level is held twice, as a number and as a group SID, so both must change
    // together. The label group keeps its attributes.
    for (TokenGroup& group : identity.groups) {
        if ((group.attributes & SE_GROUP_INTEGRITY) != 0) {
            group.sid = wellknown::integrityLabel(rid);
        }
    }
    return ScopedThreadIdentity(std::make_shared<TokenData>(std::move(identity), TokenImpersonation,
                                                            SecurityImpersonation));
}

} // namespace win::machine
