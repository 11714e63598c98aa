#include "support/FreshMachine.h"

#include "diagnostics/XUnitTestFacility.h"
#include "platform/machine/FaultInjection.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace corvane::testing {

ScopedMachineFolder::ScopedMachineFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-machine-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    path_ = pattern;
    setenv("CORVANE_MACHINE_DIR", path_.c_str(), 1);
}

ScopedMachineFolder::~ScopedMachineFolder() {
    // Armed faults belong to the process, not to the folder: a test that
    // armed more than it used must not hand them to the next machine.
    win::machine::disarmAllFaults();
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ScopedUnitTestScope::ScopedUnitTestScope() {
    gGlobalUnitTestFacility.beginUnitTestScope();
}

ScopedUnitTestScope::~ScopedUnitTestScope() {
    gGlobalUnitTestFacility.endUnitTestScope();
}

} // namespace corvane::testing
