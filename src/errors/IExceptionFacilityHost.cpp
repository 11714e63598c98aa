#include "errors/IExceptionFacilityHost.h"

// Out of line so that the interface's virtual table and type information live
// in the library and are exported with it.
IExceptionFacilityHost::~IExceptionFacilityHost() = default;
