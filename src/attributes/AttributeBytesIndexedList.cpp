#include "attributes/AttributeBytesIndexedList.h"

#include "attributes/AttributeBytesRawList.h"
#include "attributes/NoCoreDllsAttributeBytesDebugDisplayHelper.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"

namespace {

// A key that refers to the identifier without owning it, so nothing is cloned.
KlvSharedPtr<AttributeBytesId> probeFor(const AttributeBytesId& identifier) {
    return KlvSharedPtr<AttributeBytesId>(const_cast<AttributeBytesId*>(&identifier), false);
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
    AttributeBytesRawList raw;
    raw.ImportFromIndexedList(*this);
    ByteBuffer state = ByteBuffer::createFromLongValue(static_cast<win::LONG>(kSignature));
    state.append(raw.GetAttributeBytesRawListState());
    out = std::move(state);
}

void AttributeBytesIndexedList::ImportAttributeBytesIndexedListState(const ByteBuffer& state) {
    const unsigned char* position = state.data();
    unsigned int remaining = state.getDword();
    const auto signature =
        static_cast<std::uint32_t>(ByteBuffer::WalkBufferToGetLong(position, remaining));
    if (signature != kSignature) {
        kelvoThrow<CPExceptionMissingOrBadAttributeBytesFormat>(
            KELVO_THROW_SITE("CPExceptionMissingOrBadAttributeBytesFormat",
                             "AttributeBytesIndexedList::ImportAttributeBytesIndexedListState"),
            "Import request ignored. This expected signature is missing or doesn't match.");
    }
    const AttributeBytesRawList raw(ByteBuffer(position, remaining));
    ImportFromRawList(raw);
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
    return entry == m_entries.end() ? nullptr : entry->second.get();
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
    KlvSharedPtr<AttributeBytesId> key(&attribute->GetAttributeBytesId(), false);
    const auto position = m_entries.lower_bound(key);
    if (position != m_entries.end() && !m_entries.key_comp()(key, position->first)) {
        kelvoThrow<CPExceptionDuplicateAttributeId>(
            KELVO_THROW_SITE("CPExceptionDuplicateAttributeId",
                             "AttributeBytesIndexedList::AddAttributeBytes"),
            "An entry already exists in the list for=%s! Insertion failed!\r\n",
            attribute->DisplayStringForAttributeBytes(
                NoCoreDllsAttributeBytesDebugDisplayHelper()));
    }
    m_entries.emplace_hint(position, std::move(key), attribute);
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
        new AttributeBytesIndexedListIterator(m_entries.begin()));
}

AttributeBytesIndexedListIterator AttributeBytesIndexedList::GetIndexedListIterator() const {
    return AttributeBytesIndexedListIterator(m_entries.begin());
}

bool AttributeBytesIndexedList::IsValid(const AttributeBytesListIterator& iterator) const {
    return IsValidIndexedListIterator(GetIndexedListIteratorFromGenericIterator(iterator));
}

bool AttributeBytesIndexedList::IsValidIndexedListIterator(
    const AttributeBytesIndexedListIterator& iterator) const {
    return iterator.m_position != m_entries.end();
}

AttributeBytes
AttributeBytesIndexedList::GetNextAttributeBytes(AttributeBytesListIterator& iterator) const {
    return GetNextAttributeBytesFromIndexedListIterator(
        GetIndexedListIteratorFromGenericIterator(iterator));
}

AttributeBytes AttributeBytesIndexedList::GetNextAttributeBytesFromIndexedListIterator(
    AttributeBytesIndexedListIterator& iterator) const {
    const AttributeBytes& attribute = *checkedNotAtEnd(iterator).m_position->second;
    ++iterator.m_position;
    return AttributeBytes(attribute);
}

KlvSharedPtr<AttributeBytes> AttributeBytesIndexedList::GetNextAttributeBytesSharedPtr(
    AttributeBytesListIterator& iterator) const {
    AttributeBytesIndexedListIterator& indexed =
        GetIndexedListIteratorFromGenericIterator(iterator);
    KlvSharedPtr<AttributeBytes> attribute = checkedNotAtEnd(indexed).m_position->second;
    ++indexed.m_position;
    return attribute;
}

const AttributeBytes&
AttributeBytesIndexedList::GetAttributeBytesRef(const AttributeBytesListIterator& iterator) const {
    return GetAttributeBytesRefFromIndexedListIterator(
        GetIndexedListIteratorFromGenericIterator(iterator));
}

const AttributeBytes& AttributeBytesIndexedList::GetAttributeBytesRefFromIndexedListIterator(
    const AttributeBytesIndexedListIterator& iterator) const {
    return *checkedNotAtEnd(iterator).m_position->second;
}

void AttributeBytesIndexedList::Increment(AttributeBytesListIterator& iterator) const {
    IncrementIndexedListIterator(GetIndexedListIteratorFromGenericIterator(iterator));
}

void AttributeBytesIndexedList::IncrementIndexedListIterator(
    AttributeBytesIndexedListIterator& iterator) const {
    ++iterator.m_position;
}

void AttributeBytesIndexedList::AttributeBytesDump(
    DumpArgs /*arguments*/, const IAttributeBytesDebugDisplayHelper& /*display*/) const {}

AttributeBytesIndexedEntries::const_iterator
AttributeBytesIndexedList::FindAttributeBytes(const AttributeBytesId& identifier) const {
    return m_entries.find(probeFor(identifier));
}

AttributeBytesIndexedEntries::iterator
AttributeBytesIndexedList::FindAttributeBytes(const AttributeBytesId& identifier) {
    return m_entries.find(probeFor(identifier));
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

const AttributeBytesIndexedListIterator& AttributeBytesIndexedList::checkedNotAtEnd(
    const AttributeBytesIndexedListIterator& iterator) const {
    if (iterator.m_position == m_entries.end()) {
        kelvoThrow<CPExceptionIndexOutOfBounds>(
            KELVO_THROW_SITE("CPExceptionIndexOutOfBounds", "AttributeBytesIndexedList::GetNext"),
            "Invalid iterator supplied!");
    }
    return iterator;
}
