// The source location of a throw, catch, log call or assertion, as pointers to
// literals: building one costs no allocation. DebugContextCopy owns its texts.
#pragma once

#include <cstdint>

struct DebugContextReference {
    const char* file;     // source path, a literal that outlives the record
    std::uint32_t line;   // line number of the site
    const char* function; // enclosing function's name, a literal
    std::uint64_t flags;  // KC_ categories of the event
    bool isNoexcept;      // a catch inside a function that must not throw

    constexpr DebugContextReference(const char* sourceFile, std::uint32_t sourceLine,
                                    const char* functionName, std::uint64_t categoryFlags) noexcept
        : file(sourceFile), line(sourceLine), function(functionName), flags(categoryFlags),
          isNoexcept(false) {}

    // ORs categories into the flags; addOptions is the same operation under the
    // name the family's other modules use.
    constexpr DebugContextReference& addFlags(std::uint64_t moreFlags) noexcept {
        flags |= moreFlags;
        return *this;
    }
    constexpr DebugContextReference& addOptions(std::uint64_t moreFlags) noexcept {
        return addFlags(moreFlags);
    }
};
