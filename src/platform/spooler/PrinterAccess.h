// Who may do what to a print queue of the emulated spooler: the queue rights,
// their generic mapping, the descriptor a queue gets when it names none
// (SYSTEM and Administrators full control, everyone print access), and the
// check of a desired access against a queue's stored descriptor for the
// calling thread's identity.
#pragma once

#include "CorvaneExport.h"
#include "platform/AccessRights.h"
#include "platform/WinTypes.h"

#include <vector>

namespace win {

inline constexpr ACCESS_MASK PRINTER_ACCESS_ADMINISTER = 0x00000004;
inline constexpr ACCESS_MASK PRINTER_ACCESS_USE = 0x00000008;
inline constexpr ACCESS_MASK PRINTER_ALL_ACCESS =
    STANDARD_RIGHTS_REQUIRED | PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE;
inline constexpr ACCESS_MASK PRINTER_READ = STANDARD_RIGHTS_READ | PRINTER_ACCESS_USE;
inline constexpr ACCESS_MASK PRINTER_WRITE = STANDARD_RIGHTS_WRITE | PRINTER_ACCESS_USE;
inline constexpr ACCESS_MASK PRINTER_EXECUTE = STANDARD_RIGHTS_EXECUTE | PRINTER_ACCESS_USE;

namespace spooler {

class PrinterAccess {
public:
    // The self-relative bytes of the descriptor of a queue that names none.
    static const std::vector<BYTE>& defaultDescriptor();
    // The rights the calling thread gets for desired (0: print access, what
    // an open without defaults asks for) on a queue whose stored descriptor
    // is security (empty: the default one). 0 and granted, or
    // ERROR_ACCESS_DENIED (or the identity's own refusal).
    static DWORD check(const std::vector<BYTE>& security, ACCESS_MASK desired,
                       ACCESS_MASK& granted);
};

} // namespace spooler
} // namespace win
