// Test access to the filter store's private readers and state.
#pragma once

#include "stores/FilterStore.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// Each function passes its arguments straight to one member of the store, so a test sees the
// store's own results. The members are private, so FilterStore has to grant access to this struct
// by its exact name and scope.
struct FilterStoreTestAccess {
    static bool classificationAndRank(FilterStore& store, const CXString& text,
                                      win::DWORD* priority) {
        return store.GetClassificationAndRank(text, priority);
    }
    static CXString priorityToString(FilterStore& store, win::DWORD priority) {
        return store.PriorityToString(priority);
    }
    static int proxyVersion(FilterStore& store, const CXString& text) {
        return store.ProxyInterfaceVersionStringToInt(text);
    }
    static bool checkDependencies(FilterStore& store, const CXString& dllPath,
                                  std::vector<CXString>& dependents) {
        // The second output is required by the call but dropped here; tests judge by the return
        // value and the dependents.
        CXString unused;
        return store.CheckFilterDependencies(dllPath, unused, dependents);
    }
    static std::vector<CXString> listFromXml(FilterStore& store, const CXString& path) {
        return store.GetFilterListFromXml(path);
    }
    // The list is taken by value and moved on, so a test can pass a braced list of literals.
    static bool loadList(FilterStore& store, std::vector<CXString> list) {
        return store.InitializeTargetFilterList(std::move(list));
    }
    static bool applyOverrides(FilterStore& store, const std::vector<CTargetFilter>& overrides) {
        return store.ProcessAddRemoveReplaceActionsForTargetFilterList(overrides);
    }
    static bool parseOverride(FilterStore& store, const CXString& keyPath, CTargetFilter& filter) {
        return store.ParseTargetFilterActionList(keyPath, filter);
    }
    // This refers to the store's own vector, so adding, removing or sorting changes what a kept
    // reference shows.
    static const std::vector<CTargetFilter>& targets(const FilterStore& store) {
        return store.m_targetFilters;
    }
    static const std::vector<CXString>& otherGroupNames(const FilterStore& store) {
        return store.m_otherGroupFilterNames;
    }
    static int group(const FilterStore& store) { return store.m_filterGroup; }
    static bool filled(const FilterStore& store) { return store.m_filled; }
    static bool sorted(const FilterStore& store) { return store.m_sorted; }
};

namespace corvane::testing {

// The length comes from the text and not from a search for a terminator, so a zero character
// inside it would still take part in a comparison.
inline std::u16string textOf(const CXString& text) {
    return std::u16string(static_cast<const win::WCHAR*>(text),
                          static_cast<std::size_t>(text.GetLength()));
}

inline std::vector<std::u16string> textsOf(const std::vector<CXString>& list) {
    std::vector<std::u16string> texts;
    for (const CXString& text : list) {
        texts.push_back(textOf(text));
    }
    return texts;
}

// Each UTF-16 unit is cut to one char, which suits the ASCII texts used in failure messages but
// not other text.
inline std::string narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

// The GUID of a CLSID text, which must convert.
inline win::GUID clsidOf(const char16_t* text) {
    CXString copy(text);
    win::GUID clsid{};
    // EXPECT is needed because ASSERT returns without a value and so works only in void functions.
    // After a failure the test goes on with whatever GUID the conversion left.
    EXPECT_TRUE(FilterStore::StringToCLSID(copy, clsid)) << narrow(text);
    return clsid;
}

} // namespace corvane::testing
