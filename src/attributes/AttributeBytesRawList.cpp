#include "attributes/AttributeBytesRawList.h"

#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"

#include <algorithm>

AttributeBytesRawList::AttributeBytesRawList(const ByteBuffer& state) {
    ImportAttributeBytesRawListState(state);
}

AttributeBytesRawList::~AttributeBytesRawList() = default;

bool AttributeBytesRawList::operator==(const AttributeBytesRawList& other) const noexcept {
    return m_encoded.size() == other.m_encoded.size() &&
           std::equal(m_encoded.begin(), m_encoded.end(), other.m_encoded.begin());
}

void AttributeBytesRawList::DeleteAllAttributeBytes() noexcept {
    m_encoded.clear();
    m_length = 0;
}

ByteBuffer AttributeBytesRawList::GetAttributeBytesRawListState() const {
    ByteBuffer state = ByteBuffer::createFromLongValue(static_cast<win::LONG>(kSignature));
    state.append(m_encoded);
    return state;
}

void AttributeBytesRawList::ImportAttributeBytesRawListState(const ByteBuffer& state) {
    const unsigned char* position = state.data();
    unsigned int remaining = state.getDword();
    const auto signature =
        static_cast<std::uint32_t>(ByteBuffer::WalkBufferToGetLong(position, remaining));
    if (signature != kSignature) {
        kelvoThrow<CPExceptionMissingOrBadAttributeBytesFormat>(
            KELVO_THROW_SITE("CPExceptionMissingOrBadAttributeBytesFormat",
                             "AttributeBytesRawList::ImportAttributeBytesRawListState"),
            "Import request ignored. This expected signature is missing or doesn't match.");
    }
    m_encoded.assign(position, position + remaining);
    m_length = m_encoded.getDword();
}
