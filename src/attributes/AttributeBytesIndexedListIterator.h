// AttributeBytesIndexedListIterator: a position in an AttributeBytesIndexedList,
// an entry or the end. It stays usable while its entry stays in the list:
// it remembers the attribute it stands on and the index where that was, and
// finds the attribute again when entries were added or deleted before it.
// Only the list makes positioned iterators.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytes.h"
#include "attributes/AttributeBytesIndexKey.h"
#include "attributes/AttributeBytesListIterator.h"
#include "text/memory/KlvSharedPtr.h"

#include <cstddef>
#include <vector>

// One entry of the indexed list: the attribute and the key of its identifier,
// kept inline so that a search need not reach the identifier.
struct AttributeBytesIndexedEntry {
    AttributeBytesIndexKey key;
    KlvSharedPtr<AttributeBytes> attribute;
};

// The indexed list's entries, sorted by ascending identifier (the LessThan of
// the attributes' own identifiers, which are the keys), one per identifier.
using AttributeBytesIndexedEntries = std::vector<AttributeBytesIndexedEntry>;

class KELVO_API AttributeBytesIndexedListIterator final : public AttributeBytesListIterator {
public:
    AttributeBytesIndexedListIterator(const AttributeBytesIndexedListIterator& other) = default;
    AttributeBytesIndexedListIterator&
    operator=(const AttributeBytesIndexedListIterator& other) = default;
    ~AttributeBytesIndexedListIterator() override;

protected:
    friend class AttributeBytesIndexedList;
    // At index of entries (the end when index is past the last entry).
    AttributeBytesIndexedListIterator(const AttributeBytesIndexedEntries& entries,
                                      std::size_t index) noexcept
        : m_attribute(index < entries.size() ? entries[index].attribute.get() : nullptr),
          m_index(index) {}

private:
    // The attribute stood on (compared, never read, by the list), null at the
    // end; and where it was last seen.
    const AttributeBytes* m_attribute;
    std::size_t m_index;
};
