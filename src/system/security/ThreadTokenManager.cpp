/*
 * Takes a handle to the calling thread's impersonation token at construction and closes it at
 * destruction. INVALID_HANDLE_VALUE in m_token marks that nothing was captured, and both
 * SetThreadToken and the destructor test for it.
 */
#include "system/security/ThreadTokenManager.h"

#include "platform/kernel/CurrentProcess.h"
#include "platform/kernel/HandleDuplication.h"
#include "platform/kernel/ProcessThreads.h"
#include "platform/security/TokenFunctions.h"

using namespace win;

ThreadTokenManager::ThreadTokenManager() : m_token(INVALID_HANDLE_VALUE) {
    HANDLE opened = nullptr;
    // Fails when the thread is not impersonating, which leaves m_token at its invalid marker.
    // TOKEN_IMPERSONATE is needed to put the token back on a thread later.
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_DUPLICATE | TOKEN_IMPERSONATE | TOKEN_QUERY,
                         TRUE, &opened)) {
        return;
    }
    HANDLE duplicate = nullptr;
    // Exactly one handle is kept either way: the duplicate, with the original closed, or the
    // original if duplication fails.
    if (DuplicateHandle(GetCurrentProcess(), opened, GetCurrentProcess(), &duplicate, 0, FALSE,
                        DUPLICATE_SAME_ACCESS)) {
        m_token = duplicate;
        CloseHandle(opened);
    } else {
        m_token = opened;
    }
}

ThreadTokenManager::~ThreadTokenManager() {
    if (m_token != INVALID_HANDLE_VALUE) {
        CloseHandle(m_token);
    }
}

void ThreadTokenManager::Dump(DumpArgs) const {}

bool ThreadTokenManager::SetThreadToken() {
    if (m_token == INVALID_HANDLE_VALUE) {
        return false;
    }
    HANDLE thread = GetCurrentThread();
    return win::SetThreadToken(&thread, m_token) != FALSE;
}

bool ThreadTokenManager::IsThisThreadImpersonating() {
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
        return false;
    }
    CloseHandle(token);
    return true;
}
