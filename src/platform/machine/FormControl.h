// The forms database of the emulated print spooler, for test harnesses: the
// forms a printer driver brings when it is installed (FORM_PRINTER), and the
// built-in set itself, for a harness that models a Windows release knowing
// other paper sizes than a fresh Windows 10 (FormsSchema.h lists those).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <string>
#include <vector>

namespace win::machine {

// One form: a name (not empty, no NUL), its size and imageable area in
// thousandths of a millimetre (the area not empty and within the size), and
// its 8-bit keyword (empty: the name in UTF-8).
struct MachineForm {
    std::u16string name;
    LONG width = 0;
    LONG height = 0;
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    std::string keyword;
};

// Adds a driver's forms as FORM_PRINTER forms after the forms there are, as
// the spooler does when it installs the driver: a form whose name is known
// already is left as it is. 0, ERROR_INVALID_FORM_NAME or
// ERROR_INVALID_FORM_SIZE for a form that breaks the rules above (nothing is
// added then), or the store's error.
KELVO_API DWORD installDriverForms(const std::vector<MachineForm>& forms);

// The built-in forms become these, in this order, ahead of the drivers' and
// users' forms, which stay. 0, the errors of installDriverForms, or
// ERROR_FILE_EXISTS (and no change) when a name is taken by a form that
// stays.
KELVO_API DWORD replaceBuiltInForms(const std::vector<MachineForm>& forms);

} // namespace win::machine
