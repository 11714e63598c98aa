// Who the calling thread acts as, for every layer of the stand-in that decides
// by identity: the registry (HKEY_CURRENT_USER is HKEY_USERS\<user SID>), the
// files and named objects (access checks). A thread acts as the process user
// unless it impersonates; this is the one seam through which every layer asks.
#pragma once

#include "CorvaneExport.h"

#include <string>

namespace win {

class KELVO_API ThreadIdentity {
public:
    // The user SID text of the calling thread's identity ("S-1-5-21-...-1000").
    static std::u16string currentUserSidText();
};

} // namespace win
