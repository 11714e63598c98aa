#include "stores/IDriverCapabilities.h"

// Out of line: the one definition of the virtual table.
IDriverCapabilities::~IDriverCapabilities() = default;
