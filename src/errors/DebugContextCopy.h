// The owning copy of a DebugContextReference that an exception keeps for its life.
#pragma once

#include "CorvaneExport.h"
#include "errors/DebugContextReference.h"

#include <cstdint>
#include <string>

class KELVO_API DebugContextCopy {
public:
    explicit DebugContextCopy(const DebugContextReference& reference);

    const std::string& file() const noexcept { return file_; }
    std::uint32_t line() const noexcept { return line_; }
    const std::string& function() const noexcept { return function_; }
    std::uint64_t flags() const noexcept { return flags_; }
    bool isNoexcept() const noexcept { return isNoexcept_; }

    // "<file> (line <n>) in <function>[ (noexcept)]"; never throws for formatting
    // faults and keeps the thread's last-error value.
    std::string getLogString() const;

private:
    std::string file_;
    std::uint32_t line_;
    std::string function_;
    std::uint64_t flags_;
    bool isNoexcept_;
};
