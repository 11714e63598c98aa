// The reporting hooks of CPException: the log and what() texts of an
// exception, the description of any caught exception, the entry points to the
// exception facility, the guarded debugger break and the C runtime's report
// hook. Each text keeps the thread's last-error value as it found it.
#include "errors/CPException.h"

#include "errors/DebugUtilities.h"
#include "errors/ExceptionFacility.h"
#include "errors/LastErrorPreserver.h"
#include "platform/kernel/Debugger.h"
#include "text/format/ReadableTypeName.h"
#include "text/format/SafeFormatWorker.h"

#include <cstring>
#include <new>
#include <typeinfo>

namespace {

// The longest prefix of text of at most limit bytes that does not end inside
// a UTF-8 sequence. Only the bytes of one sequence (at most three trailing
// ones) are given back, so malformed text is still cut close to the limit.
std::size_t utf8PrefixLength(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) {
        return text.size();
    }
    std::size_t length = limit;
    for (int trailing = 0; trailing < 3 && length > 0; ++trailing) {
        if ((static_cast<unsigned char>(text[length]) & 0xC0) != 0x80) {
            break;
        }
        --length;
    }
    if ((static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        return limit; // not a sequence that was cut: keep every byte allowed
    }
    return length;
}

} // namespace

std::string CPException::getLogString() const {
    const LastErrorPreserver keep;
    const std::string className = getExceptionType();
    const std::string location = getExceptionDebugContext().getLogString();
    const std::string lastError =
        DebugUtilities::formatLastErrorDisplayString(getLastErrorValue(), false);
    InternalKelvoCP::FormatStringBuffer<1024> text;
    InternalKelvoCP::SafeFormatWorker(text,
                                      "%s thrown from %s ('last err' at time of throw: %s): %s",
                                      className, location, lastError, getExceptionMessage());
    return std::string(text.getText());
}

// Fills the buffer with the log text, cut at a character boundary when it is
// too long; false when memory runs out.
bool CPException::buildWhatText() const noexcept {
    try {
        if (!whatBuffer_) {
            whatBuffer_ = std::make_unique<char[]>(kWhatBufferSize);
        }
        whatBuffer_[0] = '\0';
        const std::string text = getLogString();
        const std::size_t length = utf8PrefixLength(text, kWhatBufferSize - 1);
        std::memcpy(whatBuffer_.get(), text.data(), length);
        whatBuffer_[length] = '\0';
        return true;
    } catch (...) {
        return false;
    }
}

// The first caller builds the text; a caller that finds it being built waits
// for the builder. When building fails, the state goes back to empty, so a
// waiting caller tries in its turn.
const char* CPException::what() const noexcept {
    const LastErrorPreserver keep;
    int state = whatState_.load(std::memory_order_acquire);
    while (state != kWhatReady) {
        if (state == kWhatEmpty) {
            if (!whatState_.compare_exchange_weak(state, kWhatBuilding,
                                                  std::memory_order_acquire)) {
                continue;
            }
            const bool built = buildWhatText();
            whatState_.store(built ? kWhatReady : kWhatEmpty, std::memory_order_release);
            whatState_.notify_all();
            return built ? whatBuffer_.get() : "";
        }
        whatState_.wait(kWhatBuilding, std::memory_order_acquire);
        state = whatState_.load(std::memory_order_acquire);
    }
    return whatBuffer_.get();
}

bool CPException::allowForExceptionDebug(const char* className, const std::string& message,
                                         win::DWORD savedLastError,
                                         DebugContextReference&& location) {
    return gGlobalExceptionFacility.allowForExceptionDebug(className, message, savedLastError,
                                                           std::move(location));
}

void CPException::reportAndProcessCaughtException(const std::exception& caught,
                                                  DebugContextReference&& location,
                                                  const std::string& whileText) {
    gGlobalExceptionFacility.reportAndProcessCaughtException(caught, std::move(location),
                                                             whileText);
}

void CPException::reportAndProcessUnknownCaughtException(DebugContextReference&& location,
                                                         const std::string& whileText) {
    gGlobalExceptionFacility.reportAndProcessUnknownCaughtException(std::move(location), whileText);
}

// Each step that may fail falls back to the next: a CPException describes its
// throw site, another exception its what() text, and when neither gives
// anything a fixed sentence ends the description.
std::string CPException::getExceptionDescription(const std::exception& caught) {
    const LastErrorPreserver keep;
    if (dynamic_cast<const std::bad_alloc*>(&caught) != nullptr) {
        return "Object of std::bad_alloc. Out of memory!";
    }
    std::string description = "Object of std::exception";
    try {
        description = "Object of " + InternalKelvoCP::readableTypeName(typeid(caught));
    } catch (...) {
    }
    if (const auto* cpException = dynamic_cast<const CPException*>(&caught)) {
        try {
            description +=
                " thrown from:\n\n" +
                DebugUtilities::getErrorContextAndMessageDescription(
                    cpException->getExceptionDebugContext(), cpException->getLastErrorValue(),
                    std::string(), std::string(), std::string(cpException->getExceptionMessage()));
            return description;
        } catch (...) {
        }
    }
    try {
        const char* text = caught.what();
        if (text != nullptr && *text != '\0') {
            description += "\n\n\t" + std::string(text);
            return description;
        }
    } catch (...) {
    }
    description += "\n\n\tNo additional information available.";
    return description;
}

// Without a debugger the break would end the process, so it is taken only
// when one is attached.
void CPException::SafeDebugBreak() noexcept {
    if (win::IsDebuggerPresent()) {
        win::DebugBreak();
    }
}

int CPException::KelvoCrtDbgReportHook(int, char16_t*, int*) {
    return 1;
}
