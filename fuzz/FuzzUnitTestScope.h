// Runs a fuzz target's checks inside a unit-test scope where that gives the
// same outcome, because it is much faster there: outside a scope every
// refusal the library throws is also put to the exception facility's host
// with a description of the machine, read afresh from its registry for every
// throw and the same for every input. A scope changes one other thing: the
// reports that are silent outside it raise std::runtime_error. So when a
// report is raised, the checks run again outside the scope, where what
// callers rely on is checked.
#pragma once

#include "diagnostics/XUnitTestFacility.h"

#include <stdexcept>

namespace fuzzing {

class UnitTestScope {
public:
    UnitTestScope() noexcept { gGlobalUnitTestFacility.beginUnitTestScope(); }
    ~UnitTestScope() { gGlobalUnitTestFacility.endUnitTestScope(); }
    UnitTestScope(const UnitTestScope&) = delete;
    UnitTestScope& operator=(const UnitTestScope&) = delete;
};

template <class Checks>
void runInsideUnitTestScopeWhereItMakesNoDifference(const Checks& checks) {
    try {
        const UnitTestScope scope;
        checks();
        return;
    } catch (const std::runtime_error&) {
        // A report: its input is one whose outcome depends on the scope.
    }
    checks();
}

} // namespace fuzzing
