/*
 * Gives SecuredObject's virtual destructor its one out-of-line definition.
 */
#include "platform/security/SecuredObject.h"

namespace win {

SecuredObject::~SecuredObject() = default;

} // namespace win
