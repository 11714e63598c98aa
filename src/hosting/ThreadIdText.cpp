/*
 * Formats a thread id into a fixed buffer as padded hexadecimal and a blank, or leaves the text
 * empty and reports an id that is too wide.
 */
#include "hosting/ThreadIdText.h"

#include "diagnostics/XUnitTestFacility.h"
#include "errors/DebugUtilities.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
// The internal error is shown once per process; a unit-test scope sees it
// every time.
std::atomic<bool> gThreadIdWidthErrorReported{false};
} // namespace

void ThreadIdText::build(std::uint32_t threadId) {
    threadId_ = threadId;
    // Larger than text_, so that any 32-bit id fits whole: eight digits, the blank and the NUL
    // take ten bytes.
    char formatted[16];
    const int length = std::snprintf(formatted, sizeof formatted, "%0*x ",
                                     static_cast<int>(kWidthThreadIdHexValueItself), threadId);
    // Id 0x2c gives "00002c ", length 7, and is copied with its NUL as 8 bytes. Id 0x1000000 gives
    // seven digits and length 8, which is refused.
    if (length > 0 && static_cast<std::size_t>(length) < kBufferSize) {
        std::memcpy(text_, formatted, static_cast<std::size_t>(length) + 1);
        return;
    }
    text_[0] = '\0';
    if (gThreadIdWidthErrorReported.load()) {
        return;
    }
    if (!gGlobalUnitTestFacility.inUnitTestScope()) {
        gThreadIdWidthErrorReported.store(true);
    }
    DebugUtilities::reportErrorForLowLevelUtilities(
        "strcpy_with_size() returned 0. ssThreadIdAsStringPlusDelimiter is '" +
            std::string(formatted) + "' with length " + std::to_string(length) +
            ". Expecting width of Thread ID itself (no prefix or delimiter) to be " +
            std::to_string(kWidthThreadIdHexValueItself) +
            " characters. May need to assume a larger value for kWidthThreadIdHexValueItself on "
            "this platform. This error will only be shown once.",
        "LowLevelUtilities::getThisThreadIdAsStringPlusDelimiter()");
}
