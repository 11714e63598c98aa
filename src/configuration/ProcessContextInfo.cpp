/*
 * Takes the process name and id from LowLevelUtilities and the computer name from the caller; the
 * braces follow field order.
 */
#include "configuration/ProcessContextInfo.h"

#include "hosting/LowLevelUtilities.h"

ProcessContextInfo ProcessContextInfo::ofCurrentProcess(std::string computerName) {
    return ProcessContextInfo{LowLevelUtilities::getCurrentProcessNameForLowLevelUtilities(),
                              LowLevelUtilities::getCurrentProcessIdForLowLevelUtilities(),
                              std::move(computerName)};
}
