/*
 * Holds the out-of-line definition of the interface's virtual destructor.
 */
#include "errors/IAssertionFacilityHost.h"

namespace KelvoAssertion {

IAssertionFacilityHost::~IAssertionFacilityHost() = default;

} // namespace KelvoAssertion
