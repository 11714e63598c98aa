// The options of one log destination: whether it takes part, which messages
// it accepts (maximum verbosity level and KC_ categories), whether it wants
// the background thread, whether its lines are obfuscated, how its log file is
// opened, buffered and named, and how its lines are laid out (the embedded
// message format options). Every option may be left unspecified so that TOML
// sources can be layered: applySpecifiedOptionValues copies only what another
// set specifies, and setWithSupersetOfOptions widens a set so that it accepts
// whatever either set accepts.
//
// The filtering path reads only three derived members (effective maximum
// level, effective require-only-subset flag, allowed-categories mask), which
// every change of their sources recomputes. An unspecified option reads as
// false, 0 or the empty text.
#pragma once

#include "CorvaneExport.h"
#include "logging/LoggingOptionsFields.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cpptoml {
class table;
} // namespace cpptoml

namespace KelvoConfiguration {

class KELVO_API LoggingOptions : private LoggingOptionsFields {
public:
    // Selects the factory-defaults constructor.
    struct RequestFactoryDefaults {};

    // Every option unspecified and, unlike a table without keys, no category
    // allowed. The context must outlive the object.
    explicit LoggingOptions(const ProcessContextInfo& context);
    // Reads an options table (the table itself, not its parent): the 14
    // logging keys, the 23 message format keys, a report for every other key.
    // A value of the wrong form is a format error (thrown only inside a
    // unit-test scope) and leaves its option unspecified; integers keep their
    // low bits (8 for the level, 32 for the size limit). An empty included
    // list allows every category.
    LoggingOptions(const ProcessContextInfo& context, const cpptoml::table& options);
    // Every option specified with its factory default.
    static LoggingOptions getFactoryDefaults(const ProcessContextInfo& context);

    // Layers other over this object: what other specifies replaces this
    // object's value, a non-empty category list replaces this object's list.
    void applySpecifiedOptionValues(const LoggingOptions& other);
    // The same with the options read from parent's sub-table "options", when
    // parent has one.
    void applySpecifiedOptionValues(const cpptoml::table& parent);
    // Widens this object to accept what either accepted: every switch on, the
    // greater level, the union of the included and the intersection of the
    // excluded lists (the mask then ignores the excluded list), the size limit
    // unspecified, this object's file name unless only other has one.
    void setWithSupersetOfOptions(const LoggingOptions& other);

    // Each option unspecified in both or specified in both with the same
    // value, equal format options, and the same category lists in any order.
    // The context and the derived members do not count.
    bool operator==(const LoggingOptions& other) const;

    bool isLoggingEnabled() const;
    signed char getMaxVerbosityLevel() const noexcept { return effectiveMaxVerbosityLevel_; }
    bool isRequireOnlySubsetOfCategories() const noexcept {
        return effectiveRequireOnlySubsetOfCategories_;
    }
    bool isUseBackgroundThread() const;
    bool isObfuscateLogMessages() const;
    bool isClearLogFilesOnOpen() const;
    bool isFlushLogFileStreamOnWrite() const;
    bool isAddSequentialLogFileSuffixOnOpen() const;
    bool isUnlimitedLogFileSize() const;
    unsigned int getMaximumSizeOfLimitedLogFile() const noexcept {
        return storedMaxSizeOfLimitedLogFile_;
    }
    // Empty when never specified.
    std::string getLogFileName() const;

    LoggingMessageFormatOptions& getMessageFormatOptions() noexcept {
        return messageFormatOptions_;
    }
    const LoggingMessageFormatOptions& getMessageFormatOptions() const noexcept {
        return messageFormatOptions_;
    }

    std::uint64_t getAllowedCategories() const noexcept { return allowedCategories_; }
    // True when the mask and categories share a bit.
    bool containsCategories(const std::uint64_t& categories) const noexcept {
        return (allowedCategories_ & categories) != 0;
    }
    std::uint64_t getCategoriesIntersection(const std::uint64_t& categories) const noexcept {
        return allowedCategories_ & categories;
    }

private:
    LoggingOptions(RequestFactoryDefaults, const ProcessContextInfo& context);

    void readOptionKeys(const cpptoml::table& options);
    void readCategoryLists(const cpptoml::table& options);
    void setMaximumSizeOfLimitedLogFile(const XOptional<unsigned int>& limit);
    void updateEffectiveValues();

    // The included values OR-ed (every bit when there are none) without the
    // excluded ones.
    std::uint64_t
    calculateAllowedCategories(const std::vector<tagDebugLoggingCategoryEnumType>& included,
                               const std::vector<tagDebugLoggingCategoryEnumType>& excluded) const;
};

} // namespace KelvoConfiguration
