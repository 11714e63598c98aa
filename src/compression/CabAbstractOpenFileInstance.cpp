/*
 * Anchors the virtual destructor through which owned instances are deleted.
 */
#include "compression/CabAbstractOpenFileInstance.h"

CabAbstractOpenFileInstance::~CabAbstractOpenFileInstance() = default;
