// The stored fields of LoggingOptions in their declaration order: each option
// (specified or not), the two category lists, the three derived filter values
// and the message format options. Kept in a base of their own so that the
// options class can walk its options through tables of member pointers.
#pragma once

#include "logging/DebugLoggingCategories.h"
#include "logging/LoggingMessageFormatOptions.h"
#include "text/format/XOptional.h"

#include <cstdint>
#include <string>
#include <vector>

struct ProcessContextInfo;

namespace KelvoConfiguration {

struct LoggingOptionsFields {
    explicit LoggingOptionsFields(const ProcessContextInfo& context)
        : processContext_(&context), messageFormatOptions_(context) {}

    // Not owned; must outlive the options.
    const ProcessContextInfo* processContext_;

    XOptional<bool> enableLogging_;
    XOptional<bool> enableLowLevelInternalsOutput_;
    XOptional<signed char> maxVerbosityLevel_;
    std::vector<tagDebugLoggingCategoryEnumType> includedCategories_;
    std::vector<tagDebugLoggingCategoryEnumType> excludedCategories_;
    XOptional<bool> requireOnlySubsetOfCategories_;
    XOptional<bool> useBackgroundThread_;
    XOptional<bool> obfuscateLogMessages_;

    // Derived from the options above; the filtering path reads only these.
    signed char effectiveMaxVerbosityLevel_ = 0;
    bool effectiveRequireOnlySubsetOfCategories_ = true;
    std::uint64_t allowedCategories_ = 0;

    XOptional<bool> clearLogFilesOnOpen_;
    XOptional<bool> flushLogFileStreamOnWrite_;
    XOptional<bool> addSequentialLogFileSuffixOnOpen_;
    XOptional<bool> unlimitedLogFileSize_;
    XOptional<unsigned int> maxSizeOfLimitedLogFile_;
    // The number the size limit last held: the superset leaves the limit
    // unspecified but its accessor still answers this number.
    unsigned int storedMaxSizeOfLimitedLogFile_ = 0;
    XOptional<std::string> logFileName_;

    LoggingMessageFormatOptions messageFormatOptions_;
};

} // namespace KelvoConfiguration
