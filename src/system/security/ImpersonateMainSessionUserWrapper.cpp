/*
 * Obtains a user's token, from the caller or from the first active session, and makes the calling
 * thread act as that user until destruction. Both ways of getting a token end in the same helper,
 * which loads the profile if wanted and then impersonates. The impersonation flag follows each
 * successful switch, so pausing, resuming and destruction know the thread's state.
 */
#include "system/security/ImpersonateMainSessionUserWrapper.h"

#include "platform/security/TokenFunctions.h"

using namespace win;

ImpersonateMainSessionUserWrapper::ImpersonateMainSessionUserWrapper(HANDLE token, bool loadProfile)
    : m_impersonating(FALSE), m_userToken(nullptr), m_profileLoaded(false), m_profile{} {
    if (token != nullptr) {
        // The duplicate is what this object closes; the caller's token stays the caller's to
        // close.
        if (DuplicateTokenEx(token, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation,
                             TokenImpersonation, &m_userToken)) {
            loadProfileAndImpersonate(loadProfile);
        } else {
            m_userToken = nullptr;
        }
        return;
    }
    WTS_SESSION_INFOW* sessions = nullptr;
    DWORD count = 0;
    if (WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &count)) {
        // Stays 0 when no session is active, and the token query then asks for session 0.
        DWORD sessionId = 0;
        for (DWORD i = 0; i < count; ++i) {
            if (sessions[i].State == WTSActive) {
                sessionId = sessions[i].SessionId;
                break;
            }
        }
        if (WTSQueryUserToken(sessionId, &m_userToken)) {
            loadProfileAndImpersonate(loadProfile);
        } else {
            m_userToken = nullptr;
        }
    }
    WTSFreeMemory(sessions);
}

void ImpersonateMainSessionUserWrapper::loadProfileAndImpersonate(bool loadProfile) {
    // The profile comes before the switch, since loading one needs privileges that an ordinary
    // user lacks.
    if (loadProfile) {
        m_profile = PROFILEINFOW{};
        m_profile.dwSize = sizeof(PROFILEINFOW);
        m_profileLoaded = LoadUserProfileW(m_userToken, &m_profile) != FALSE;
    }
    m_impersonating = ImpersonateLoggedOnUser(m_userToken);
}

ImpersonateMainSessionUserWrapper::~ImpersonateMainSessionUserWrapper() {
    if (m_userToken == nullptr) {
        return;
    }
    if (m_profileLoaded) {
        UnloadUserProfile(m_userToken, m_profile.hProfile);
    }
    // After a pause the thread has already reverted, so nothing is undone here.
    if (m_impersonating) {
        RevertToSelf();
    }
    CloseHandle(m_userToken);
}

bool ImpersonateMainSessionUserWrapper::PauseImpersonation() {
    if (!m_impersonating || !RevertToSelf()) {
        return false;
    }
    m_impersonating = FALSE;
    return true;
}

bool ImpersonateMainSessionUserWrapper::ResumeImpersonation() {
    // Without a token the call fails, and the flag stays FALSE.
    if (m_impersonating || !ImpersonateLoggedOnUser(m_userToken)) {
        return false;
    }
    m_impersonating = TRUE;
    return true;
}

HANDLE ImpersonateMainSessionUserWrapper::GetCopyOfOwnedUserToken() {
    return m_userToken;
}
