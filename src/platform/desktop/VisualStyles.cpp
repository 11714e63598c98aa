/*
 * Reads one text value of the current user's hive and answers TRUE for exactly "1"; a failed read,
 * other text or an exception gives FALSE.
 */
#include "platform/desktop/VisualStyles.h"

#include "platform/registry/RegistryFacts.h"

#include <string>

namespace win {

BOOL IsThemeActive() noexcept {
    try {
        std::u16string text;
        return registry::readFactText(registry::FactHive::CurrentUser, registry::kThemeManagerKey,
                                      u"ThemeActive", text) &&
                       text == u"1"
                   ? TRUE
                   : FALSE;
    } catch (...) {
        return FALSE;
    }
}

} // namespace win
