/*
 * Defines the interface's destructor out of line, giving its vtable one home.
 */
#include "text/format/IFormatStringStreamDestination.h"

namespace InternalKelvoCP {

IFormatStringStreamDestination::~IFormatStringStreamDestination() = default;

} // namespace InternalKelvoCP
