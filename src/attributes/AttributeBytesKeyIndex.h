// AttributeBytesKeyIndex: the indexed list's hash index of its identifiers by
// number: exact index keys (AttributeBytesIndexKey orders, never 0) to the
// attributes that hold them, open-addressed in one array. A look-up is one or
// two probes of that array instead of a search through the sorted entries,
// and an identifier added out of order is checked against all others at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class AttributeBytes;

class AttributeBytesKeyIndex {
public:
    // False, nothing changed, when key is already there.
    bool Insert(std::uint64_t key, const AttributeBytes* attribute);
    // Null when key is not there.
    const AttributeBytes* Find(std::uint64_t key) const noexcept;
    void Erase(std::uint64_t key) noexcept;
    void Clear() noexcept;
    // Room for count keys without growing.
    void Reserve(std::size_t count);

private:
    struct Slot {
        std::uint64_t key; // 0: empty
        const AttributeBytes* attribute;
    };

    // The slot where a key's probe starts: Fibonacci hashing, the high bits.
    std::size_t home(std::uint64_t key) const noexcept;
    std::size_t next(std::size_t slot) const noexcept { return (slot + 1) & (m_slots.size() - 1); }
    void rehash(std::size_t slots);

    std::vector<Slot> m_slots; // a power of two in size, at most three quarters full
    std::size_t m_count = 0;
    int m_shift = 64; // the high bits of a hash that pick one of the slots
};
