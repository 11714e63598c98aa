// Who the calling thread acts as, for every layer of the stand-in that decides
// by identity: the registry (HKEY_CURRENT_USER is HKEY_USERS\<user SID>), the
// files and named objects (access checks). A thread acts as the process user
// unless it carries an impersonation token; this is the one seam through which
// every layer asks.
#pragma once

#include "CorvaneExport.h"
#include "platform/security/TokenData.h"

#include <memory>
#include <string>

namespace win {

class KELVO_API ThreadIdentity {
public:
    // The user SID text of the calling thread's identity ("S-1-5-21-...-1000"):
    // the impersonation token's user when the thread has one.
    static std::u16string currentUserSidText();

    // The token the thread's access checks use: its impersonation token, else
    // the process token. Never null.
    static std::shared_ptr<TokenData> effectiveToken();
    // The thread's impersonation token, or null.
    static std::shared_ptr<TokenData> impersonationToken() noexcept;
    // Puts an impersonation token on the calling thread (null reverts).
    static void setImpersonationToken(std::shared_ptr<TokenData> token) noexcept;

    // The token of the process: the Linux user (TokenData.h), one per machine
    // folder, so that a new machine gets a token of its own users.
    static std::shared_ptr<TokenData> processToken();
};

} // namespace win
