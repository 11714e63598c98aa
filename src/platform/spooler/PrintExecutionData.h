// What the print system says about the process it runs a driver in
// (GetPrintExecutionData): the kind of host and the client application's
// process id. The emulated machine knows it only for processes whose host a
// test harness has named (win::machine::setPrintExecutionData,
// platform/machine/SpoolerControl.h); for any other process the call fails.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <cstdint>

namespace win {

// A fixed width, so any value the print system reports is one the type holds.
enum PRINT_EXECUTION_CONTEXT : std::int32_t {
    PRINT_EXECUTION_CONTEXT_APPLICATION = 0,
    PRINT_EXECUTION_CONTEXT_SPOOLER_SERVICE = 1,
    PRINT_EXECUTION_CONTEXT_SPOOLER_ISOLATION_HOST = 2,
    PRINT_EXECUTION_CONTEXT_FILTER_PIPELINE = 3,
    PRINT_EXECUTION_CONTEXT_WOW64 = 4,
};

struct PRINT_EXECUTION_DATA {
    PRINT_EXECUTION_CONTEXT context;
    DWORD clientAppPID;
};

// TRUE and the data named for this process; FALSE with ERROR_NOT_FOUND (data
// left as it is) when none was named, ERROR_INVALID_PARAMETER for null data.
KELVO_API BOOL GetPrintExecutionData(PRINT_EXECUTION_DATA* data) noexcept;

} // namespace win
