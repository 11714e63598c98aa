// The names of the 37 keys that a logging options table may hold. Indexes 0 to
// 6 and 30 to 36 are read by the logging options, 7 to 29 by the message
// format options; both live in the same TOML table. The obsolete key
// "show-categories" is deliberately absent, so that it draws the
// unexpected-key report that points to its new name.
#pragma once

#include "CorvaneExport.h"
#include "configuration/ConfigurationKeyTables.h"

#include <cstdint>

namespace KelvoConfiguration {

// A key's index in the table.
enum LoggingOptionKey : std::uint32_t {
    kKeyEnableLogging = 0,
    kKeyEnableLowLevelInternalsOutput,
    kKeyMaxVerbosityLevel,
    kKeyIncludedCategoriesArray,
    kKeyExcludedCategoriesArray,
    kKeyRequireOnlySubsetOfCategories,
    kKeyUseBackgroundThread,
    kKeyShowDate, // 7: the first message format key
    kKeyShowTime,
    kKeyUseMillisecondPrecision,
    kKeyShowThreadId,
    kKeyShowProcessId,
    kKeyShowVerbosityLevel,
    kKeyShowLineNumber,
    kKeyShowProcessName,
    kKeyMinProcessNameWidth,
    kKeyMaxProcessNameWidth,
    kKeyShowFileName,
    kKeyMinFileNameWidth,
    kKeyMaxFileNameWidth,
    kKeyShowMethodName,
    kKeyMinMethodNameWidth,
    kKeyMaxMethodNameWidth,
    kKeyShowComputerName,
    kKeyMinComputerNameWidth,
    kKeyMaxComputerNameWidth,
    kKeyIndentString,
    kKeyLineEndingChars,
    kKeyMaxMessageWidth,
    kKeyTroubleshootDebugLoggingCategories, // 29: the last message format key
    kKeyObfuscateLogMessages,
    kKeyClearLogFilesOnOpen,
    kKeyFlushLogFileStreamOnWrite,
    kKeyAddSequentialLogFileSuffixOnOpen,
    kKeyUnlimitedLogFileSizeFlag,
    kKeyMaxSizeOfLimitedLogFile,
    kKeyLogFileNameString,
    kLoggingOptionKeyCount // 37
};

// The table, built on first use (thread-safe) and kept until unload.
KELVO_API const VectorStringEnumPair& getLoggingOptionKeyNameTable();

// The text of one key, through getStringFromVectorStringEnumPair.
KELVO_API const std::string& getLoggingOptionKeyName(LoggingOptionKey key);

} // namespace KelvoConfiguration
