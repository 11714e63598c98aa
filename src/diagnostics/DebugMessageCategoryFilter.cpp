/*
 * Builds a category filter from the global logging configuration and tests message masks against
 * it; a filter keeps the values it was built with, so a later configuration change needs a new
 * one.
 */
#include "diagnostics/DebugMessageCategoryFilter.h"

#include "configuration/RuntimeConfiguration.h"
#include "logging/DebugLoggingCategories.h"
#include "logging/LoggingConfiguration.h"

DebugMessageCategoryFilter DebugMessageCategoryFilter::OfLoggingConfiguration() {
    // The superset of every destination's options: a category some
    // destination takes is allowed.
    const KelvoConfiguration::LoggingOptions& superset =
        gGlobalRuntimeConfiguration.getLoggingConfiguration().getSupersetLoggingOptions();
    return DebugMessageCategoryFilter(superset.getAllowedCategories(),
                                      superset.isRequireOnlySubsetOfCategories());
}

bool DebugMessageCategoryFilter::Allows(std::uint64_t categories,
                                        bool tracingEnabled) const noexcept {
    // Tested first, so KC_ERR cannot let a trace message through while tracing is off.
    if (!tracingEnabled && (categories & KC_TRACE) != 0) {
        return false;
    }
    const std::uint64_t allowed = m_allowedCategories & categories;
    if ((allowed & KC_ERR) != 0 || allowed == categories) {
        return true;
    }
    // If no error bit is involved, allowed 6 and mask 3 leave 2, not the whole mask, so the switch
    // decides.
    return m_requireOnlySubset && allowed != 0;
}
