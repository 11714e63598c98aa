/*
 * Holds one log destination's settings as options that may each be unspecified, so that several
 * sources can be layered before the gaps are filled. A constructor or a merge first changes the
 * options, then recomputes two derived states that readers depend on: the effective values and a
 * 64-bit mask of allowed categories. Any new code that changes an option or a category list has to
 * repeat that recomputation, or the derived state goes stale. One table of boolean flags drives
 * the defaults, reading, layering, superset and comparison, while the line layout is delegated to
 * the nested format options at each of those stages.
 */
#include "logging/LoggingOptions.h"

#include "configuration/ConfigurationKeyTables.h"
#include "configuration/LoggingContextKeyTables.h"
#include "configuration/LoggingOptionKeyNameTable.h"
#include "configuration/TomlValueHelpers.h"
#include "errors/DebugUtilities.h"
#include "logging/DebugLoggingCategoryHelper.h"

#include "platform/toml/CppToml.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace KelvoConfiguration {

namespace {

using Fields = LoggingOptionsFields;
using CategoryList = std::vector<tagDebugLoggingCategoryEnumType>;

// Ties a TOML key to the field it fills through a pointer to member, so one loop can treat the
// flags of two different objects alike.
struct FlagOption {
    LoggingOptionKey key;
    XOptional<bool> Fields::*option;
    bool factoryDefault;
};

// A flag added here takes part in defaults, layering, superset and equality at once, but it is
// read from TOML only if its key is also in kReadOrder.
constexpr std::array<FlagOption, 9> kFlagOptions = {{
    {kKeyEnableLogging, &Fields::enableLogging_, true},
    {kKeyEnableLowLevelInternalsOutput, &Fields::enableLowLevelInternalsOutput_, false},
    {kKeyRequireOnlySubsetOfCategories, &Fields::requireOnlySubsetOfCategories_, true},
    {kKeyUseBackgroundThread, &Fields::useBackgroundThread_, false},
    {kKeyObfuscateLogMessages, &Fields::obfuscateLogMessages_, false},
    {kKeyClearLogFilesOnOpen, &Fields::clearLogFilesOnOpen_, false},
    {kKeyFlushLogFileStreamOnWrite, &Fields::flushLogFileStreamOnWrite_, true},
    {kKeyAddSequentialLogFileSuffixOnOpen, &Fields::addSequentialLogFileSuffixOnOpen_, false},
    {kKeyUnlimitedLogFileSizeFlag, &Fields::unlimitedLogFileSize_, true},
}};

// The logging keys other than the two category lists, in the order they are
// read, so that inside a unit-test scope the first faulty one is reported.
constexpr std::array<LoggingOptionKey, 12> kReadOrder = {
    kKeyEnableLogging,
    kKeyEnableLowLevelInternalsOutput,
    kKeyMaxVerbosityLevel,
    kKeyRequireOnlySubsetOfCategories,
    kKeyUseBackgroundThread,
    kKeyObfuscateLogMessages,
    kKeyClearLogFilesOnOpen,
    kKeyFlushLogFileStreamOnWrite,
    kKeyAddSequentialLogFileSuffixOnOpen,
    kKeyUnlimitedLogFileSizeFlag,
    kKeyMaxSizeOfLimitedLogFile,
    kKeyLogFileNameString,
};

constexpr signed char kFactoryMaxVerbosityLevel = 5;
constexpr unsigned int kFactoryMaxSizeOfLimitedLogFile = 0x100000;
constexpr const char* kFactoryLogFileName =
    "$(home)$(separator)Logs$(separator)$(destination)$(build).log";

// Null tells readOptionKeys that the key is not a flag and needs its own conversion. A non-null
// result points into the constant table, so it stays valid.
const FlagOption* findFlag(LoggingOptionKey key) {
    const auto found = std::find_if(kFlagOptions.begin(), kFlagOptions.end(),
                                    [key](const FlagOption& flag) { return flag.key == key; });
    return found == kFlagOptions.end() ? nullptr : &*found;
}

const std::string& optionsTableName() {
    return getContextualOptionsKeyName(kContextualOptionsKeyOptions);
}

// An integer key's value, or nothing when it is absent or refused.
XOptional<std::int64_t> readInteger(const cpptoml::table& table, LoggingOptionKey key) {
    XOptional<std::int64_t> number;
    tryGetTomlOption(table, getLoggingOptionKeyName(key), number);
    return number;
}

// An unspecified source leaves the target alone, which is what lets a later layer override only
// the options it names.
template <class T>
void applyIfSpecified(XOptional<T>& target, const XOptional<T>& source) {
    if (source.isPresent()) {
        target.setValue(source.getValue());
    }
}

// Unspecified differs from specified with the default: an absent flag and a flag set to false are
// not equal. The values are compared only when both are present.
template <class T>
bool sameOption(const XOptional<T>& left, const XOptional<T>& right) {
    if (left.isPresent() != right.isPresent()) {
        return false;
    }
    return !left.isPresent() || left.getValue() == right.getValue();
}

// The fallback is the type's zero value (false, 0 or an empty string), not the factory default.
template <class T>
T valueOrNone(const XOptional<T>& option) {
    return option.isPresent() ? option.getValue() : T{};
}

// Works on a copy because the stored lists keep the order in which they were given, while the set
// algorithms below require sorted input.
CategoryList sortedCopy(const CategoryList& list) {
    CategoryList copy(list);
    std::sort(copy.begin(), copy.end());
    return copy;
}

// Repeats inside one list are not removed, since set_union keeps the larger count: {2, 2} with {2,
// 4} gives {2, 2, 4}. The mask is unaffected, as setting a bit twice changes nothing.
CategoryList sortedUnion(const CategoryList& left, const CategoryList& right) {
    const CategoryList a = sortedCopy(left);
    const CategoryList b = sortedCopy(right);
    CategoryList result;
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(result));
    return result;
}

CategoryList sortedIntersection(const CategoryList& left, const CategoryList& right) {
    const CategoryList a = sortedCopy(left);
    const CategoryList b = sortedCopy(right);
    CategoryList result;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(result));
    return result;
}

void reportExclusiveCategoryList(const std::string& key) {
    DebugUtilities::reportErrorForLowLevelUtilities(
        std::string("Invalid use of the 'exclusive prefix' character, '") + kTomlExclusivePrefix +
            "', in the list of values for this key, '" + key + "'! Ignoring the values.",
        "Format Error Found by LoggingOptions::LoggingOptions()");
}

// A category list is a list of allowed names; an exclusive one is refused
// whole, since the other list already says what to exclude.
CategoryList readCategoryList(const cpptoml::table& table, LoggingOptionKey key) {
    const std::string& name = getLoggingOptionKeyName(key);
    bool inclusive = true;
    const std::vector<std::string> names = tryGetTomlArrayAsStrings(table, name, inclusive);
    CategoryList categories;
    // The refused list comes back empty, which applySpecifiedOptionValues takes as unspecified, so
    // a list from an earlier layer survives.
    if (!inclusive) {
        reportExclusiveCategoryList(name);
        return categories;
    }
    for (const std::string& category : names) {
        categories.push_back(
            KelvoLogging::DebugLoggingCategoryHelper::getCategoryFromStringWithoutPrefix(category));
    }
    return categories;
}

} // namespace

LoggingOptions::LoggingOptions(const ProcessContextInfo& context) : LoggingOptionsFields(context) {}

// The mask is computed last because it needs both category lists, which are read only after the
// flags, the format options and the check for unexpected keys.
LoggingOptions::LoggingOptions(const ProcessContextInfo& context, const cpptoml::table& options)
    : LoggingOptionsFields(context) {
    readOptionKeys(options);
    updateEffectiveValues();
    messageFormatOptions_ = LoggingMessageFormatOptions(context, options);
    reportUnexpectedKeysInTomlTable(getLoggingOptionKeyNameTable(), options, optionsTableName());
    readCategoryLists(options);
    allowedCategories_ = calculateAllowedCategories(includedCategories_, excludedCategories_);
}

LoggingOptions::LoggingOptions(RequestFactoryDefaults, const ProcessContextInfo& context)
    : LoggingOptionsFields(context) {
    Fields& fields = *this;
    for (const FlagOption& flag : kFlagOptions) {
        (fields.*flag.option).setValue(flag.factoryDefault);
    }
    maxVerbosityLevel_.setValue(kFactoryMaxVerbosityLevel);
    // Both lists are filled rather than left empty, so that applying these defaults over other
    // options replaces their lists too.
    includedCategories_ = {KC_ALL};
    excludedCategories_ = {KC_NONE};
    setMaximumSizeOfLimitedLogFile(XOptional<unsigned int>(kFactoryMaxSizeOfLimitedLogFile));
    logFileName_.setValue(kFactoryLogFileName);
    messageFormatOptions_ = LoggingMessageFormatOptions::getFactoryDefaults(context);
    updateEffectiveValues();
    allowedCategories_ = calculateAllowedCategories(includedCategories_, excludedCategories_);
}

LoggingOptions LoggingOptions::getFactoryDefaults(const ProcessContextInfo& context) {
    return LoggingOptions(RequestFactoryDefaults{}, context);
}

void LoggingOptions::readOptionKeys(const cpptoml::table& options) {
    Fields& fields = *this;
    for (const LoggingOptionKey key : kReadOrder) {
        if (const FlagOption* flag = findFlag(key)) {
            // An absent key leaves its field unspecified, as it was constructed.
            tryGetTomlOption(options, getLoggingOptionKeyName(key), fields.*flag->option);
        } else if (key == kKeyMaxVerbosityLevel) {
            // The low 8 bits as a signed value, as the option always was.
            const XOptional<std::int64_t> level = readInteger(options, key);
            if (level.isPresent()) {
                // A level of 5 stays 5, while 200 becomes -56 and 261 becomes 5.
                maxVerbosityLevel_.setValue(static_cast<signed char>(level.getValue()));
            }
        } else if (key == kKeyMaxSizeOfLimitedLogFile) {
            const XOptional<std::int64_t> size = readInteger(options, key);
            if (size.isPresent()) {
                setMaximumSizeOfLimitedLogFile(
                    XOptional<unsigned int>(static_cast<unsigned int>(size.getValue())));
            }
        } else if (key == kKeyLogFileNameString) {
            tryGetTomlOption(options, getLoggingOptionKeyName(key), logFileName_);
        }
    }
}

void LoggingOptions::readCategoryLists(const cpptoml::table& options) {
    includedCategories_ = readCategoryList(options, kKeyIncludedCategoriesArray);
    excludedCategories_ = readCategoryList(options, kKeyExcludedCategoriesArray);
}

// Keeps the option and its plain stored copy in step. An absent limit clears the option but leaves
// the last stored number in place.
void LoggingOptions::setMaximumSizeOfLimitedLogFile(const XOptional<unsigned int>& limit) {
    maxSizeOfLimitedLogFile_ = limit;
    if (limit.isPresent()) {
        storedMaxSizeOfLimitedLogFile_ = limit.getValue();
    }
}

// Must run after each change to these two options. An unspecified level counts as 0, but an
// unspecified subset requirement counts as true, unlike the other flags, which read as false.
void LoggingOptions::updateEffectiveValues() {
    effectiveMaxVerbosityLevel_ = valueOrNone(maxVerbosityLevel_);
    effectiveRequireOnlySubsetOfCategories_ = requireOnlySubsetOfCategories_.isPresent()
                                                  ? requireOnlySubsetOfCategories_.getValue()
                                                  : true;
}

void LoggingOptions::applySpecifiedOptionValues(const LoggingOptions& other) {
    if (this == &other) {
        return;
    }
    Fields& fields = *this;
    const Fields& source = other;
    for (const FlagOption& flag : kFlagOptions) {
        applyIfSpecified(fields.*flag.option, source.*flag.option);
    }
    applyIfSpecified(maxVerbosityLevel_, other.maxVerbosityLevel_);
    // An empty list means unspecified here, so a layer can replace a category list but cannot
    // empty it.
    if (!other.includedCategories_.empty()) {
        includedCategories_ = other.includedCategories_;
    }
    if (!other.excludedCategories_.empty()) {
        excludedCategories_ = other.excludedCategories_;
    }
    updateEffectiveValues();
    // The mask is rebuilt from the merged lists instead of being taken from other, because each
    // list may come from a different layer. If this object includes 0x1 and 0x4 and other only
    // excludes 0x4, the result is 0x1.
    allowedCategories_ = calculateAllowedCategories(includedCategories_, excludedCategories_);
    if (other.maxSizeOfLimitedLogFile_.isPresent()) {
        setMaximumSizeOfLimitedLogFile(other.maxSizeOfLimitedLogFile_);
    }
    applyIfSpecified(logFileName_, other.logFileName_);
    messageFormatOptions_.applySpecifiedOptionValues(other.messageFormatOptions_);
}

void LoggingOptions::applySpecifiedOptionValues(const cpptoml::table& parent) {
    const std::shared_ptr<cpptoml::table> options = parent.get_table(optionsTableName());
    if (options) {
        // The sub-table is parsed into a complete temporary object first, so its values pass
        // through the same conversions and checks as a directly constructed one. Without the
        // sub-table nothing changes.
        applySpecifiedOptionValues(LoggingOptions(*processContext_, *options));
    }
}

// Every flag is switched on whatever either side says, so the result does not depend on the flags
// of other.
void LoggingOptions::setWithSupersetOfOptions(const LoggingOptions& other) {
    Fields& fields = *this;
    for (const FlagOption& flag : kFlagOptions) {
        (fields.*flag.option).setValue(true);
    }
    maxVerbosityLevel_.setValue(
        std::max(valueOrNone(maxVerbosityLevel_), valueOrNone(other.maxVerbosityLevel_)));
    includedCategories_ = sortedUnion(includedCategories_, other.includedCategories_);
    // A category stays excluded only when both sides exclude it: {2, 4} and {4, 8} leave {4}.
    excludedCategories_ = sortedIntersection(excludedCategories_, other.excludedCategories_);
    updateEffectiveValues();
    // What one destination excludes another may accept, so the superset's
    // mask rests on the included lists alone.
    allowedCategories_ = calculateAllowedCategories(includedCategories_, CategoryList());
    // Only the option is cleared; storedMaxSizeOfLimitedLogFile_ keeps its former number.
    maxSizeOfLimitedLogFile_ = XOptional<unsigned int>();
    if (!logFileName_.isPresent()) {
        applyIfSpecified(logFileName_, other.logFileName_);
    }
    messageFormatOptions_.setWithSupersetOfOptions(other.messageFormatOptions_);
}

// Compares what was specified, not what is in effect: the mask, the effective values and the
// stored size are left out. The order of categories does not matter, but a repeated category does,
// so {2, 2} differs from {2}.
bool LoggingOptions::operator==(const LoggingOptions& other) const {
    const Fields& mine = *this;
    const Fields& theirs = other;
    const bool sameFlags =
        std::all_of(kFlagOptions.begin(), kFlagOptions.end(), [&](const FlagOption& flag) {
            return sameOption(mine.*flag.option, theirs.*flag.option);
        });
    return sameFlags && sameOption(maxVerbosityLevel_, other.maxVerbosityLevel_) &&
           sameOption(maxSizeOfLimitedLogFile_, other.maxSizeOfLimitedLogFile_) &&
           sameOption(logFileName_, other.logFileName_) &&
           messageFormatOptions_ == other.messageFormatOptions_ &&
           sortedCopy(includedCategories_) == sortedCopy(other.includedCategories_) &&
           sortedCopy(excludedCategories_) == sortedCopy(other.excludedCategories_);
}

// Unspecified reads as false here, although the factory default is true. The same holds for
// flushing on write and unlimited size, so options built without defaults or a layer that sets
// them report all three as off.
bool LoggingOptions::isLoggingEnabled() const {
    return valueOrNone(enableLogging_);
}

bool LoggingOptions::isUseBackgroundThread() const {
    return valueOrNone(useBackgroundThread_);
}

bool LoggingOptions::isObfuscateLogMessages() const {
    return valueOrNone(obfuscateLogMessages_);
}

bool LoggingOptions::isClearLogFilesOnOpen() const {
    return valueOrNone(clearLogFilesOnOpen_);
}

bool LoggingOptions::isFlushLogFileStreamOnWrite() const {
    return valueOrNone(flushLogFileStreamOnWrite_);
}

bool LoggingOptions::isAddSequentialLogFileSuffixOnOpen() const {
    return valueOrNone(addSequentialLogFileSuffixOnOpen_);
}

bool LoggingOptions::isUnlimitedLogFileSize() const {
    return valueOrNone(unlimitedLogFileSize_);
}

// Returns a copy of the stored text with its $(...) parts still unexpanded, or an empty string
// when no name was specified.
std::string LoggingOptions::getLogFileName() const {
    return valueOrNone(logFileName_);
}

std::uint64_t LoggingOptions::calculateAllowedCategories(const CategoryList& included,
                                                         const CategoryList& excluded) const {
    // An empty included list allows everything, so exclusions alone can narrow the mask: excluding
    // 0x4 leaves 0xFFFFFFFFFFFFFFFB. With a non-empty list the mask starts at 0 and gains only the
    // listed bits.
    std::uint64_t allowed = included.empty() ? ~std::uint64_t{0} : 0;
    for (const tagDebugLoggingCategoryEnumType category : included) {
        allowed |= category;
    }
    for (const tagDebugLoggingCategoryEnumType category : excluded) {
        // Exclusions are applied after the inclusions, so a category in both lists ends up
        // refused. Widening before the complement matters: the complement of a 32-bit unsigned
        // value would clear the upper half of the mask as well.
        allowed &= ~static_cast<std::uint64_t>(category);
    }
    return allowed;
}

} // namespace KelvoConfiguration
