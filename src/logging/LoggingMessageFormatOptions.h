// The layout of one destination's log lines: which fields a line shows (date,
// time, thread and process id, level, line number, process, file, method and
// computer names, categories), how wide the name columns are, the indentation
// unit, the line ending and a maximum line width. Every option may be left
// unspecified so that TOML sources can be layered; each has an effective value
// (its value, or a fixed fallback). The process name, process id and computer
// name texts are formatted once and cached with their lengths, so that laying
// out a line only copies bytes.
//
// Widths read from TOML are clamped to kMaximumTomlWidth, so that a
// configuration text cannot make a line ask for gigabytes of padding.
#pragma once

#include "CorvaneExport.h"
#include "logging/LoggingMessageFormatOptionsFields.h"

#include <cstdint>
#include <string>

namespace cpptoml {
class table;
} // namespace cpptoml

struct ProcessContextInfo;

namespace KelvoConfiguration {

class KELVO_API LoggingMessageFormatOptions : private LoggingMessageFormatOptionsFields {
public:
    // Selects the factory-defaults constructor.
    struct RequestFactoryDefaults {};

    // Hex digits of the process id text.
    static constexpr std::uint64_t kWidthProcessIdHex = 6;
    // The largest name-column width taken from TOML; larger ones are cut to it.
    static constexpr unsigned int kMaximumTomlWidth = 1024;

    // Every option unspecified. The context must outlive the object.
    explicit LoggingMessageFormatOptions(const ProcessContextInfo& context);
    // The 23 format keys of an options table; a value of the wrong type is a
    // format error (thrown only inside a unit-test scope) and stays
    // unspecified. Unexpected keys are the logging options' concern.
    LoggingMessageFormatOptions(const ProcessContextInfo& context, const cpptoml::table& options);
    // Every option specified with its factory default.
    LoggingMessageFormatOptions(RequestFactoryDefaults, const ProcessContextInfo& context);
    static LoggingMessageFormatOptions getFactoryDefaults(const ProcessContextInfo& context);

    // The cached pointers of a copy refer to the copy's own texts. A move
    // copies, so that the source stays whole.
    LoggingMessageFormatOptions(const LoggingMessageFormatOptions& other);
    LoggingMessageFormatOptions& operator=(const LoggingMessageFormatOptions& other);
    ~LoggingMessageFormatOptions() = default;

    // Copies every option that other specifies; the rest stay as they are.
    void applySpecifiedOptionValues(const LoggingMessageFormatOptions& other);
    // The same with the options read from parent's sub-table "options", when
    // parent has one.
    void applySpecifiedOptionValues(const cpptoml::table& parent);
    // Widens these options to the layout that covers both: every field shown,
    // the smaller minimum and the larger maximum widths (unspecified counting
    // as 0), this object's indentation and line ending unless only other has
    // them, and a message width limit only when both sides limit it.
    void setWithSupersetOfOptions(const LoggingMessageFormatOptions& other);

    // Equal when each option is unspecified in both or specified in both with
    // the same value; effective values, caches and the context do not count.
    bool operator==(const LoggingMessageFormatOptions& other) const;

    bool isShowDate() const noexcept { return effectiveShowDate_; }
    bool isShowTime() const noexcept { return effectiveShowTime_; }
    bool isUseMillisecondPrecision() const noexcept { return effectiveUseMillisecondPrecision_; }
    bool isShowThreadId() const noexcept { return effectiveShowThreadId_; }
    bool isShowProcessId() const noexcept { return effectiveShowProcessId_; }
    bool isShowVerbosityLevel() const noexcept { return effectiveShowVerbosityLevel_; }
    bool isShowLineNumber() const noexcept { return effectiveShowLineNumber_; }
    bool isShowProcessName() const noexcept { return effectiveShowProcessName_; }
    bool isShowFileName() const noexcept { return effectiveShowFileName_; }
    bool isShowMethodName() const noexcept { return effectiveShowMethodName_; }
    bool isShowComputerName() const noexcept { return effectiveShowComputerName_; }
    // "troubleshoot-debug-logging-categories"
    bool isShowCategories() const noexcept { return effectiveTroubleshootCategories_; }

    unsigned int getMinimumProcessNameWidth() const noexcept {
        return effectiveMinProcessNameWidth_;
    }
    unsigned int getMaximumProcessNameWidth() const noexcept {
        return effectiveMaxProcessNameWidth_;
    }
    unsigned int getMinimumFileNameWidth() const noexcept { return effectiveMinFileNameWidth_; }
    unsigned int getMaximumFileNameWidth() const noexcept { return effectiveMaxFileNameWidth_; }
    unsigned int getMinimumMethodNameWidth() const noexcept { return effectiveMinMethodNameWidth_; }
    unsigned int getMaximumMethodNameWidth() const noexcept { return effectiveMaxMethodNameWidth_; }
    unsigned int getMinimumComputerNameWidth() const noexcept {
        return effectiveMinComputerNameWidth_;
    }
    unsigned int getMaximumComputerNameWidth() const noexcept {
        return effectiveMaxComputerNameWidth_;
    }
    // 0 means no limit.
    unsigned int getMaximumMessageWidth() const noexcept { return effectiveMaxMessageWidth_; }

    // Null until "indent-string" is specified.
    const char* getIndentString() const noexcept { return indentText_; }
    unsigned int getIndentStringLength() const noexcept { return indentLength_; }
    // True when the indentation is empty or only spaces.
    bool isIndentStringAllSpaces() const noexcept { return indentIsAllSpaces_; }
    // Empty when "line-ending-chars" was never specified.
    const std::string& getLineEndingChars() const noexcept;
    unsigned int getLineEndingCharsLength() const noexcept { return lineEndingLength_; }
    // Null until "line-ending-chars" is specified.
    const char* getLineEndingCharsText() const noexcept { return lineEndingText_; }

    // The cached texts; null while their show option (and, for the names,
    // both widths) was never specified on.
    const char* getFormattedProcessNameString() const noexcept { return formattedProcessNameText_; }
    std::uint64_t getFormattedProcessNameLength() const noexcept {
        return formattedProcessNameLength_;
    }
    const char* getFormattedProcessIdWithDelimiterString() const noexcept {
        return processIdWithDelimiterText_;
    }
    const char* getFormattedProcessIdWithoutDelimiterString() const noexcept {
        return processIdWithoutDelimiterText_;
    }
    const char* getFormattedComputerNameString() const noexcept {
        return formattedComputerNameText_;
    }
    std::uint64_t getFormattedComputerNameLength() const noexcept {
        return formattedComputerNameLength_;
    }
    std::uint64_t getProcessIdWithoutDelimiterWidth() const noexcept {
        return processIdWithoutDelimiterWidth_;
    }
    unsigned int getProcessIdWithDelimiterWidth() const noexcept {
        return processIdWithDelimiterWidth_;
    }

private:
    void readOptionsTable(const cpptoml::table& options);
    void setFactoryDefaults();
    void updateFormattedStringCacheMembers();
    void updateNameColumnCache(const XOptional<bool>& show, const XOptional<unsigned int>& minimum,
                               const XOptional<unsigned int>& maximum, const std::string& name,
                               std::string& text, const char*& pointer, std::uint64_t& length);
    void updateProcessIdCache();
    void updateEffectiveValues();
    // After a member-wise copy: each cached pointer that was set now refers
    // to this object's own text.
    void pointCachedTextsAtOwnCopies() noexcept;
};

} // namespace KelvoConfiguration
