#include "stores/IPrinterPropertyBagAccess.h"

// Out of line: the one definition of the virtual table.
IPrinterPropertyBagAccess::~IPrinterPropertyBagAccess() = default;
