#include "stores/IPrintDeviceCapabilities.h"

// Out of line: the one definition of the virtual table.
IPrintDeviceCapabilities::~IPrintDeviceCapabilities() = default;
