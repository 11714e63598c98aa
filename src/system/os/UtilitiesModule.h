// The module handle of this library itself, against which its dialogs,
// windows and resources are created. On Windows the load notification handed
// it over; here the loader is asked once for the module that holds this code.
#pragma once

#include "CorvaneExport.h"
#include "platform/resources/ResourceTypes.h"

class KELVO_API UtilitiesModule {
public:
    // The library's module handle; never unloaded while the process runs.
    static win::HINSTANCE handle() noexcept;
};
