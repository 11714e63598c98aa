#include "diagnostics/DebugMessageCategoryFilter.h"

#include "hosting/DebugLoggingCategories.h"

DebugMessageCategoryFilter DebugMessageCategoryFilter::OfLoggingConfiguration() {
    // The logging configuration does not hold destinations yet (its least
    // form), and the superset of no destination's options allows no category.
    return DebugMessageCategoryFilter(0, false);
}

bool DebugMessageCategoryFilter::Allows(std::uint64_t categories,
                                        bool tracingEnabled) const noexcept {
    if (!tracingEnabled && (categories & KC_TRACE) != 0) {
        return false;
    }
    const std::uint64_t allowed = m_allowedCategories & categories;
    if ((allowed & KC_ERR) != 0 || allowed == categories) {
        return true;
    }
    return m_requireOnlySubset && allowed != 0;
}
