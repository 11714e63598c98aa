// One set of a process-context record: the listed values and whether they are
// the ones allowed (inclusive) or the ones excluded. In a concrete context the
// set is inclusive and holds the actual values; in a pattern an empty set
// accepts anything. T is an enumeration value or a std::string; strings
// compare byte by byte, so case matters.
#pragma once

#include <algorithm>
#include <vector>

namespace KelvoConfiguration {

template <class T>
struct ContextValueSet {
    bool inclusive = true;
    // In insertion order.
    std::vector<T> values;

    // Whether this concrete set is accepted by the pattern's set: an empty
    // pattern accepts; with the same flag every value here must be listed
    // there; with different flags none of them may be.
    bool isAcceptedBy(const ContextValueSet& pattern) const {
        if (pattern.values.empty()) {
            return true;
        }
        const bool mustBeListed = inclusive == pattern.inclusive;
        return std::all_of(values.begin(), values.end(),
                           [&](const T& value) { return pattern.lists(value) == mustBeListed; });
    }

    bool lists(const T& value) const {
        return std::find(values.begin(), values.end(), value) != values.end();
    }

    // Same flag and the same values in any order, each as often.
    bool isSameSetAs(const ContextValueSet& other) const {
        if (inclusive != other.inclusive) {
            return false;
        }
        if (values == other.values) {
            return true;
        }
        return sortedCopy(values) == sortedCopy(other.values);
    }

    // Takes over the source's flag and values when it has values.
    void takeOverIfListed(const ContextValueSet& source) {
        if (!source.values.empty()) {
            inclusive = source.inclusive;
            values = source.values;
        }
    }

private:
    static std::vector<T> sortedCopy(const std::vector<T>& values) {
        std::vector<T> copy(values);
        std::sort(copy.begin(), copy.end());
        return copy;
    }
};

} // namespace KelvoConfiguration
