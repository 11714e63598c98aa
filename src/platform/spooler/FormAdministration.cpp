/*
 * Answers whether the calling thread may change forms by comparing its effective token with two
 * fixed SIDs; the printer handle is not looked at.
 */
#include "platform/spooler/FormAdministration.h"

#include "platform/WinError.h"
#include "platform/security/Sid.h"
#include "platform/security/ThreadIdentity.h"

#include <memory>

namespace win::spooler {

DWORD formAdministrationError(HANDLE) noexcept {
    try {
        const std::shared_ptr<TokenData> token = ThreadIdentity::effectiveToken();
        const Sid system(5, {18});
        const Sid administrators(5, {32, 544});
        const bool administers =
            token->user() == system || token->matches(administrators, /*forDeny=*/false);
        return administers ? 0 : ERROR_ACCESS_DENIED;
    } catch (...) {
        // The function is noexcept, so whatever is thrown above becomes this code and a failed
        // lookup never grants access.
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace win::spooler
