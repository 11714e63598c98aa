#include "logging/LoggingContextsSet.h"

#include "configuration/ConfigurationKeyTables.h"

#include "platform/toml/CppToml.h"

#include <algorithm>
#include <iterator>

namespace KelvoConfiguration {

bool LoggingContextsSet::appliesTo(const LoggingContexts& context) const {
    return patterns_.empty() || std::any_of(patterns_.begin(), patterns_.end(),
                                            [&context](const LoggingContexts& pattern) {
                                                return context.matches(pattern);
                                            });
}

std::vector<std::string> LoggingContextsSet::getNamesOfDestinationsMentioned() const {
    std::vector<std::string> names;
    for (const LoggingContexts& pattern : patterns_) {
        std::vector<std::string> mentioned = pattern.destinations.values;
        std::sort(mentioned.begin(), mentioned.end());
        // A pattern's own repeats are dropped too, so each name is listed once.
        mentioned.erase(std::unique(mentioned.begin(), mentioned.end()), mentioned.end());
        std::vector<std::string> merged;
        std::set_union(names.begin(), names.end(), mentioned.begin(), mentioned.end(),
                       std::back_inserter(merged));
        names = std::move(merged);
    }
    return names;
}

LoggingContextsSet getLoggingContextsSetFromTable(const cpptoml::table& table) {
    LoggingContextsSet set;
    const std::string& key = getContextualOptionsKeyName(kContextualOptionsKeyContexts);
    if (!table.contains(key)) {
        return set;
    }
    const std::shared_ptr<cpptoml::table_array> patterns = table.get_table_array(key);
    if (!patterns) {
        reportTomlKeyIsNotAnArrayOfTables(key);
        return set;
    }
    for (const std::shared_ptr<cpptoml::table>& patternTable : patterns->get()) {
        // Read into a record of its own and taken over by an empty one, so a
        // set left without values is inclusive whatever the text said.
        const LoggingContexts read(*patternTable);
        LoggingContexts pattern;
        pattern.applySpecifiedContextValues(read);
        set.append(std::move(pattern));
    }
    return set;
}

} // namespace KelvoConfiguration
