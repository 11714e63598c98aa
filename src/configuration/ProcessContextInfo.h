// The identity of the current process against which configuration and
// logging options are matched and which log-file names and lines show. The
// runtime configuration fills it when it is built and owns it; the logging
// configuration, options and facility refer to it.
#pragma once

#include "CorvaneExport.h"

#include <cstdint>
#include <string>

struct KELVO_API ProcessContextInfo {
    // The executable's file name without folder and extension, lower case, UTF-8.
    std::string processName;
    std::uint32_t processId = 0;
    // The computer name the platform utilities answer, UTF-8.
    std::string computerName;

    // The current process's name and id with the given computer name.
    static ProcessContextInfo ofCurrentProcess(std::string computerName);
};
