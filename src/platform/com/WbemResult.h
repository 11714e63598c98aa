// The result of a WMI query: its objects (WbemResult.cpp) and the forward
// enumerator over them. The objects are read when the query runs.
#pragma once

#include "platform/com/Wbem.h"
#include "platform/com/WmiClasses.h"

#include <vector>

namespace win::wmi {

// A new enumerator with one reference, over the objects given.
IEnumWbemClassObject* createResult(std::vector<ClassObject> objects);

} // namespace win::wmi
