/*
 * Stores attributes as one run of encoded bytes and decodes them one at a time as a caller walks
 * it. Adding an attribute appends its encoding, and a walk passes an iterator's byte offset to
 * decodeAt, which returns the attribute and moves the offset to the next. Callers with a generic
 * iterator go through a checked cast first. Export puts a signature before the bytes; import
 * checks it and takes the rest unread. Code that changes the bytes must also update m_length,
 * because walks are bounded by it.
 */
#include "attributes/AttributeBytesRawList.h"

#include "attributes/AttributeBytesIndexedList.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"

#include <algorithm>

namespace {

[[noreturn]] void throwWrongIterator() {
    kelvoThrow<CPExceptionAttributeValueTypeMismatch>(
        KELVO_THROW_SITE("CPExceptionAttributeValueTypeMismatch",
                         "AttributeBytesRawList::GetRawListIteratorFromGenericIterator"),
        "Incoming AttributeBytesListIterator is the wrong type for this class!");
}

[[noreturn]] void throwAtEnd() {
    kelvoThrow<CPExceptionIndexOutOfBounds>(
        KELVO_THROW_SITE("CPExceptionIndexOutOfBounds", "AttributeBytesRawList::GetNext"),
        "Invalid iterator supplied!");
}

} // namespace

AttributeBytesRawList::AttributeBytesRawList(const ByteBuffer& state) {
    ImportAttributeBytesRawListState(state);
}

AttributeBytesRawList::AttributeBytesRawList(const AttributeBytesRawList& other)
    : AttributeBytesList(other), m_encoded(other.m_encoded), m_length(other.m_length) {}

AttributeBytesRawList& AttributeBytesRawList::operator=(const AttributeBytesRawList& other) {
    if (&other != this) {
        m_encoded = other.m_encoded;
        m_length = other.m_length;
    }
    return *this;
}

AttributeBytesRawList::~AttributeBytesRawList() = default;

bool AttributeBytesRawList::operator==(const AttributeBytesRawList& other) const noexcept {
    // The sizes are compared first because this form of std::equal reads as many bytes from the
    // second buffer as the first one holds, and would run past the end of a shorter one.
    return m_encoded.size() == other.m_encoded.size() &&
           std::equal(m_encoded.begin(), m_encoded.end(), other.m_encoded.begin());
}

bool AttributeBytesRawList::LengthIsExactlyOne() const {
    if (m_length == 0) {
        return false;
    }
    // A local offset stands in for an iterator. If the list has 20 bytes and the first attribute
    // takes 12, the offset ends at 12 and the answer is false; if it takes all 20, the answer is
    // true. A first attribute that can't be decoded raises the decoder's exception instead of
    // giving an answer.
    std::uint32_t offset = 0;
    (void)decodeAt(offset);
    return offset >= m_length;
}

std::unique_ptr<AttributeBytesListIterator> AttributeBytesRawList::GetIterator() const {
    // Uses new directly because the iterator's constructor is protected and open to this class as
    // a friend; std::make_unique could not call it.
    return std::unique_ptr<AttributeBytesListIterator>(new AttributeBytesRawListIterator(0));
}

AttributeBytesRawListIterator AttributeBytesRawList::GetRawListIterator() const noexcept {
    return AttributeBytesRawListIterator(0);
}

bool AttributeBytesRawList::IsValid(const AttributeBytesListIterator& iterator) const {
    return IsValidRawListIterator(GetRawListIteratorFromGenericIterator(iterator));
}

bool AttributeBytesRawList::IsValidRawListIterator(
    const AttributeBytesRawListIterator& iterator) const noexcept {
    // An offset equal to m_length is the end position, so an empty list has no valid iterator. The
    // test looks at the offset alone: an iterator doesn't record which list it came from.
    return iterator.m_offset < m_length;
}

AttributeBytes
AttributeBytesRawList::GetNextAttributeBytes(AttributeBytesListIterator& iterator) const {
    // Copies the attribute out of the shared pointer, which is released when the call returns.
    return AttributeBytes(*GetNextAttributeBytesSharedPtr(iterator));
}

KlvSharedPtr<AttributeBytes>
AttributeBytesRawList::GetNextAttributeBytesSharedPtr(AttributeBytesListIterator& iterator) const {
    return GetNextAttributeBytesFromRawListIterator(
        GetRawListIteratorFromGenericIterator(iterator));
}

KlvSharedPtr<AttributeBytes> AttributeBytesRawList::GetNextAttributeBytesFromRawListIterator(
    AttributeBytesRawListIterator& iterator) const {
    // Hands over the iterator's own offset by reference, which is how the caller's iterator moves
    // on.
    return decodeAt(iterator.m_offset);
}

KlvSharedPtr<AttributeBytes> AttributeBytesRawList::decodeAt(std::uint32_t& offset) const {
    if (offset >= m_length) {
        throwAtEnd();
    }
    const unsigned char* position = m_encoded.data() + offset;
    unsigned int remaining = m_length - offset;
    KlvSharedPtr<AttributeBytes> attribute =
        AttributeBytes::WalkBufferToCreateAttributeBytes(position, remaining);
    // The decoder lowers remaining by what it used, so the next start is counted back from the
    // end. With m_length 30 and offset 10, remaining starts at 20; an attribute of 8 bytes leaves
    // 12, and the offset becomes 18. Assigning it last keeps the iterator in place when decoding
    // throws.
    offset = m_length - remaining;
    return attribute;
}

ByteBuffer AttributeBytesRawList::GetAttributeBytesRawListState() const {
    ByteBuffer state = ByteBuffer::createFromLongValue(static_cast<win::LONG>(kSignature));
    // Room for the whole state is set aside first, so the append need not grow the buffer again.
    state.reserve(state.size() + m_encoded.size());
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
    // The walk has already moved position past the signature and taken its four bytes off
    // remaining: a state of 30 bytes leaves 26 to copy. A state that is just the signature gives
    // an empty list.
    m_encoded.assign(position, position + remaining);
    syncLength();
}

void AttributeBytesRawList::AddAttributeBytes(const AttributeBytes& attribute) {
    attribute.AppendAttributeBytesState(m_encoded);
    syncLength();
}

// The pointer must hold an attribute. Its encoding is copied into the list, so the pointer isn't
// kept.
void AttributeBytesRawList::AddAttributeBytes(const KlvSharedPtr<AttributeBytes>& attribute) {
    AddAttributeBytes(*attribute);
}

void AttributeBytesRawList::DeleteAllAttributeBytes() noexcept {
    m_encoded.clear();
    m_length = 0;
}

void AttributeBytesRawList::ImportFromIndexedList(const AttributeBytesIndexedList& list) {
    DeleteAllAttributeBytes();
    for (AttributeBytesIndexedListIterator it = list.GetIndexedListIterator();
         list.IsValidIndexedListIterator(it); list.IncrementIndexedListIterator(it)) {
        list.GetAttributeBytesRefFromIndexedListIterator(it).AppendAttributeBytesState(m_encoded);
        // Done after each attribute, not once after the loop, so that m_length covers those
        // already encoded if a later one throws.
        syncLength();
    }
}

void AttributeBytesRawList::AttributeBytesDump(
    DumpArgs /*arguments*/, const IAttributeBytesDebugDisplayHelper& /*display*/) const {}

// Returns a reference to the caller's own object, not a copy, so that advancing the result
// advances the iterator the caller passed in.
AttributeBytesRawListIterator& AttributeBytesRawList::GetRawListIteratorFromGenericIterator(
    AttributeBytesListIterator& iterator) const {
    auto* raw = dynamic_cast<AttributeBytesRawListIterator*>(&iterator);
    if (raw == nullptr) {
        throwWrongIterator();
    }
    return *raw;
}

const AttributeBytesRawListIterator& AttributeBytesRawList::GetRawListIteratorFromGenericIterator(
    const AttributeBytesListIterator& iterator) const {
    const auto* raw = dynamic_cast<const AttributeBytesRawListIterator*>(&iterator);
    if (raw == nullptr) {
        throwWrongIterator();
    }
    return *raw;
}

// Must run after a change to m_encoded. A stale, smaller m_length would hide the newest attributes
// from walks, and a larger one would let decodeAt read beyond the buffer.
void AttributeBytesRawList::syncLength() noexcept {
    m_length = static_cast<std::uint32_t>(m_encoded.size());
}
