/*
 * Anchors both handle classes' vtables here through their out-of-line destructors.
 */
#include "platform/kernel/ProcessHandleObjects.h"

namespace win {

ProcessObject::~ProcessObject() = default;
ThreadObject::~ThreadObject() = default;

} // namespace win
