// Free helpers of the desktop kind for code that works with standard strings,
// such as the low-level utilities' process-name query.
#pragma once

#include "CorvaneExport.h"
#include "platform/resources/ResourceTypes.h"

#include <string>

namespace WinUtilities {

// The module's file path (a null module names the process's executable), read
// into a buffer of 2048 characters and cut to the length the system reports;
// empty when it cannot be read.
KELVO_API std::u16string getModuleName(win::HINSTANCE module);

} // namespace WinUtilities
