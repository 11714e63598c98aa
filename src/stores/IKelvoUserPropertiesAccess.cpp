#include "stores/IKelvoUserPropertiesAccess.h"

// Out of line: the one definition of the virtual table.
IKelvoUserPropertiesAccess::~IKelvoUserPropertiesAccess() = default;
