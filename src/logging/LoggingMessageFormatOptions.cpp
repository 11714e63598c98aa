/*
 * Reads, merges and compares the options that lay out a log line, and prepares the texts derived
 * from them. Three tables of member pointers describe the options, so that reading, defaults,
 * merging and comparing are loops over the tables instead of code for each option. An option is
 * either specified or not, and merging depends on that difference; the effective values beside it
 * are plain results with fallbacks filled in. After a change to the options,
 * updateFormattedStringCacheMembers() has to run, and after a copy the cached pointers have to be
 * turned to the new object's own strings.
 */
#include "logging/LoggingMessageFormatOptions.h"

#include "configuration/LoggingContextKeyTables.h"
#include "configuration/LoggingOptionKeyNameTable.h"
#include "configuration/ProcessContextInfo.h"
#include "configuration/TomlValueHelpers.h"
#include "diagnostics/XUnitTestFacility.h"
#include "errors/DebugUtilities.h"

#include "platform/toml/CppToml.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>

namespace KelvoConfiguration {

namespace {

using Fields = LoggingMessageFormatOptionsFields;

// A shown-or-not option.
struct FlagOption {
    LoggingOptionKey key;
    // The option as specified or left open; reading, merging and comparing work on this member.
    XOptional<bool> Fields::*option;
    // The plain value that updateEffectiveValues() derives from the option.
    bool Fields::*effective;
    // The fallback is the effective value of an unspecified option, while factoryDefault is stored
    // as a specified value by setFactoryDefaults(). They can differ: kKeyShowProcessName is false
    // when left open but true in the factory defaults.
    bool fallback;
    bool factoryDefault;
};

// What a width option bounds, which decides how the superset combines it and
// whether it is a column width that TOML values are clamped for.
enum class WidthRole { Minimum, Maximum, MessageLimit };

// As FlagOption, with the role added. In kWidthOptions the fallback and the factory default are
// equal in each row, but they still serve those two separate steps.
struct WidthOption {
    LoggingOptionKey key;
    XOptional<unsigned int> Fields::*option;
    unsigned int Fields::*effective;
    unsigned int fallback;
    unsigned int factoryDefault;
    WidthRole role;
};

// Has no effective member and no fallback: an unspecified text simply leaves its cached pointer
// and length as they were.
struct TextOption {
    LoggingOptionKey key;
    XOptional<std::string> Fields::*option;
    const char* factoryDefault;
};

// An option without a row in one of the three tables is not read, merged or compared. Together
// they have 12 + 9 + 2 = 23 rows, one for each index from 7 to 29 that readOptionsTable() walks
// through.
constexpr std::array<FlagOption, 12> kFlagOptions = {{
    {kKeyShowDate, &Fields::showDate_, &Fields::effectiveShowDate_, false, false},
    {kKeyShowTime, &Fields::showTime_, &Fields::effectiveShowTime_, true, true},
    {kKeyUseMillisecondPrecision, &Fields::useMillisecondPrecision_,
     &Fields::effectiveUseMillisecondPrecision_, false, false},
    {kKeyShowThreadId, &Fields::showThreadId_, &Fields::effectiveShowThreadId_, false, false},
    {kKeyShowProcessId, &Fields::showProcessId_, &Fields::effectiveShowProcessId_, false, false},
    {kKeyShowVerbosityLevel, &Fields::showVerbosityLevel_, &Fields::effectiveShowVerbosityLevel_,
     true, true},
    {kKeyShowLineNumber, &Fields::showLineNumber_, &Fields::effectiveShowLineNumber_, true, true},
    {kKeyShowProcessName, &Fields::showProcessName_, &Fields::effectiveShowProcessName_, false,
     true},
    {kKeyShowFileName, &Fields::showFileName_, &Fields::effectiveShowFileName_, true, true},
    {kKeyShowMethodName, &Fields::showMethodName_, &Fields::effectiveShowMethodName_, true, true},
    {kKeyShowComputerName, &Fields::showComputerName_, &Fields::effectiveShowComputerName_, false,
     false},
    {kKeyTroubleshootDebugLoggingCategories, &Fields::troubleshootCategories_,
     &Fields::effectiveTroubleshootCategories_, false, false},
}};

// Where the minimum equals the maximum, the column has a fixed size: 8 and 8 give a process name
// of exactly 8 bytes, padded or cut, plus the delimiter.
constexpr std::array<WidthOption, 9> kWidthOptions = {{
    {kKeyMinProcessNameWidth, &Fields::minProcessNameWidth_, &Fields::effectiveMinProcessNameWidth_,
     8, 8, WidthRole::Minimum},
    {kKeyMaxProcessNameWidth, &Fields::maxProcessNameWidth_, &Fields::effectiveMaxProcessNameWidth_,
     8, 8, WidthRole::Maximum},
    {kKeyMinFileNameWidth, &Fields::minFileNameWidth_, &Fields::effectiveMinFileNameWidth_, 24, 24,
     WidthRole::Minimum},
    {kKeyMaxFileNameWidth, &Fields::maxFileNameWidth_, &Fields::effectiveMaxFileNameWidth_, 24, 24,
     WidthRole::Maximum},
    {kKeyMinMethodNameWidth, &Fields::minMethodNameWidth_, &Fields::effectiveMinMethodNameWidth_,
     40, 40, WidthRole::Minimum},
    {kKeyMaxMethodNameWidth, &Fields::maxMethodNameWidth_, &Fields::effectiveMaxMethodNameWidth_,
     40, 40, WidthRole::Maximum},
    {kKeyMinComputerNameWidth, &Fields::minComputerNameWidth_,
     &Fields::effectiveMinComputerNameWidth_, 15, 15, WidthRole::Minimum},
    {kKeyMaxComputerNameWidth, &Fields::maxComputerNameWidth_,
     &Fields::effectiveMaxComputerNameWidth_, 15, 15, WidthRole::Maximum},
    {kKeyMaxMessageWidth, &Fields::maxMessageWidth_, &Fields::effectiveMaxMessageWidth_, 0, 0,
     WidthRole::MessageLimit},
}};

constexpr std::array<TextOption, 2> kTextOptions = {{
    {kKeyIndentString, &Fields::indentString_, "    "},
    {kKeyLineEndingChars, &Fields::lineEndingChars_, "\n"},
}};

template <class Option, std::size_t N>
const Option* findOption(const std::array<Option, N>& options, LoggingOptionKey key) {
    const auto found = std::find_if(options.begin(), options.end(),
                                    [key](const Option& option) { return option.key == key; });
    // Points into a constexpr table of static lifetime, so the result stays valid. Null tells
    // readOptionsTable() to try the next table.
    return found == options.end() ? nullptr : &*found;
}

void readFlag(const FlagOption& flag, const cpptoml::table& table, Fields& fields) {
    tryGetTomlOption(table, getLoggingOptionKeyName(flag.key), fields.*flag.option);
}

// An integer is taken as its low 32 bits, as the options always have been; a
// column width is then cut to the sane maximum before it can size a line.
void readWidth(const WidthOption& width, const cpptoml::table& table, Fields& fields) {
    // Read as 64 bits first, so that a number outside the unsigned range reaches the narrowing
    // below instead of being judged by the smaller type.
    XOptional<std::int64_t> number;
    tryGetTomlOption(table, getLoggingOptionKeyName(width.key), number);
    if (!number.isPresent()) {
        return;
    }
    // The conversion wraps: 4294967297 becomes 1, and -1 becomes 4294967295. For a column width
    // the latter is then cut to kMaximumTomlWidth; for the message limit it stays as it is.
    unsigned int value = static_cast<unsigned int>(number.getValue());
    if (width.role != WidthRole::MessageLimit) {
        value = std::min(value, LoggingMessageFormatOptions::kMaximumTomlWidth);
    }
    (fields.*width.option).setValue(value);
}

void readText(const TextOption& text, const cpptoml::table& table, Fields& fields) {
    tryGetTomlOption(table, getLoggingOptionKeyName(text.key), fields.*text.option);
}

// Copies the option when source specifies it.
template <class T>
void applyIfSpecified(XOptional<T>& target, const XOptional<T>& source) {
    // An open option in the source leaves the target alone, so this kind of merge can set or
    // replace an option but cannot unset it.
    if (source.isPresent()) {
        target.setValue(source.getValue());
    }
}

template <class T>
bool sameOption(const XOptional<T>& left, const XOptional<T>& right) {
    // Open and specified are different even when the specified value equals the fallback, because
    // the two behave differently in a merge.
    if (left.isPresent() != right.isPresent()) {
        return false;
    }
    // Two open options are equal; the values are read only when both sides have one.
    return !left.isPresent() || left.getValue() == right.getValue();
}

// Stands in for an open width in the superset. As a minimum, 0 asks for no padding; as a maximum,
// it loses to any larger value from the other side.
unsigned int valueOrZero(const XOptional<unsigned int>& option) {
    return option.isPresent() ? option.getValue() : 0;
}

// An open option counts as off here, whatever its fallback is.
bool isSpecifiedOn(const XOptional<bool>& option) {
    return option.isPresent() && option.getValue();
}

// printf's "%*.*s ": at most maximum leading bytes of name, right-aligned
// with spaces to at least minimum, then one space.
std::string formatNameColumn(const std::string& name, unsigned int minimum, unsigned int maximum) {
    // Counts bytes, not characters.
    const std::size_t shown = std::min<std::size_t>(name.size(), maximum);
    // The comparison guards the unsigned subtraction from wrapping. With minimum and maximum 8,
    // "server" gets 2 leading spaces, and a name of 12 bytes is cut to its first 8 with no fill.
    // If the minimum is the larger, it wins: 10 and 4 give 6 spaces and 4 bytes.
    const std::size_t fill = minimum > shown ? minimum - shown : 0;
    std::string text(fill, ' ');
    text.append(name, 0, shown);
    text.push_back(' ');
    return text;
}

// printf's "%0*x" with width kWidthProcessIdHex.
std::string formatProcessIdHex(std::uint32_t processId) {
    // Eight hex digits hold any 32-bit number, so the conversion cannot run out of room and its
    // error code need not be read.
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, processId, 16).ptr;
    std::string text(digits, end);
    // Pads only; 0x1a2b becomes "001a2b", while a number of 7 or 8 digits passes unchanged and is
    // noticed by the caller.
    if (text.size() < LoggingMessageFormatOptions::kWidthProcessIdHex) {
        text.insert(0, LoggingMessageFormatOptions::kWidthProcessIdHex - text.size(), '0');
    }
    return text;
}

// Thrown every time inside a unit-test scope; outside one made once per
// process (and then shows nothing, as every report there).
void reportProcessIdWidth(std::size_t length) {
    static std::atomic<bool> reportedOutsideUnitTests{false};
    // The exchange returns the old value, so of several threads arriving together exactly one gets
    // false and reports. Inside a unit-test scope the left side is already false and the flag is
    // not touched.
    if (!gGlobalUnitTestFacility.inUnitTestScope() && reportedOutsideUnitTests.exchange(true)) {
        return;
    }
    DebugUtilities::reportErrorForLowLevelUtilities(
        "CP_SNPRINTF() returned " + std::to_string(length) +
            " for the width (in hex) of the process ID, but we expected " +
            std::to_string(LoggingMessageFormatOptions::kWidthProcessIdHex) +
            ". May need to assume a larger value for kWidthProcessIdHex on this platform. This "
            "error will only be shown once.",
        "LoggingMessageFormatOptions::updateFormattedStringCacheMembers()");
}

// A null pointer means that the text was never prepared, and a copy must keep that state rather
// than point at an empty string.
const char* pointIfSet(const char* pointer, const std::string& text) noexcept {
    return pointer ? text.c_str() : nullptr;
}

} // namespace

LoggingMessageFormatOptions::LoggingMessageFormatOptions(const ProcessContextInfo& context) {
    // Has to be set before the cache update, which reads the names and the process ID through it.
    // With no option specified, the effective values are all fallbacks.
    processContext_ = &context;
    updateFormattedStringCacheMembers();
}

LoggingMessageFormatOptions::LoggingMessageFormatOptions(const ProcessContextInfo& context,
                                                         const cpptoml::table& options) {
    processContext_ = &context;
    // Before the cache update, so that the prepared texts and effective values come from the
    // table's options.
    readOptionsTable(options);
    updateFormattedStringCacheMembers();
}

LoggingMessageFormatOptions::LoggingMessageFormatOptions(RequestFactoryDefaults,
                                                         const ProcessContextInfo& context) {
    processContext_ = &context;
    // Makes every option a specified one, so applying such an object to another replaces all of
    // the other's options.
    setFactoryDefaults();
    updateFormattedStringCacheMembers();
}

LoggingMessageFormatOptions
LoggingMessageFormatOptions::getFactoryDefaults(const ProcessContextInfo& context) {
    return LoggingMessageFormatOptions(RequestFactoryDefaults{}, context);
}

LoggingMessageFormatOptions::LoggingMessageFormatOptions(const LoggingMessageFormatOptions& other)
    : LoggingMessageFormatOptionsFields(other) {
    // The base copy has taken over pointers into other's strings; left so, they would dangle once
    // other is changed or destroyed.
    pointCachedTextsAtOwnCopies();
}

LoggingMessageFormatOptions&
LoggingMessageFormatOptions::operator=(const LoggingMessageFormatOptions& other) {
    if (this != &other) {
        // Assigns through the base, which brings other's pointers along just as the copy
        // constructor does, so the next line has to follow.
        static_cast<Fields&>(*this) = other;
        pointCachedTextsAtOwnCopies();
    }
    return *this;
}

// The keys with indexes 7 to 29, in index order, so that inside a unit-test
// scope the first faulty key in that order is the one reported.
void LoggingMessageFormatOptions::readOptionsTable(const cpptoml::table& options) {
    Fields& fields = *this;
    // Relies on the keys between these two being consecutive numbers. A key that is in none of the
    // tables would be passed over silently.
    for (std::uint32_t index = kKeyShowDate; index <= kKeyTroubleshootDebugLoggingCategories;
         ++index) {
        const auto key = static_cast<LoggingOptionKey>(index);
        if (const FlagOption* flag = findOption(kFlagOptions, key)) {
            readFlag(*flag, options, fields);
        } else if (const WidthOption* width = findOption(kWidthOptions, key)) {
            readWidth(*width, options, fields);
        } else if (const TextOption* text = findOption(kTextOptions, key)) {
            readText(*text, options, fields);
        }
    }
}

// Sets the options only; the prepared texts and effective values are stale until the constructor
// updates them.
void LoggingMessageFormatOptions::setFactoryDefaults() {
    Fields& fields = *this;
    for (const FlagOption& flag : kFlagOptions) {
        (fields.*flag.option).setValue(flag.factoryDefault);
    }
    for (const WidthOption& width : kWidthOptions) {
        (fields.*width.option).setValue(width.factoryDefault);
    }
    for (const TextOption& text : kTextOptions) {
        (fields.*text.option).setValue(text.factoryDefault);
    }
}

void LoggingMessageFormatOptions::applySpecifiedOptionValues(
    const LoggingMessageFormatOptions& other) {
    if (this == &other) {
        return;
    }
    Fields& fields = *this;
    const Fields& source = other;
    for (const FlagOption& flag : kFlagOptions) {
        applyIfSpecified(fields.*flag.option, source.*flag.option);
    }
    for (const WidthOption& width : kWidthOptions) {
        applyIfSpecified(fields.*width.option, source.*width.option);
    }
    for (const TextOption& text : kTextOptions) {
        applyIfSpecified(fields.*text.option, source.*text.option);
    }
    // One merged option can change a prepared text: a new maximum for the process name alone means
    // formatting that column again.
    updateFormattedStringCacheMembers();
}

// The sub-table's key text is the contextual-options entry's "options" key.
void LoggingMessageFormatOptions::applySpecifiedOptionValues(const cpptoml::table& parent) {
    const std::shared_ptr<cpptoml::table> options =
        parent.get_table(getContextualOptionsKeyName(kContextualOptionsKeyOptions));
    // Without the sub-table nothing changes, and the caches need no update.
    if (options) {
        // The table is parsed into a temporary object with the same process context, then merged,
        // so that only the options it specifies override those here. The context pointer must
        // already be set.
        applySpecifiedOptionValues(LoggingMessageFormatOptions(*processContext_, *options));
    }
}

// Widens this object so that it covers what other needs as well as its own; repeated calls gather
// the needs of several objects. Flags do not depend on other at all: each is switched on.
void LoggingMessageFormatOptions::setWithSupersetOfOptions(
    const LoggingMessageFormatOptions& other) {
    Fields& fields = *this;
    const Fields& source = other;
    for (const FlagOption& flag : kFlagOptions) {
        (fields.*flag.option).setValue(true);
    }
    // Minima shrink and maxima grow. The message limit is kept only if both sides have one: 120
    // and 200 give 200, 120 and an open one give an open one, and an open one here stays open.
    for (const WidthOption& width : kWidthOptions) {
        XOptional<unsigned int>& mine = fields.*width.option;
        const XOptional<unsigned int>& theirs = source.*width.option;
        if (width.role == WidthRole::Minimum) {
            // 8 and 15 give 8, while 24 and an open one give 0. The 0 is then a specified value
            // and stays through later calls, so the object one starts from matters.
            mine.setValue(std::min(valueOrZero(mine), valueOrZero(theirs)));
        } else if (width.role == WidthRole::Maximum) {
            // 24 and an open one give 24, the reverse of the minimum.
            mine.setValue(std::max(valueOrZero(mine), valueOrZero(theirs)));
        } else if (mine.isPresent()) {
            // A limit on one side only is no limit for the superset.
            mine = theirs.isPresent()
                       ? XOptional<unsigned int>(std::max(mine.getValue(), theirs.getValue()))
                       : XOptional<unsigned int>();
        }
    }
    for (const TextOption& text : kTextOptions) {
        // Texts cannot be combined, so the first one specified stays; among several objects the
        // order of the calls decides.
        if (!(fields.*text.option).isPresent()) {
            applyIfSpecified(fields.*text.option, source.*text.option);
        }
    }
    updateFormattedStringCacheMembers();
}

// Compares only the options as specified. Effective values follow from them, and the prepared
// texts also depend on the process context, so neither takes part.
bool LoggingMessageFormatOptions::operator==(const LoggingMessageFormatOptions& other) const {
    const Fields& mine = *this;
    const Fields& theirs = other;
    return std::all_of(kFlagOptions.begin(), kFlagOptions.end(),
                       [&](const FlagOption& flag) {
                           return sameOption(mine.*flag.option, theirs.*flag.option);
                       }) &&
           std::all_of(kWidthOptions.begin(), kWidthOptions.end(),
                       [&](const WidthOption& width) {
                           return sameOption(mine.*width.option, theirs.*width.option);
                       }) &&
           std::all_of(kTextOptions.begin(), kTextOptions.end(), [&](const TextOption& text) {
               return sameOption(mine.*text.option, theirs.*text.option);
           });
}

const std::string& LoggingMessageFormatOptions::getLineEndingChars() const noexcept {
    // The function returns a reference, so the empty result needs an object that outlives the
    // call.
    static const std::string kNone;
    return lineEndingChars_.isPresent() ? lineEndingChars_.getValue() : kNone;
}

// Brings all derived members in line with the options. The constructors that take a context and
// both kinds of merge end with it; copies do without, since they take the finished results over.
// Needs the context pointer.
void LoggingMessageFormatOptions::updateFormattedStringCacheMembers() {
    updateNameColumnCache(showComputerName_, minComputerNameWidth_, maxComputerNameWidth_,
                          processContext_->computerName, formattedComputerName_,
                          formattedComputerNameText_, formattedComputerNameLength_);
    updateNameColumnCache(showProcessName_, minProcessNameWidth_, maxProcessNameWidth_,
                          processContext_->processName, formattedProcessName_,
                          formattedProcessNameText_, formattedProcessNameLength_);
    updateProcessIdCache();
    // These widths come from the constant, 6 and 6 + 1 for the delimiter, and are set even when
    // the process ID is not shown.
    processIdWithoutDelimiterWidth_ = kWidthProcessIdHex;
    processIdWithDelimiterWidth_ = kWidthProcessIdHex + 1;
    if (indentString_.isPresent()) {
        const std::string& indent = indentString_.getValue();
        // Points into the option's own string, so it holds only until that option is given another
        // value; this function then sets it anew.
        indentText_ = indent.c_str();
        indentLength_ = static_cast<std::uint32_t>(indent.size());
        // Four spaces give true and a tab gives false. An empty indent also gives true, since no
        // other character is found in it.
        indentIsAllSpaces_ = indent.find_first_not_of(' ') == std::string::npos;
    }
    if (lineEndingChars_.isPresent()) {
        lineEndingText_ = lineEndingChars_.getValue().c_str();
        lineEndingLength_ = static_cast<std::uint32_t>(lineEndingChars_.getValue().size());
    }
    updateEffectiveValues();
}

// A text whose conditions are not met keeps whatever it held before.
void LoggingMessageFormatOptions::updateNameColumnCache(const XOptional<bool>& show,
                                                        const XOptional<unsigned int>& minimum,
                                                        const XOptional<unsigned int>& maximum,
                                                        const std::string& name, std::string& text,
                                                        const char*& pointer,
                                                        std::uint64_t& length) {
    // Looks at the options themselves, not at their effective values: the column is prepared only
    // if it is specified as shown and both widths are specified, even though the widths have
    // fallbacks.
    if (!isSpecifiedOn(show) || !minimum.isPresent() || !maximum.isPresent()) {
        return;
    }
    text = formatNameColumn(name, minimum.getValue(), maximum.getValue());
    // Taken after the assignment, which may have moved the string's characters to a new buffer.
    pointer = text.c_str();
    length = text.size();
}

void LoggingMessageFormatOptions::updateProcessIdCache() {
    if (!isSpecifiedOn(showProcessId_)) {
        return;
    }
    const std::string hex = formatProcessIdHex(processContext_->processId);
    // The text is padded to the width, so only a longer one can differ. If the report returns, the
    // longer text is stored all the same.
    if (hex.size() != kWidthProcessIdHex) {
        reportProcessIdWidth(hex.size());
    }
    processIdWithoutDelimiter_ = hex;
    processIdWithDelimiter_ = hex + ' ';
    // Both pointers are taken only after their strings have their final content, since a later
    // assignment could make them invalid.
    processIdWithoutDelimiterText_ = processIdWithoutDelimiter_.c_str();
    processIdWithDelimiterText_ = processIdWithDelimiter_.c_str();
}

void LoggingMessageFormatOptions::updateEffectiveValues() {
    Fields& fields = *this;
    for (const FlagOption& flag : kFlagOptions) {
        const XOptional<bool>& option = fields.*flag.option;
        // An open kKeyShowTime gives true and an open kKeyShowDate gives false, both from the
        // fallback column; a specified value wins over either. The option itself stays open, so
        // later merges still see it as unspecified.
        fields.*flag.effective = option.isPresent() ? option.getValue() : flag.fallback;
    }
    for (const WidthOption& width : kWidthOptions) {
        const XOptional<unsigned int>& option = fields.*width.option;
        fields.*width.effective = option.isPresent() ? option.getValue() : width.fallback;
    }
}

// Repairs the pointers after a member-wise copy. The lengths need no change, since the copied
// strings have the same sizes.
void LoggingMessageFormatOptions::pointCachedTextsAtOwnCopies() noexcept {
    // A pointer is set only while its option is specified, so a non-null one means that getValue()
    // has a string to return.
    if (indentText_) {
        indentText_ = indentString_.getValue().c_str();
    }
    if (lineEndingText_) {
        lineEndingText_ = lineEndingChars_.getValue().c_str();
    }
    formattedProcessNameText_ = pointIfSet(formattedProcessNameText_, formattedProcessName_);
    processIdWithDelimiterText_ = pointIfSet(processIdWithDelimiterText_, processIdWithDelimiter_);
    processIdWithoutDelimiterText_ =
        pointIfSet(processIdWithoutDelimiterText_, processIdWithoutDelimiter_);
    formattedComputerNameText_ = pointIfSet(formattedComputerNameText_, formattedComputerName_);
}

} // namespace KelvoConfiguration
