/*
 * Puts an impersonation token on the current thread for the length of a scope. The token
 * constructor and both public apply methods go through one private routine, which sets m_applied
 * on success, and the destructor reverts the thread only if that flag is set.
 */
#include "system/security/SetThreadTokenWrapper.h"

#include "platform/kernel/ProcessThreads.h"
#include "platform/security/TokenFunctions.h"

using namespace win;

SetThreadTokenWrapper::SetThreadTokenWrapper() noexcept : m_applied(false) {}

SetThreadTokenWrapper::SetThreadTokenWrapper(HANDLE token) : m_applied(false) {
    apply(token, false);
}

SetThreadTokenWrapper::~SetThreadTokenWrapper() {
    if (m_applied) {
        RevertToSelf();
    }
}

void SetThreadTokenWrapper::Dump(DumpArgs) const {}

bool SetThreadTokenWrapper::ApplyImpersonationToken(HANDLE token) {
    return apply(token, false);
}

bool SetThreadTokenWrapper::DuplicateAndApplyImpersonationToken(HANDLE token) {
    return apply(token, true);
}

bool SetThreadTokenWrapper::RemoveImpersonationToken() {
    return RevertToSelf() != FALSE;
}

bool SetThreadTokenWrapper::apply(HANDLE token, bool duplicate) {
    if (token == nullptr || token == INVALID_HANDLE_VALUE) {
        return false;
    }
    HANDLE current = nullptr;
    // TRUE makes the access check use the process's own identity, so the probe does not depend on
    // what the impersonated user may open. Success means a token is already in force, so a second
    // apply on the same object also returns false until the first is removed.
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &current)) {
        CloseHandle(current);
        return false;
    }
    BOOL set = FALSE;
    HANDLE copy = nullptr;
    if (duplicate && DuplicateTokenEx(token, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation,
                                      TokenImpersonation, &copy)) {
        set = SetThreadToken(nullptr, copy);
        // The thread keeps its own reference to the token.
        CloseHandle(copy);
    } else {
        set = SetThreadToken(nullptr, token);
    }
    if (set) {
        m_applied = true;
    }
    return set != FALSE;
}
