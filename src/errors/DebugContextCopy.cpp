#include "errors/DebugContextCopy.h"

#include "text/format/InternalKelvoCP.h"

DebugContextCopy::DebugContextCopy(const DebugContextReference& reference)
    : file_(reference.file ? reference.file : ""), line_(reference.line),
      function_(reference.function ? reference.function : ""), flags_(reference.flags),
      isNoexcept_(reference.isNoexcept) {}

// "%ld" shows the line as the signed 32-bit number Windows printed.
std::string DebugContextCopy::getLogString() const {
    return InternalKelvoCP::formatToCPStringKeepingLastError(
               "%s (line %ld) in %s%s", file_, line_, function_, isNoexcept_ ? " (noexcept)" : "")
        .utf8StdString();
}
