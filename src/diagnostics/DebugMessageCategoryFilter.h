// DebugMessageCategoryFilter: which KC_ category masks the debug layer lets
// through, from the allowed categories and the require-only-subset switch of
// the logging configuration's destinations taken together (their superset
// options). The rule, for a message mask m and a = allowed AND m:
//   - KC_TRACE in m while tracing is disabled: refused;
//   - a holds KC_ERR, or a equals m (so a mask of 0 always passes): allowed;
//   - otherwise allowed exactly when only a subset is required and a is not 0.
#pragma once

#include "CorvaneExport.h"

#include <cstdint>

class KELVO_API DebugMessageCategoryFilter {
public:
    constexpr DebugMessageCategoryFilter(std::uint64_t allowedCategories,
                                         bool requireOnlySubset) noexcept
        : m_allowedCategories(allowedCategories), m_requireOnlySubset(requireOnlySubset) {}

    // The filter of the global logging configuration's destinations.
    static DebugMessageCategoryFilter OfLoggingConfiguration();

    bool Allows(std::uint64_t categories, bool tracingEnabled) const noexcept;
    std::uint64_t GetAllowedCategories() const noexcept { return m_allowedCategories; }

private:
    std::uint64_t m_allowedCategories;
    bool m_requireOnlySubset;
};
