#include "stores/IQueuePropertyBagAccess.h"

// Out of line: the one definition of the virtual table.
IQueuePropertyBagAccess::~IQueuePropertyBagAccess() = default;
