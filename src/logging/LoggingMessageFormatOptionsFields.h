// The stored fields of LoggingMessageFormatOptions, in their declaration
// order: each option (specified or not) with its effective value, the cached
// process, process-id and computer-name texts, the pointers to those texts
// and their lengths. Kept in a base of their own so that the options class
// copies them member-wise and then points the cached pointers at its own
// copies of the texts.
#pragma once

#include "text/format/XOptional.h"

#include <cstdint>
#include <string>

struct ProcessContextInfo;

namespace KelvoConfiguration {

struct LoggingMessageFormatOptionsFields {
    // Not owned; must outlive the options.
    const ProcessContextInfo* processContext_ = nullptr;

    XOptional<bool> showDate_;
    XOptional<bool> showTime_;
    bool effectiveShowDate_ = false;
    bool effectiveShowTime_ = false;
    XOptional<bool> useMillisecondPrecision_;
    bool effectiveUseMillisecondPrecision_ = false;
    XOptional<bool> showThreadId_;
    bool effectiveShowThreadId_ = false;
    XOptional<bool> showProcessId_;
    bool effectiveShowProcessId_ = false;
    XOptional<bool> showVerbosityLevel_;
    bool effectiveShowVerbosityLevel_ = false;
    XOptional<bool> showLineNumber_;
    bool effectiveShowLineNumber_ = false;
    XOptional<bool> showProcessName_;
    bool effectiveShowProcessName_ = false;
    XOptional<unsigned int> minProcessNameWidth_;
    XOptional<unsigned int> maxProcessNameWidth_;
    unsigned int effectiveMinProcessNameWidth_ = 0;
    unsigned int effectiveMaxProcessNameWidth_ = 0;
    XOptional<bool> showFileName_;
    bool effectiveShowFileName_ = false;
    XOptional<unsigned int> minFileNameWidth_;
    XOptional<unsigned int> maxFileNameWidth_;
    unsigned int effectiveMinFileNameWidth_ = 0;
    unsigned int effectiveMaxFileNameWidth_ = 0;
    XOptional<bool> showMethodName_;
    bool effectiveShowMethodName_ = false;
    XOptional<unsigned int> minMethodNameWidth_;
    XOptional<unsigned int> maxMethodNameWidth_;
    unsigned int effectiveMinMethodNameWidth_ = 0;
    unsigned int effectiveMaxMethodNameWidth_ = 0;
    XOptional<bool> showComputerName_;
    bool effectiveShowComputerName_ = false;
    XOptional<unsigned int> minComputerNameWidth_;
    XOptional<unsigned int> maxComputerNameWidth_;
    unsigned int effectiveMinComputerNameWidth_ = 0;
    unsigned int effectiveMaxComputerNameWidth_ = 0;
    XOptional<std::string> indentString_;
    // Points into indentString_'s text; null until it is specified.
    const char* indentText_ = nullptr;
    // True when the indentation holds only spaces (or nothing), so the line
    // formatter may write spaces instead of repeating the text.
    bool indentIsAllSpaces_ = true;
    XOptional<std::string> lineEndingChars_;
    // Points into lineEndingChars_'s text; null until it is specified.
    const char* lineEndingText_ = nullptr;
    XOptional<unsigned int> maxMessageWidth_;
    unsigned int effectiveMaxMessageWidth_ = 0;
    XOptional<bool> troubleshootCategories_;
    bool effectiveTroubleshootCategories_ = false;

    std::string formattedProcessName_;
    std::string processIdWithDelimiter_;
    std::string processIdWithoutDelimiter_;
    std::string formattedComputerName_;
    // Point into the four texts above; null while a text was never built.
    const char* formattedProcessNameText_ = nullptr;
    const char* processIdWithDelimiterText_ = nullptr;
    const char* processIdWithoutDelimiterText_ = nullptr;
    const char* formattedComputerNameText_ = nullptr;

    std::uint64_t processIdWithoutDelimiterWidth_ = 6;
    std::uint32_t processIdWithDelimiterWidth_ = 7;

    std::uint64_t formattedProcessNameLength_ = 0;
    std::uint64_t formattedComputerNameLength_ = 0;
    std::uint32_t indentLength_ = 0;
    std::uint32_t lineEndingLength_ = 0;
};

} // namespace KelvoConfiguration
