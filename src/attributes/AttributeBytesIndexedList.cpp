#include "attributes/AttributeBytesIndexedList.h"

#include "attributes/AttributeBytesRawList.h"
#include "attributes/NoCoreDllsAttributeBytesDebugDisplayHelper.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace {

// The smallest attribute state worth reserving an entry for: a feature id
// with an integer, the most common setting. An import reserves at most one
// entry per that many bytes and gives back what a list of larger attributes
// (nested lists) left unused.
constexpr unsigned int kTypicalAttributeStateSize = 11;
// A bound on that reserve, so a large state grows as it decodes instead.
constexpr std::size_t kMostEntriesReserved = 65536;
// What a state is written into first: room for settings of a few words of
// text on average, so that a typical list is written without growing.
constexpr std::size_t kTypicalSettingStateSize = 24;

void appendSignature(ByteBuffer& out, std::uint32_t signature) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<unsigned char>(signature >> shift));
    }
}

// Reads a list signature; fewer than 4 bytes raise CPExceptionNotEnoughBytesForDesiredDataType,
// another signature CPExceptionMissingOrBadAttributeBytesFormat.
void checkSignature(const unsigned char*& position, unsigned int& remaining,
                    std::uint32_t expected) {
    const auto signature =
        static_cast<std::uint32_t>(ByteBuffer::WalkBufferToGetLong(position, remaining));
    if (signature != expected) {
        kelvoThrow<CPExceptionMissingOrBadAttributeBytesFormat>(
            KELVO_THROW_SITE("CPExceptionMissingOrBadAttributeBytesFormat",
                             "AttributeBytesIndexedList::ImportAttributeBytesIndexedListState"),
            "Import request ignored. This expected signature is missing or doesn't match.");
    }
}

// The identifier of a stored entry; entries never hold an empty pointer
// (adding refuses one), which the compiler is told so as not to test again.
const AttributeBytesId& keyOf(const KlvSharedPtr<AttributeBytes>& entry) noexcept {
    const AttributeBytes* attribute = entry.get();
    if (attribute == nullptr) {
        __builtin_unreachable();
    }
    return attribute->GetAttributeBytesId();
}

[[noreturn]] void throwWrongIterator() {
    kelvoThrow<CPExceptionAttributeValueTypeMismatch>(
        KELVO_THROW_SITE("CPExceptionAttributeValueTypeMismatch",
                         "AttributeBytesIndexedList::GetIndexedListIteratorFromGenericIterator"),
        "Incoming AttributeBytesListIterator is the wrong type for this class!");
}

} // namespace

AttributeBytesIndexedList::AttributeBytesIndexedList(const ByteBuffer& state) {
    ImportAttributeBytesIndexedListState(state);
}

AttributeBytesIndexedList::AttributeBytesIndexedList(const AttributeBytesIndexedList& other)
    : AttributeBytesList(other), m_entries(other.m_entries) {}

AttributeBytesIndexedList&
AttributeBytesIndexedList::operator=(const AttributeBytesIndexedList& other) {
    if (&other != this) {
        m_entries = other.m_entries;
    }
    return *this;
}

AttributeBytesIndexedList::~AttributeBytesIndexedList() = default;

void AttributeBytesIndexedList::GetAttributeBytesIndexedListState(ByteBuffer& out) const {
    // The bytes of the signature followed by the raw-list state of the
    // entries in order, written into one buffer sized for typical settings
    // (no intermediate raw list); out changes only once all is written.
    ByteBuffer state;
    state.reserve(8 + kTypicalSettingStateSize * m_entries.size());
    appendSignature(state, kSignature);
    appendSignature(state, AttributeBytesRawList::kSignature);
    for (const auto& entry : m_entries) {
        entry->AppendAttributeBytesState(state);
    }
    out.swap(state);
}

void AttributeBytesIndexedList::ImportAttributeBytesIndexedListState(const ByteBuffer& state) {
    // Both signatures are checked before the list is emptied; the attributes
    // are then decoded in place, as a raw list of the bytes would decode them.
    const unsigned char* position = state.data();
    unsigned int remaining = state.getDword();
    checkSignature(position, remaining, kSignature);
    checkSignature(position, remaining, AttributeBytesRawList::kSignature);
    DeleteAllAttributeBytes();
    m_entries.reserve(
        std::min<std::size_t>(remaining / kTypicalAttributeStateSize, kMostEntriesReserved));
    while (remaining > 0) {
        AddAttributeBytes(AttributeBytes::WalkBufferToCreateAttributeBytes(position, remaining));
    }
    if (m_entries.capacity() > 2 * m_entries.size()) {
        m_entries.shrink_to_fit();
    }
}

void AttributeBytesIndexedList::ImportFromRawList(const AttributeBytesRawList& raw) {
    DeleteAllAttributeBytes();
    for (AttributeBytesRawListIterator it = raw.GetRawListIterator();
         raw.IsValidRawListIterator(it);) {
        AddAttributeBytes(raw.GetNextAttributeBytesFromRawListIterator(it));
    }
}

const AttributeBytes*
AttributeBytesIndexedList::GetAttributeBytesPtr(const AttributeBytesId& identifier) const {
    const auto entry = FindAttributeBytes(identifier);
    return entry == m_entries.end() ? nullptr : entry->get();
}

const AttributeBytes&
AttributeBytesIndexedList::GetAttributeBytesRef(const AttributeBytesId& identifier) const {
    const AttributeBytes* attribute = GetAttributeBytesPtr(identifier);
    if (attribute == nullptr) {
        kelvoThrow<CPExceptionFeatureNotFound>(
            KELVO_THROW_SITE("CPExceptionFeatureNotFound",
                             "AttributeBytesIndexedList::GetAttributeBytesRef"),
            "Request for a non-existent attribute (%s)! Consider using the 'xxxPtr' method, "
            "instead, and check the return code.",
            identifier.DisplayStringForAttributeBytesId(
                NoCoreDllsAttributeBytesDebugDisplayHelper()));
    }
    return *attribute;
}

void AttributeBytesIndexedList::AddAttributeBytes(const KlvSharedPtr<AttributeBytes>& attribute) {
    const AttributeBytesId& key =
        AttributeBytesList::heldAttribute(attribute, "AttributeBytesIndexedList")
            .GetAttributeBytesId();
    // A stored list arrives in ascending order: an identifier beyond the
    // last goes to the end without a search.
    if (m_entries.empty() || keyOf(m_entries.back()).LessThan(key)) {
        m_entries.push_back(attribute);
        return;
    }
    const std::size_t position = LowerBound(key);
    if (position != m_entries.size() && !key.LessThan(keyOf(m_entries[position]))) {
        kelvoThrow<CPExceptionDuplicateAttributeId>(
            KELVO_THROW_SITE("CPExceptionDuplicateAttributeId",
                             "AttributeBytesIndexedList::AddAttributeBytes"),
            "An entry already exists in the list for=%s! Insertion failed!\r\n",
            attribute->DisplayStringForAttributeBytes(
                NoCoreDllsAttributeBytesDebugDisplayHelper()));
    }
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(position), attribute);
}

void AttributeBytesIndexedList::AddAttributeBytes(const AttributeBytes& attribute) {
    AddAttributeBytes(KlvSharedPtr<AttributeBytes>(new AttributeBytes(attribute)));
}

void AttributeBytesIndexedList::SetAttributeBytes(const AttributeBytesId& identifier,
                                                  const AttributeBytesValue& value) {
    KlvSharedPtr<AttributeBytes> attribute(new AttributeBytes(identifier, value));
    (void)DeleteAttributesBytes(identifier);
    AddAttributeBytes(attribute);
}

bool AttributeBytesIndexedList::DeleteAttributesBytes(const AttributeBytesId& identifier) {
    const auto entry = FindAttributeBytes(identifier);
    if (entry == m_entries.end()) {
        return false;
    }
    m_entries.erase(entry);
    return true;
}

void AttributeBytesIndexedList::DeleteAllAttributeBytes() noexcept {
    m_entries.clear();
}

std::unique_ptr<AttributeBytesListIterator> AttributeBytesIndexedList::GetIterator() const {
    return std::unique_ptr<AttributeBytesListIterator>(
        new AttributeBytesIndexedListIterator(m_entries, 0));
}

AttributeBytesIndexedListIterator AttributeBytesIndexedList::GetIndexedListIterator() const {
    return AttributeBytesIndexedListIterator(m_entries, 0);
}

bool AttributeBytesIndexedList::IsValid(const AttributeBytesListIterator& iterator) const {
    return IsValidIndexedListIterator(GetIndexedListIteratorFromGenericIterator(iterator));
}

bool AttributeBytesIndexedList::IsValidIndexedListIterator(
    const AttributeBytesIndexedListIterator& iterator) const {
    return PositionOf(iterator) != m_entries.size();
}

AttributeBytes
AttributeBytesIndexedList::GetNextAttributeBytes(AttributeBytesListIterator& iterator) const {
    return GetNextAttributeBytesFromIndexedListIterator(
        GetIndexedListIteratorFromGenericIterator(iterator));
}

AttributeBytes AttributeBytesIndexedList::GetNextAttributeBytesFromIndexedListIterator(
    AttributeBytesIndexedListIterator& iterator) const {
    const std::size_t position = checkedNotAtEnd(iterator);
    const AttributeBytes& attribute = *m_entries[position];
    iterator = AttributeBytesIndexedListIterator(m_entries, position + 1);
    return AttributeBytes(attribute);
}

KlvSharedPtr<AttributeBytes> AttributeBytesIndexedList::GetNextAttributeBytesSharedPtr(
    AttributeBytesListIterator& iterator) const {
    AttributeBytesIndexedListIterator& indexed =
        GetIndexedListIteratorFromGenericIterator(iterator);
    const std::size_t position = checkedNotAtEnd(indexed);
    indexed = AttributeBytesIndexedListIterator(m_entries, position + 1);
    return m_entries[position];
}

const AttributeBytes&
AttributeBytesIndexedList::GetAttributeBytesRef(const AttributeBytesListIterator& iterator) const {
    return GetAttributeBytesRefFromIndexedListIterator(
        GetIndexedListIteratorFromGenericIterator(iterator));
}

const AttributeBytes& AttributeBytesIndexedList::GetAttributeBytesRefFromIndexedListIterator(
    const AttributeBytesIndexedListIterator& iterator) const {
    return *m_entries[checkedNotAtEnd(iterator)];
}

void AttributeBytesIndexedList::Increment(AttributeBytesListIterator& iterator) const {
    IncrementIndexedListIterator(GetIndexedListIteratorFromGenericIterator(iterator));
}

void AttributeBytesIndexedList::IncrementIndexedListIterator(
    AttributeBytesIndexedListIterator& iterator) const {
    // Past the last entry the iterator is at the end, and stays there.
    iterator = AttributeBytesIndexedListIterator(m_entries, PositionOf(iterator) + 1);
}

void AttributeBytesIndexedList::AttributeBytesDump(
    DumpArgs /*arguments*/, const IAttributeBytesDebugDisplayHelper& /*display*/) const {}

std::size_t AttributeBytesIndexedList::LowerBound(const AttributeBytesId& identifier) const {
    std::size_t low = 0;
    std::size_t count = m_entries.size();
    while (count > 0) {
        const std::size_t half = count / 2;
        if (keyOf(m_entries[low + half]).LessThan(identifier)) {
            low += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return low;
}

AttributeBytesIndexedEntries::const_iterator
AttributeBytesIndexedList::FindAttributeBytes(const AttributeBytesId& identifier) const {
    const std::size_t position = LowerBound(identifier);
    if (position == m_entries.size() || identifier.LessThan(keyOf(m_entries[position]))) {
        return m_entries.end();
    }
    return m_entries.begin() + static_cast<std::ptrdiff_t>(position);
}

AttributeBytesIndexedEntries::iterator
AttributeBytesIndexedList::FindAttributeBytes(const AttributeBytesId& identifier) {
    const auto found = std::as_const(*this).FindAttributeBytes(identifier);
    return m_entries.begin() + (found - m_entries.cbegin());
}

AttributeBytesIndexedListIterator&
AttributeBytesIndexedList::GetIndexedListIteratorFromGenericIterator(
    AttributeBytesListIterator& iterator) const {
    auto* indexed = dynamic_cast<AttributeBytesIndexedListIterator*>(&iterator);
    if (indexed == nullptr) {
        throwWrongIterator();
    }
    return *indexed;
}

const AttributeBytesIndexedListIterator&
AttributeBytesIndexedList::GetIndexedListIteratorFromGenericIterator(
    const AttributeBytesListIterator& iterator) const {
    const auto* indexed = dynamic_cast<const AttributeBytesIndexedListIterator*>(&iterator);
    if (indexed == nullptr) {
        throwWrongIterator();
    }
    return *indexed;
}

std::size_t AttributeBytesIndexedList::PositionOf(
    const AttributeBytesIndexedListIterator& iterator) const noexcept {
    if (iterator.m_attribute == nullptr) {
        return m_entries.size();
    }
    if (iterator.m_index < m_entries.size() &&
        m_entries[iterator.m_index].get() == iterator.m_attribute) {
        return iterator.m_index;
    }
    // Entries were added or deleted since the iterator was placed: look for
    // its attribute by address alone (it may be gone, so it is not read).
    for (std::size_t position = 0; position < m_entries.size(); ++position) {
        if (m_entries[position].get() == iterator.m_attribute) {
            return position;
        }
    }
    return m_entries.size();
}

std::size_t AttributeBytesIndexedList::checkedNotAtEnd(
    const AttributeBytesIndexedListIterator& iterator) const {
    const std::size_t position = PositionOf(iterator);
    if (position == m_entries.size()) {
        kelvoThrow<CPExceptionIndexOutOfBounds>(
            KELVO_THROW_SITE("CPExceptionIndexOutOfBounds", "AttributeBytesIndexedList::GetNext"),
            "Invalid iterator supplied!");
    }
    return position;
}
