// The memo tables of the capabilities parser: ordered maps from an element
// name or a path of names to a stored answer, under a label that names the
// table. Keys compare by UTF-16 code unit, case-sensitive; paths part by part,
// a shorter path first when it is a prefix of the other. Stored answers keep
// their addresses for the table's lifetime (map nodes never move), so the
// parser hands out references into them.
//
// A path is looked up without being copied: the comparator also takes a span
// of pointers to the parts, which is what the questions with separate text
// arguments build on the stack.
#pragma once

#include "text/CXString.h"

#include <cstddef>
#include <map>
#include <set>
#include <span>
#include <string_view>
#include <vector>

using KcapPath = std::vector<CXString>;
using KcapPathView = std::span<const CXString* const>;

struct KcapKeyLess {
    using is_transparent = void;

    static std::u16string_view text(const CXString& value) noexcept {
        return {static_cast<const char16_t*>(value), static_cast<std::size_t>(value.GetLength())};
    }
    static std::u16string_view text(const CXString* value) noexcept { return text(*value); }

    bool operator()(const CXString& a, const CXString& b) const noexcept {
        return text(a) < text(b);
    }
    bool operator()(const KcapPath& a, const KcapPath& b) const noexcept { return less(a, b); }
    bool operator()(const KcapPath& a, KcapPathView b) const noexcept { return less(a, b); }
    bool operator()(KcapPathView a, const KcapPath& b) const noexcept { return less(a, b); }

private:
    template <class A, class B>
    static bool less(const A& a, const B& b) noexcept {
        const std::size_t common = a.size() < b.size() ? a.size() : b.size();
        for (std::size_t i = 0; i < common; ++i) {
            const int order = text(a[i]).compare(text(b[i]));
            if (order != 0) {
                return order < 0;
            }
        }
        return a.size() < b.size();
    }
};

using KcapValueSet = std::set<CXString, KcapKeyLess>;

template <class Key, class Value>
class KcapMemoTable {
public:
    explicit KcapMemoTable(const char* label) noexcept : label_(label) {}
    KcapMemoTable(const KcapMemoTable&) = delete;
    KcapMemoTable& operator=(const KcapMemoTable&) = delete;

    const char* label() const noexcept { return label_; }
    std::size_t size() const noexcept { return entries_.size(); }

    // The stored answer, or null when none is stored under key.
    template <class Lookup>
    const Value* find(const Lookup& key) const {
        const auto found = entries_.find(key);
        return found == entries_.end() ? nullptr : &found->second;
    }

    // Stores the answer under key (an answer stored first stays) and hands
    // back the stored one.
    const Value& store(const Key& key, Value answer) {
        return entries_.try_emplace(key, std::move(answer)).first->second;
    }

private:
    const char* label_;
    std::map<Key, Value, KcapKeyLess> entries_;
};
