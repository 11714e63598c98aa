// A scope in which the calling thread impersonates the user of the first
// active terminal-services session (or the user of a token the caller gives),
// optionally with that user's profile loaded; the destructor unloads the
// profile, reverts when the object is impersonating at that moment, and closes
// its token. Made, used and destroyed on one thread. Nothing throws: failures
// show as an object without a token that does not impersonate.
#pragma once

#include "CorvaneExport.h"
#include "platform/security/Sessions.h"

class KELVO_API ImpersonateMainSessionUserWrapper {
public:
    explicit ImpersonateMainSessionUserWrapper(win::HANDLE token = nullptr,
                                               bool loadProfile = false);
    virtual ~ImpersonateMainSessionUserWrapper();
    ImpersonateMainSessionUserWrapper(const ImpersonateMainSessionUserWrapper&) = delete;
    ImpersonateMainSessionUserWrapper& operator=(const ImpersonateMainSessionUserWrapper&) = delete;

    // RevertToSelf while this object impersonates; false otherwise.
    bool PauseImpersonation();
    // Impersonates again after a pause; false when already impersonating or
    // when the call fails.
    bool ResumeImpersonation();
    // The owned token itself (null when none); the object still closes it.
    win::HANDLE GetCopyOfOwnedUserToken();

private:
    void loadProfileAndImpersonate(bool loadProfile);

    win::BOOL m_impersonating;
    win::HANDLE m_userToken;
    bool m_profileLoaded;
    win::PROFILEINFOW m_profile;
};
