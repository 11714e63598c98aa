// AttributeBytesRawListIterator: a position in an AttributeBytesRawList, the
// byte offset of the next attribute state to decode (0 is the first). Only
// the raw list makes positioned iterators; a change to the list leaves
// existing iterators' offsets as they were.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesListIterator.h"

#include <cstdint>

class KELVO_API AttributeBytesRawListIterator final : public AttributeBytesListIterator {
public:
    AttributeBytesRawListIterator(const AttributeBytesRawListIterator& other) = default;
    AttributeBytesRawListIterator& operator=(const AttributeBytesRawListIterator& other) = default;
    ~AttributeBytesRawListIterator() override;

protected:
    friend class AttributeBytesRawList;
    explicit AttributeBytesRawListIterator(unsigned int offset) noexcept : m_offset(offset) {}

private:
    std::uint32_t m_offset;
};
