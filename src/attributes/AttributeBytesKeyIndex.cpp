/*
 * Maps non-zero 64-bit keys to attribute pointers it does not own, in one array probed linearly
 * from a hashed start slot. Insert grows the array before it gets too full, so an empty slot
 * always remains to end a probe. Erase closes the gap it makes, since a probe stops at the first
 * empty slot.
 */
#include "attributes/AttributeBytesKeyIndex.h"

#include <algorithm>
#include <bit>

namespace {

constexpr std::size_t kFirstSlots = 16;

} // namespace

std::size_t AttributeBytesKeyIndex::home(std::uint64_t key) const noexcept {
    // Keys of one type differ in their low bits mostly: a multiplicative
    // hash spreads them over the high bits, which pick the slot.
    const std::uint64_t mixed = (key ^ key >> 29) * 0x9E3779B97F4A7C15ull;
    // With 16 slots m_shift is 60, leaving the top four bits, 0 to 15. Before the first rehash it
    // is 64, which is no valid shift, so callers must not get here while the array is empty.
    return static_cast<std::size_t>(mixed >> m_shift);
}

const AttributeBytes* AttributeBytesKeyIndex::Find(std::uint64_t key) const noexcept {
    if (m_count == 0) {
        return nullptr;
    }
    for (std::size_t slot = home(key);; slot = next(slot)) {
        if (m_slots[slot].key == key) {
            return m_slots[slot].attribute;
        }
        if (m_slots[slot].key == 0) {
            return nullptr;
        }
    }
}

bool AttributeBytesKeyIndex::Insert(std::uint64_t key, const AttributeBytes* attribute) {
    // Keeps the array at most three quarters full: 16 slots take 12 keys, and the 13th (52 > 48)
    // doubles them.
    if (4 * (m_count + 1) > 3 * m_slots.size()) {
        rehash(std::max(kFirstSlots, 2 * m_slots.size()));
    }
    std::size_t slot = home(key);
    for (; m_slots[slot].key != 0; slot = next(slot)) {
        if (m_slots[slot].key == key) {
            return false;
        }
    }
    m_slots[slot] = Slot{key, attribute};
    ++m_count;
    return true;
}

void AttributeBytesKeyIndex::Erase(std::uint64_t key) noexcept {
    if (m_count == 0) {
        return;
    }
    std::size_t hole = home(key);
    for (; m_slots[hole].key != key; hole = next(hole)) {
        if (m_slots[hole].key == 0) {
            return;
        }
    }
    // Linear probing without tombstones: the keys after the hole whose home
    // is not between the hole and them move back into it.
    for (std::size_t slot = next(hole); m_slots[slot].key != 0; slot = next(slot)) {
        const std::size_t want = home(m_slots[slot].key);
        // The two forms handle wrapping round the array's end. With the hole at 3 and a key at 5,
        // home 3 moves and home 4 stays; with the hole at 14 and a key at 1, home 14 moves and
        // homes 15 and 0 stay.
        const bool reachable =
            hole <= slot ? (want <= hole || want > slot) : (want <= hole && want > slot);
        if (reachable) {
            m_slots[hole] = m_slots[slot];
            hole = slot;
        }
    }
    m_slots[hole] = Slot{0, nullptr};
    --m_count;
}

void AttributeBytesKeyIndex::Clear() noexcept {
    if (m_count != 0) {
        std::fill(m_slots.begin(), m_slots.end(), Slot{0, nullptr});
        m_count = 0;
    }
}

void AttributeBytesKeyIndex::Reserve(std::size_t count) {
    std::size_t slots = std::max(kFirstSlots, m_slots.size());
    // The same limit as in Insert: 12 keys fit 16 slots, 13 need 32.
    while (3 * slots < 4 * count) {
        slots *= 2;
    }
    if (slots != m_slots.size()) {
        rehash(slots);
    }
}

void AttributeBytesKeyIndex::rehash(std::size_t slots) {
    std::vector<Slot> old(slots, Slot{0, nullptr});
    old.swap(m_slots);
    // Must precede the inserts, which hash with the new shift; slots must be a power of two.
    m_shift = 64 - std::countr_zero(slots);
    m_count = 0;
    for (const Slot& slot : old) {
        if (slot.key != 0) {
            Insert(slot.key, slot.attribute);
        }
    }
}
