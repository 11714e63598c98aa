/*
 * Gives the interface's virtual destructor its single out-of-line definition.
 */
#include "hosting/IPlatformUtilities.h"

IPlatformUtilities::~IPlatformUtilities() = default;
