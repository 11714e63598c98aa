// An ordered sequence of context patterns, read from the "contexts" table
// array of a contextual-options entry or of a destination table. The set
// applies to a concrete context when it is empty or when one of its patterns
// matches.
#pragma once

#include "CorvaneExport.h"
#include "logging/LoggingContexts.h"

#include <cstddef>
#include <string>
#include <vector>

namespace cpptoml {
class table;
} // namespace cpptoml

namespace KelvoConfiguration {

class KELVO_API LoggingContextsSet {
public:
    LoggingContextsSet() = default;

    void append(LoggingContexts pattern) { patterns_.push_back(std::move(pattern)); }
    bool isEmpty() const noexcept { return patterns_.empty(); }
    std::size_t size() const noexcept { return patterns_.size(); }
    const LoggingContexts& operator[](std::size_t index) const { return patterns_[index]; }
    std::vector<LoggingContexts>::const_iterator begin() const noexcept {
        return patterns_.begin();
    }
    std::vector<LoggingContexts>::const_iterator end() const noexcept { return patterns_.end(); }

    // True when the set is empty or the context matches one of its patterns
    // (tried in order; the first match ends the search).
    bool appliesTo(const LoggingContexts& context) const;
    // Every name written in a pattern's destinations set, inclusive or
    // exclusive, sorted and without repeats.
    std::vector<std::string> getNamesOfDestinationsMentioned() const;

private:
    std::vector<LoggingContexts> patterns_;
};

// The patterns of the table's "contexts" table array, in order; each set a
// pattern leaves without values is inclusive. An absent key gives an empty
// set; a key that is no table array is reported (thrown only inside a
// unit-test scope) and gives an empty set.
KELVO_API LoggingContextsSet getLoggingContextsSetFromTable(const cpptoml::table& table);

} // namespace KelvoConfiguration
