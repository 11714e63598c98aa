// The text by which log lines name a thread: its id in six zero-filled
// lower-case hexadecimal digits and one blank ("00002c "). Each thread builds
// its own once (LowLevelUtilities::getThisThreadIdAsStringPlusDelimiter).
#pragma once

#include "CorvaneExport.h"

#include <cstddef>
#include <cstdint>

class KELVO_API ThreadIdText {
public:
    // Hex digits of the id itself, without prefix or delimiter.
    static constexpr std::size_t kWidthThreadIdHexValueItself = 6;
    // The digits, the blank and the terminating NUL.
    static constexpr std::size_t kBufferSize = kWidthThreadIdHexValueItself + 2;

    // Records the id and builds its text. An id that needs more digits than
    // kWidthThreadIdHexValueItself leaves the text empty and is an internal
    // error: thrown inside a unit-test scope, otherwise ignored after being
    // marked as reported once for the process.
    void build(std::uint32_t threadId);

    const char* text() const noexcept { return text_; }
    bool empty() const noexcept { return text_[0] == '\0'; }
    std::uint32_t threadId() const noexcept { return threadId_; }

private:
    std::uint32_t threadId_ = 0;
    char text_[kBufferSize] = {};
};
