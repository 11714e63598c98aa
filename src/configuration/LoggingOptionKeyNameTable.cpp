/*
 * Holds the key texts of a logging options table in one vector indexed by LoggingOptionKey. The
 * name function reads a text by position, and the same vector has the form the unexpected-key
 * check takes, so an entry added here becomes both readable and known.
 */
#include "configuration/LoggingOptionKeyNameTable.h"

namespace KelvoConfiguration {

const VectorStringEnumPair& getLoggingOptionKeyNameTable() {
    // Each line must stand at its enumerator's position. Were the "show-date" line dropped, index
    // 7 would give "show-time" with stored number 8 and a mismatch report, later keys would shift
    // likewise, and index 36 would fall past the end of 36 entries and give an empty text.
    static const VectorStringEnumPair kTable = {
        {"enable-logging", kKeyEnableLogging},
        {"enable-low-level-internals-output", kKeyEnableLowLevelInternalsOutput},
        {"max-verbosity-level", kKeyMaxVerbosityLevel},
        {"included-categories-array", kKeyIncludedCategoriesArray},
        {"excluded-categories-array", kKeyExcludedCategoriesArray},
        {"require-only-subset-of-categories", kKeyRequireOnlySubsetOfCategories},
        {"use-background-thread", kKeyUseBackgroundThread},
        {"show-date", kKeyShowDate},
        {"show-time", kKeyShowTime},
        {"use-millisecond-precision", kKeyUseMillisecondPrecision},
        {"show-thread-id", kKeyShowThreadId},
        {"show-process-id", kKeyShowProcessId},
        {"show-verbosity-level", kKeyShowVerbosityLevel},
        {"show-line-number", kKeyShowLineNumber},
        {"show-process-name", kKeyShowProcessName},
        {"min-process-name-width", kKeyMinProcessNameWidth},
        {"max-process-name-width", kKeyMaxProcessNameWidth},
        {"show-file-name", kKeyShowFileName},
        {"min-file-name-width", kKeyMinFileNameWidth},
        {"max-file-name-width", kKeyMaxFileNameWidth},
        {"show-method-name", kKeyShowMethodName},
        {"min-method-name-width", kKeyMinMethodNameWidth},
        {"max-method-name-width", kKeyMaxMethodNameWidth},
        {"show-computer-name", kKeyShowComputerName},
        {"min-computer-name-width", kKeyMinComputerNameWidth},
        {"max-computer-name-width", kKeyMaxComputerNameWidth},
        {"indent-string", kKeyIndentString},
        {"line-ending-chars", kKeyLineEndingChars},
        {"max-message-width", kKeyMaxMessageWidth},
        {"troubleshoot-debug-logging-categories", kKeyTroubleshootDebugLoggingCategories},
        {"obfuscate-log-messages", kKeyObfuscateLogMessages},
        {"clear-log-files-on-open", kKeyClearLogFilesOnOpen},
        {"flush-log-file-stream-on-write", kKeyFlushLogFileStreamOnWrite},
        {"add-sequential-log-file-suffix-on-open", kKeyAddSequentialLogFileSuffixOnOpen},
        {"unlimited-log-file-size-flag", kKeyUnlimitedLogFileSizeFlag},
        {"max-size-of-limited-log-file", kKeyMaxSizeOfLimitedLogFile},
        {"log-file-name-string", kKeyLogFileNameString},
    };
    return kTable;
}

// Returns a reference into the static table, so no string is copied: kKeyLogFileNameString, 36,
// refers to the last entry's text.
const std::string& getLoggingOptionKeyName(LoggingOptionKey key) {
    return getStringFromVectorStringEnumPair(key, getLoggingOptionKeyNameTable());
}

} // namespace KelvoConfiguration
