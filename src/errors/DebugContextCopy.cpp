#include "errors/DebugContextCopy.h"

#include "text/format/SafeFormatWorker.h"

DebugContextCopy::DebugContextCopy(const DebugContextReference& reference)
    : file_(reference.file ? reference.file : ""), line_(reference.line),
      function_(reference.function ? reference.function : ""), flags_(reference.flags),
      isNoexcept_(reference.isNoexcept) {}

// "%ld" shows the line as the signed 32-bit number Windows printed. The safe
// worker never throws for a formatting fault and keeps the last-error value.
std::string DebugContextCopy::getLogString() const {
    InternalKelvoCP::FormatBuffer buffer;
    InternalKelvoCP::SafeFormatWorker(buffer, "%s (line %ld) in %s%s", file_,
                                      static_cast<std::int32_t>(line_), function_,
                                      isNoexcept_ ? " (noexcept)" : "");
    return std::string(buffer.getText());
}
