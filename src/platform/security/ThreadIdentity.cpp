#include "platform/security/ThreadIdentity.h"

#include "platform/security/MachineAccounts.h"

namespace win {

std::u16string ThreadIdentity::currentUserSidText() {
    return MachineAccounts::processUserSidText();
}

} // namespace win
