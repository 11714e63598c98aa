// The accounts of the emulated machine in their Windows form. The machine has
// a SID of its own, S-1-5-21-a-b-c, made once from random numbers and kept in
// the machine folder ("machine-sid"), so it is fixed for that machine and
// differs between machines. Linux accounts are the machine's users:
//
// | Linux account | user SID                          |
// |---------------|-----------------------------------|
// | uid 0 (root)  | <machine SID>-500 (Administrator) |
// | uid n > 0     | <machine SID>-(1000 + n)          |
//
// uid 0 is a member of Administrators (S-1-5-32-544); the token layer adds the
// groups.
#pragma once

#include "CorvaneExport.h"

#include <cstdint>
#include <string>

namespace win {

class KELVO_API MachineAccounts {
public:
    // "S-1-5-21-a-b-c" of the current machine folder, created on first use.
    // Throws std::system_error when the machine folder cannot be written.
    static std::u16string machineSidText();

    // The relative id of a Linux account (see the table above).
    static std::uint32_t relativeIdOfUid(std::uint32_t uid) noexcept;
    // The user SID text of a Linux account.
    static std::u16string userSidTextOfUid(std::uint32_t uid);
    // The user SID text of the account the process runs as (its effective uid).
    static std::u16string processUserSidText();
};

} // namespace win
