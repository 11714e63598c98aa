// AttributeBytesIndexedListIterator: a position in an AttributeBytesIndexedList,
// an entry of its map or the end. It stays usable while its entry stays in
// the list. Only the list makes positioned iterators.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytes.h"
#include "attributes/AttributeBytesIdCompare.h"
#include "attributes/AttributeBytesListIterator.h"
#include "text/memory/KlvSharedPtr.h"

#include <map>

// The indexed list's entries: each key refers, without owning it, to the
// identifier inside its own entry's attribute.
using AttributeBytesIndexedEntries =
    std::map<KlvSharedPtr<AttributeBytesId>, KlvSharedPtr<AttributeBytes>, AttributeBytesIdCompare>;

class KELVO_API AttributeBytesIndexedListIterator final : public AttributeBytesListIterator {
public:
    AttributeBytesIndexedListIterator(const AttributeBytesIndexedListIterator& other) = default;
    AttributeBytesIndexedListIterator&
    operator=(const AttributeBytesIndexedListIterator& other) = default;
    ~AttributeBytesIndexedListIterator() override;

protected:
    friend class AttributeBytesIndexedList;
    explicit AttributeBytesIndexedListIterator(
        AttributeBytesIndexedEntries::const_iterator position)
        : m_position(position) {}

private:
    AttributeBytesIndexedEntries::const_iterator m_position;
};
