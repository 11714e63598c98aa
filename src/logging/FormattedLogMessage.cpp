/*
 * Builds the text of one log message, column by column, as the format options ask, and keeps it
 * for later requests. The first request estimates the length, picks the inline or a heap buffer
 * and writes the columns through a LineWriter; a later request for another form only adds or
 * removes the line ending in place. Two bounds guard the writing: fitted columns respect the
 * estimate, and every write respects the real room. The ending stays outside both, in room
 * reserved for it, so that neither a full buffer nor the maximum message width can cut it off.
 */
#include "logging/FormattedLogMessage.h"

#include "logging/DebugLoggingCategoryHelper.h"
#include "logging/ILogMessage.h"
#include "logging/LoggingMessageFormatOptions.h"
#include "values/ThreadSafeTime.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace KelvoLogging {
namespace {

using KelvoConfiguration::LoggingMessageFormatOptions;

constexpr std::size_t kCategoriesBufferSize = 256;
// Time points count ticks of 100 nanoseconds, ten million to the second.
constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr std::uint64_t kTicksPerMillisecond = 10'000;
// Lines above the four-character field show as its largest value.
constexpr int kLargestLineShown = 9999;

// "00" to "99", so that date, time and digit pairs are copied, not computed.
constexpr char kDigitPairs[] = "00010203040506070809"
                               "10111213141516171819"
                               "20212223242526272829"
                               "30313233343536373839"
                               "40414243444546474849"
                               "50515253545556575859"
                               "60616263646566676869"
                               "70717273747576777879"
                               "80818283848586878889"
                               "90919293949596979899";

// Writes the items of a line. Fitted fields keep to the length estimate (the
// budget); every write also keeps to the buffer's room (the limit), so a
// layout the estimate does not cover (a minimum width above the maximum,
// say) is cut rather than written past the buffer.
class LineWriter {
public:
    LineWriter(char* start, std::uint64_t budget, std::uint64_t limit) noexcept
        : start_(start), pos_(start), budget_(budget), limit_(limit) {}

    std::uint64_t used() const noexcept { return static_cast<std::uint64_t>(pos_ - start_); }
    char* start() const noexcept { return start_; }
    // Only for shortening: the size is not checked against the limit, and the writes rely on
    // used() never passing it.
    void cutTo(std::uint64_t size) noexcept { pos_ = start_ + size; }

    void put(const char* text, std::uint64_t count) noexcept {
        // used() is at most limit_, so the unsigned difference cannot wrap; what does not fit is
        // dropped silently.
        count = std::min(count, limit_ - used());
        std::memcpy(pos_, text, count);
        pos_ += count;
    }
    void put(char c) noexcept {
        if (used() < limit_) {
            *pos_++ = c;
        }
    }
    void spaces(std::uint64_t count) noexcept {
        count = std::min(count, limit_ - used());
        std::memset(pos_, ' ', count);
        pos_ += count;
    }
    // The value 7 picks offset 14 and gives "07"; the remainder keeps larger values inside the
    // table.
    void pair(unsigned value) noexcept { put(&kDigitPairs[2 * (value % 100)], 2); }

    // A fitted field: text cut to maxWidth, right-aligned to minWidth, and
    // written only when it and a terminating zero fit the budget left.
    void fitted(const char* text, std::uint64_t length, std::uint64_t minWidth,
                std::uint64_t maxWidth) noexcept {
        // With widths 5 to 8, "abc" gets two blanks in front, and a text of 12 characters keeps
        // its first 8.
        const std::uint64_t cut = std::min(length, maxWidth);
        const std::uint64_t width = std::max(cut, minWidth);
        // A field that is too wide is left out whole, blanks included, and the columns after it
        // are still tried.
        if (used() + width + 1 > budget_) {
            return;
        }
        spaces(width - cut);
        put(text, cut);
    }

private:
    char* start_;
    char* pos_;
    std::uint64_t budget_;
    std::uint64_t limit_;
};

// The local breakdown of a time value through the thread-safe conversion;
// each thread keeps the last second it converted, since consecutive lines
// nearly always fall in the same second.
bool localTimeOf(std::int64_t seconds, std::tm& out) noexcept {
    // The start value -1 cannot be asked for: the seconds come from an unsigned tick count divided
    // by ten million.
    struct Cached {
        std::int64_t seconds = -1;
        std::tm time{};
    };
    thread_local Cached cached;
    if (cached.seconds != seconds) {
        // Converting into a separate value keeps the cached second and its breakdown matched when
        // the conversion fails.
        std::tm converted{};
        if (C_ThreadSafe_localtime64(&seconds, &converted) == 0) {
            return false;
        }
        cached.time = converted;
        cached.seconds = seconds;
    }
    out = cached.time;
    return true;
}

void writeDateAndTime(LineWriter& out, const LoggingMessageFormatOptions& options,
                      std::uint64_t ticks) {
    std::tm local{};
    // When the conversion fails, date and time are both left out and the rest of the line is still
    // written.
    if (!localTimeOf(static_cast<std::int64_t>(ticks / kTicksPerSecond), local)) {
        return;
    }
    if (options.isShowDate()) {
        // tm_mon counts from 0 and tm_year from 1900, so a tm_year of 124 becomes 2024 and shows
        // as "24".
        out.pair(static_cast<unsigned>(local.tm_mon + 1));
        out.put('/');
        out.pair(static_cast<unsigned>(local.tm_mday));
        out.put('/');
        out.pair(static_cast<unsigned>(local.tm_year + 1900) % 100);
        out.put(' ');
    }
    if (options.isShowTime()) {
        out.pair(static_cast<unsigned>(local.tm_hour));
        out.put(':');
        out.pair(static_cast<unsigned>(local.tm_min));
        out.put(':');
        out.pair(static_cast<unsigned>(local.tm_sec));
        if (options.isUseMillisecondPrecision()) {
            // 12,345,678 ticks are 1234 whole milliseconds; the remainder 234 is written as '2'
            // and the pair "34", giving ".234".
            const auto milliseconds = static_cast<unsigned>((ticks / kTicksPerMillisecond) % 1000);
            out.put('.');
            out.put(static_cast<char>('0' + milliseconds / 100));
            out.pair(milliseconds % 100);
        }
        out.put(' ');
    }
}

// Copies at most count characters of a text that may be shorter (or null).
void putUpTo(LineWriter& out, const char* text, std::size_t count) noexcept {
    if (text != nullptr) {
        out.put(text, ::strnlen(text, count));
    }
}

void writeIds(LineWriter& out, const LoggingMessageFormatOptions& options,
              const ILogMessage& message) {
    const bool processId = options.isShowProcessId();
    const bool threadId = options.isShowThreadId();
    // With both ids shown, the colon takes the place of the delimiter; the process id alone uses
    // the text that brings its own, hence the one character more.
    if (processId && threadId) {
        putUpTo(out, options.getFormattedProcessIdWithoutDelimiterString(),
                LoggingMessageFormatOptions::kWidthProcessIdHex);
        out.put(':');
    } else if (processId) {
        putUpTo(out, options.getFormattedProcessIdWithDelimiterString(),
                LoggingMessageFormatOptions::kWidthProcessIdHex + 1);
    }
    if (threadId) {
        putUpTo(out, message.threadIdText, message.threadIdTextLength);
    }
}

// Cached name texts already carry their padding and blank; cut and pad them
// again by the widths plus that blank.
void writeNameColumn(LineWriter& out, const char* text, std::uint64_t length, unsigned minimumWidth,
                     unsigned maximumWidth) {
    // A null text leaves the column out altogether, without padding.
    if (text != nullptr) {
        out.fitted(text, length, std::uint64_t{minimumWidth} + 1, std::uint64_t{maximumWidth} + 1);
    }
}

// The line number in four characters, leading zeros shown as blanks.
void writeLineField(LineWriter& out, int line) {
    // Callers pass positive numbers only. 42 gives two blanks and "42", 105 gives one blank and
    // "105", and 12345 shows as "9999".
    const int shown = std::min(line, kLargestLineShown);
    char field[4];
    const int digits[4] = {shown / 1000, shown / 100 % 10, shown / 10 % 10, shown % 10};
    bool leading = true;
    for (int i = 0; i < 4; ++i) {
        // The first digit that is not zero ends the blanks for good, so zeros inside a number
        // stay; i < 3 makes the last place a digit in any case.
        leading = leading && digits[i] == 0 && i < 3;
        field[i] = leading ? ' ' : static_cast<char>('0' + digits[i]);
    }
    out.put(field, 4);
}

void writeSourceLocation(LineWriter& out, const LoggingMessageFormatOptions& options,
                         const ILogMessage& message) {
    const bool method = options.isShowMethodName();
    const bool line = options.isShowLineNumber();
    const int lineNumber = message.getLineNumber();
    if (options.isShowFileName()) {
        out.put(' ');
        const char* name = message.getFileNameStart();
        out.fitted(name, std::strlen(name), options.getMinimumFileNameWidth(),
                   options.getMaximumFileNameWidth());
        if (!method && !line) {
            out.put("> ", 2);
            return;
        }
        out.put(' ');
    }
    if (method) {
        const char* name = message.getMethodName();
        // An empty name stands in for null, so the column still gets its minimum width and the
        // parentheses.
        if (name == nullptr) {
            name = "";
        }
        out.fitted(name, std::strlen(name), options.getMinimumMethodNameWidth(),
                   options.getMaximumMethodNameWidth());
        if (!line) {
            out.put("()> ", 4);
        } else if (lineNumber <= 0) {
            // Nine characters, as many as "()." with four digits and "> ", so lines without a
            // number stay aligned; the six blanks and signs further down match the case without a
            // method in the same way.
            out.put("()     > ", 9);
        } else {
            out.put("().", 3);
            writeLineField(out, lineNumber);
            out.put("> ", 2);
        }
    } else if (line) {
        if (lineNumber <= 0) {
            out.put("    > ", 6);
        } else {
            writeLineField(out, lineNumber);
            out.put("> ", 2);
        }
    }
}

void writeIndent(LineWriter& out, const LoggingMessageFormatOptions& options,
                 std::uint32_t indentLevel) {
    const std::uint64_t unit = options.getIndentStringLength();
    if (indentLevel == 0 || unit == 0) {
        return;
    }
    if (options.isIndentStringAllSpaces()) {
        // One fill replaces the loop: a unit of 4 at level 3 writes 12 blanks. The product is
        // formed in 64 bits.
        out.spaces(unit * indentLevel);
        return;
    }
    for (std::uint32_t i = 0; i < indentLevel; ++i) {
        out.put(options.getIndentString(), unit);
    }
}

std::uint64_t categoriesText(const LoggingMessageFormatOptions& options, const ILogMessage& message,
                             char (&buffer)[kCategoriesBufferSize]) {
    // The category names are appended after the first zero byte, so the buffer has to start as an
    // empty text.
    buffer[0] = '\0';
    if (!options.isShowCategories()) {
        return 0;
    }
    DebugLoggingCategoryHelper::addCategoryStringsToBuffer(message.getCategories(), buffer,
                                                           kCategoriesBufferSize);
    return ::strnlen(buffer, kCategoriesBufferSize);
}

} // namespace

FormattedLogMessage::FormattedLogMessage(const ILogMessage& message,
                                         const LoggingMessageFormatOptions& options,
                                         std::uint32_t threadIdWidth) noexcept
    : message_(message), options_(options), threadIdWidth_(threadIdWidth) {}

FormattedLogMessage::~FormattedLogMessage() = default;

// A null line_ means nothing has been formatted yet. The form is recorded only after the formatter
// has returned, so a failed allocation leaves the next call to start afresh.
FormattedLogMessage::Line FormattedLogMessage::getFormattedLine(std::uint32_t form) const {
    if (line_ == nullptr) {
        LogLineFormatter(form);
        lineForm_ = form;
    } else if (form != lineForm_) {
        changeForm(form);
    }
    return {line_, lineSize_};
}

// The room for the line ending is always kept (LogLineFormatter's limit), so
// adding it back never overflows.
void FormattedLogMessage::changeForm(std::uint32_t form) const noexcept {
    obfuscatedLine_ = nullptr;
    obfuscatedLineSize_ = 0;
    const std::uint64_t endingLength = options_.getLineEndingCharsLength();
    // Every form other than kFormWithLineEnding counts as one without the ending.
    if (form == kFormWithLineEnding) {
        if (endingLength != 0) {
            std::memcpy(line_ + lineSize_, options_.getLineEndingCharsText(), endingLength);
        }
        lineSize_ += endingLength;
    } else {
        // The line is expected to carry its ending here; the min keeps the unsigned size from
        // wrapping below zero.
        lineSize_ -= std::min(endingLength, lineSize_);
    }
    line_[lineSize_] = '\0';
    lineForm_ = form;
}

// Adds up the widest each enabled column may become, since names are cut to their maximum width;
// the 1 beside a width matches the extra blank of the name columns. The result serves as buffer
// size and as budget for fitted fields, so a new column must be counted here or later fitted ones
// may vanish.
std::uint64_t FormattedLogMessage::estimateLength() const noexcept {
    const auto& o = options_;
    std::uint64_t estimate = threadIdWidth_ + std::uint64_t{o.getLineEndingCharsLength()};
    if (o.isShowProcessId()) {
        estimate += 7;
    }
    if (o.isShowComputerName()) {
        estimate += std::uint64_t{o.getMaximumComputerNameWidth()} + 1;
    }
    if (o.isShowMethodName()) {
        estimate += std::uint64_t{o.getMaximumMethodNameWidth()} + 1;
    }
    if (o.isShowFileName()) {
        estimate += std::uint64_t{o.getMaximumFileNameWidth()} + 1;
    }
    // Widened before multiplying, because a long indent text at a deep level could overflow 32
    // bits.
    estimate += std::uint64_t{o.getIndentStringLength()} * message_.indentLevel;
    estimate += message_.getMessageLength();
    estimate += o.isShowProcessName() ? std::uint64_t{o.getMaximumProcessNameWidth()} + 38 : 35;
    return estimate;
}

void FormattedLogMessage::LogLineFormatter(std::uint32_t form) const {
    char categories[kCategoriesBufferSize];
    // Written to a buffer of its own first, because its length is part of the estimate that
    // chooses the line's buffer.
    const std::uint64_t categoriesLength = categoriesText(options_, message_, categories);
    const std::uint64_t estimate = categoriesLength + estimateLength();
    char* buffer = inlineBuffer_;
    // The writer may run past the estimate by up to kSafetyMargin, so inlineBuffer_ has to hold
    // kInlineBufferSize plus that margin, just as the heap block adds it.
    if (estimate > kInlineBufferSize) {
        largeBuffer_ = std::make_unique<char[]>(estimate + kSafetyMargin);
        buffer = largeBuffer_.get();
    }
    // The estimate already includes this length, so subtracting it for the limit cannot wrap.
    const std::uint64_t endingLength = options_.getLineEndingCharsLength();
    // The last byte is the terminating zero; before it the ending always fits.
    LineWriter out(buffer, estimate, estimate + kSafetyMargin - 1 - endingLength);
    const auto& o = options_;

    out.put(categories, categoriesLength);
    if (o.isShowDate() || o.isShowTime()) {
        writeDateAndTime(out, o, message_.getTimePoint());
    }
    if (o.isShowComputerName()) {
        writeNameColumn(out, o.getFormattedComputerNameString(), o.getFormattedComputerNameLength(),
                        o.getMinimumComputerNameWidth(), o.getMaximumComputerNameWidth());
    }
    writeIds(out, o, message_);
    if (o.isShowProcessName()) {
        writeNameColumn(out, o.getFormattedProcessNameString(), o.getFormattedProcessNameLength(),
                        o.getMinimumProcessNameWidth(), o.getMaximumProcessNameWidth());
    }
    writeSourceLocation(out, o, message_);
    if (o.isShowVerbosityLevel()) {
        const signed char level = message_.verbosityLevel;
        // Level 3 shows as "[3] " and -1 as "[E] ". There is room for one character, so only 0 to
        // 9 come out as digits.
        const char shown[4] = {'[', level == -1 ? 'E' : static_cast<char>('0' + level), ']', ' '};
        out.put(shown, 4);
    }
    writeIndent(out, o, message_.indentLevel);
    // A null text still yields a line made of the columns before it.
    if (const char* text = message_.getMessageText(); text != nullptr) {
        out.put(text, message_.getMessageLength());
    }
    // The limit counts up to the first zero byte, as a C string would.
    if (const unsigned maximum = o.getMaximumMessageWidth(); maximum != 0) {
        // The maximum covers the whole line, columns included: with 80, a line of 100 characters
        // keeps its first 80. A zero byte at 50 makes the count 50, and nothing is cut.
        if (::strnlen(out.start(), out.used()) > maximum) {
            out.cutTo(maximum);
        }
    }
    std::uint64_t size = out.used();
    if (form == kFormWithLineEnding && endingLength != 0) {
        // Bypasses the writer, whose limit stopped short by exactly this length and the final
        // zero.
        std::memcpy(buffer + size, o.getLineEndingCharsText(), endingLength);
        size += endingLength;
    }
    buffer[size] = '\0';
    // Set last, as a line_ that is not null tells getFormattedLine that text and size are
    // complete.
    line_ = buffer;
    lineSize_ = size;
}

} // namespace KelvoLogging
