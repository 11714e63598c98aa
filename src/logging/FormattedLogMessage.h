// One log message laid out as a line for one group of destinations with
// equal message format options. The first request formats the line (by the
// layout in LogLineFormatter), later requests answer the same bytes, and a
// request for the other form adds or cuts the line ending in place. Lines
// whose length estimate is at most kInlineBufferSize bytes are built in the
// object itself; longer ones in one owned buffer of the estimated size.
//
// Lives on the processing thread's stack for one message and one group; the
// destinations of the group read it through a const reference, so the lazily
// built line is kept in mutable members. Not copied, not shared by threads.
#pragma once

#include "CorvaneExport.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace KelvoConfiguration {
class LoggingMessageFormatOptions;
} // namespace KelvoConfiguration

namespace KelvoLogging {

class ILogMessage;

class KELVO_API FormattedLogMessage {
public:
    // Form 1 ends with the options' line-ending characters, form 2 has none.
    static constexpr std::uint32_t kFormWithLineEnding = 1;
    static constexpr std::uint32_t kFormWithoutLineEnding = 2;
    // Estimates up to this size are built in the inline buffer.
    static constexpr std::uint64_t kInlineBufferSize = 1023;

    using Line = std::pair<const char*, std::uint64_t>;

    // Nothing is formatted yet. The message and the options must outlive the
    // object. threadIdWidth counts in the length estimate only.
    FormattedLogMessage(const ILogMessage& message,
                        const KelvoConfiguration::LoggingMessageFormatOptions& options,
                        std::uint32_t threadIdWidth) noexcept;
    ~FormattedLogMessage();
    FormattedLogMessage(const FormattedLogMessage&) = delete;
    FormattedLogMessage& operator=(const FormattedLogMessage&) = delete;

    // The line in the given form (1 or 2), followed by a zero byte that the
    // size does not count. Throws std::bad_alloc only when a long line's
    // buffer cannot be made.
    Line getFormattedLine(std::uint32_t form) const;

    // The obfuscated pair: empty until a destination that asks for
    // obfuscated lines fills it; emptied whenever the kept line changes form.
    Line getObfuscatedLine() const noexcept { return {obfuscatedLine_, obfuscatedLineSize_}; }
    void setObfuscatedLine(Line line) const noexcept {
        obfuscatedLine_ = line.first;
        obfuscatedLineSize_ = line.second;
    }

    const ILogMessage& getMessage() const noexcept { return message_; }
    const KelvoConfiguration::LoggingMessageFormatOptions& getOptions() const noexcept {
        return options_;
    }

private:
    // Room beyond the estimate for the items the estimate does not budget
    // exactly (the blanks and markers around the source location), so that
    // no item can ever write past the buffer; fitted fields keep to the estimate.
    static constexpr std::uint64_t kSafetyMargin = 64;

    std::uint64_t estimateLength() const noexcept;
    void LogLineFormatter(std::uint32_t form) const;
    void changeForm(std::uint32_t form) const noexcept;

    const ILogMessage& message_;
    const KelvoConfiguration::LoggingMessageFormatOptions& options_;
    std::uint32_t threadIdWidth_;
    // Not zero-filled: the formatter writes the terminating zero itself and
    // never reads past it.
    mutable char inlineBuffer_[kInlineBufferSize + kSafetyMargin];
    mutable std::unique_ptr<char[]> largeBuffer_;
    mutable std::uint32_t lineForm_ = kFormWithLineEnding;
    mutable char* line_ = nullptr;
    mutable std::uint64_t lineSize_ = 0;
    mutable const char* obfuscatedLine_ = nullptr;
    mutable std::uint64_t obfuscatedLineSize_ = 0;
};

} // namespace KelvoLogging
