#include "errors/DebugContextCopy.h"

#include "errors/LastErrorPreserver.h"

DebugContextCopy::DebugContextCopy(const DebugContextReference& reference)
    : file_(reference.file ? reference.file : ""), line_(reference.line),
      function_(reference.function ? reference.function : ""), flags_(reference.flags),
      isNoexcept_(reference.isNoexcept) {}

std::string DebugContextCopy::getLogString() const {
    LastErrorPreserver keep;
    std::string text = file_;
    text += " (line ";
    // The line is written as a signed 32-bit number, as "%ld" shows it.
    text += std::to_string(static_cast<std::int32_t>(line_));
    text += ") in ";
    text += function_;
    if (isNoexcept_) {
        text += " (noexcept)";
    }
    return text;
}
