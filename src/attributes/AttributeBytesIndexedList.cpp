#include "attributes/AttributeBytesIndexedList.h"

#include "attributes/AttributeBytesRawList.h"
#include "attributes/NoCoreDllsAttributeBytesDebugDisplayHelper.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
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
const AttributeBytesId& keyOf(const AttributeBytesIndexedEntry& entry) noexcept {
    const AttributeBytes* attribute = entry.attribute.get();
    if (attribute == nullptr) {
        __builtin_unreachable();
    }
    return attribute->GetAttributeBytesId();
}

// Whether the entry's identifier is before the probe's; the inline keys
// decide without reaching the identifier wherever they can.
bool entryBefore(const AttributeBytesIndexedEntry& entry, AttributeBytesIndexKey key,
                 const AttributeBytesId& identifier) {
    if (AttributeBytesIndexKey::OrderDecides(entry.key, key)) {
        return entry.key.order() < key.order();
    }
    return keyOf(entry).LessThan(identifier);
}

bool probeBefore(AttributeBytesIndexKey key, const AttributeBytesId& identifier,
                 const AttributeBytesIndexedEntry& entry) {
    if (AttributeBytesIndexKey::OrderDecides(key, entry.key)) {
        return key.order() < entry.key.order();
    }
    return identifier.LessThan(keyOf(entry));
}

bool entriesInOrder(const AttributeBytesIndexedEntry& a, const AttributeBytesIndexedEntry& b) {
    return entryBefore(a, b.key, keyOf(b));
}

[[noreturn]] void throwDuplicate(const KlvSharedPtr<AttributeBytes>& attribute) {
    kelvoThrow<CPExceptionDuplicateAttributeId>(
        KELVO_THROW_SITE("CPExceptionDuplicateAttributeId",
                         "AttributeBytesIndexedList::AddAttributeBytes"),
        "An entry already exists in the list for=%s! Insertion failed!\r\n",
        attribute->DisplayStringForAttributeBytes(NoCoreDllsAttributeBytesDebugDisplayHelper()));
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
    : AttributeBytesList(other), m_entries(other.settled()),
      m_inexactNumbered(other.m_inexactNumbered) {}

AttributeBytesIndexedList&
AttributeBytesIndexedList::operator=(const AttributeBytesIndexedList& other) {
    if (&other != this) {
        AttributeBytesIndexedEntries copy(other.settled());
        DeleteAllAttributeBytes();
        m_entries.swap(copy);
        m_inexactNumbered = other.m_inexactNumbered;
    }
    return *this;
}

AttributeBytesIndexedList::~AttributeBytesIndexedList() = default;

void AttributeBytesIndexedList::GetAttributeBytesIndexedListState(ByteBuffer& out) const {
    // The bytes of the signature followed by the raw-list state of the
    // entries in order, written into one buffer sized for typical settings
    // (no intermediate raw list); out changes only once all is written.
    ByteBuffer state;
    const AttributeBytesIndexedEntries& entries = settled();
    state.reserve(8 + kTypicalSettingStateSize * entries.size());
    appendSignature(state, kSignature);
    appendSignature(state, AttributeBytesRawList::kSignature);
    for (const auto& entry : entries) {
        entry.attribute->AppendAttributeBytesState(state);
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
    const AttributeBytesIndexKey key(identifier);
    if (usesIndexFor(key)) {
        return indexed().Find(key.order());
    }
    const auto entry = FindAttributeBytes(identifier);
    return entry == m_entries.end() ? nullptr : entry->attribute.get();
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
    const AttributeBytesId& identifier =
        AttributeBytesList::heldAttribute(attribute, "AttributeBytesIndexedList")
            .GetAttributeBytesId();
    const AttributeBytesIndexKey key(identifier);
    const bool hasUnsorted = m_hasUnsorted.load(std::memory_order_relaxed);
    // A stored list arrives in ascending order: an identifier beyond the
    // last goes to the end without a search.
    const bool indexedKey = key.IsExact() && m_indexed.load(std::memory_order_relaxed);
    if (!hasUnsorted && (m_entries.empty() || entryBefore(m_entries.back(), key, identifier))) {
        if (indexedKey && !m_index.Insert(key.order(), attribute.get())) {
            throwDuplicate(attribute); // not reached: beyond the last, so new
        }
        try {
            m_entries.push_back({key, attribute});
        } catch (...) {
            if (indexedKey) {
                m_index.Erase(key.order());
            }
            throw;
        }
        m_inexactNumbered += key.MayEqualExact() ? 1 : 0;
        return;
    }
    if (!key.IsExact() || m_inexactNumbered != 0) {
        // An identifier the keys alone cannot tell from those waiting is
        // sorted in at once, as is any identifier beside one of those.
        settled();
        const std::size_t position = LowerBound(key, identifier);
        if (position != m_entries.size() && !probeBefore(key, identifier, m_entries[position])) {
            throwDuplicate(attribute);
        }
        if (indexedKey && !m_index.Insert(key.order(), attribute.get())) {
            throwDuplicate(attribute);
        }
        try {
            m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(position),
                             {key, attribute});
        } catch (...) {
            if (indexedKey) {
                m_index.Erase(key.order());
            }
            throw;
        }
        m_inexactNumbered += key.MayEqualExact() ? 1 : 0;
        return;
    }
    // An exact key out of order waits, checked against every other exact key
    // through the index.
    indexed();
    if (!m_index.Insert(key.order(), attribute.get())) {
        throwDuplicate(attribute);
    }
    try {
        m_unsorted.push_back({key, attribute});
    } catch (...) {
        m_index.Erase(key.order());
        throw;
    }
    m_hasUnsorted.store(true, std::memory_order_release);
}

void AttributeBytesIndexedList::indexAll() const {
    const std::lock_guard<std::mutex> held(m_settling);
    if (m_indexed.load(std::memory_order_relaxed)) {
        return;
    }
    try {
        m_index.Clear();
        m_index.Reserve(m_entries.size() + m_unsorted.size() + 1);
        for (const AttributeBytesIndexedEntries* entries : {&m_entries, &m_unsorted}) {
            for (const AttributeBytesIndexedEntry& entry : *entries) {
                if (entry.key.IsExact()) {
                    m_index.Insert(entry.key.order(), entry.attribute.get());
                }
            }
        }
    } catch (...) {
        m_index.Clear();
        throw;
    }
    m_indexed.store(true, std::memory_order_release);
}

bool AttributeBytesIndexedList::usesIndexFor(AttributeBytesIndexKey key) const {
    if (!key.IsExact() || m_inexactNumbered != 0) {
        return false;
    }
    if (m_indexed.load(std::memory_order_acquire)) {
        return true;
    }
    // Making the index costs about what a search per eight entries does; a
    // list read only a few times is searched.
    const std::uint32_t searches = m_searches.load(std::memory_order_relaxed) + 1;
    m_searches.store(searches, std::memory_order_relaxed);
    return searches > 8 + settled().size() / 8;
}

void AttributeBytesIndexedList::settle() const {
    const std::lock_guard<std::mutex> held(m_settling);
    if (!m_hasUnsorted.load(std::memory_order_relaxed)) {
        return; // another reader sorted them in
    }
    // Exact keys of one type order by the key alone, and keys of different
    // types by type, so the waiting entries sort on their keys; then one
    // merge with the sorted ones.
    std::sort(m_unsorted.begin(), m_unsorted.end(),
              [](const AttributeBytesIndexedEntry& a, const AttributeBytesIndexedEntry& b) {
                  return a.key.order() < b.key.order();
              });
    const std::size_t sorted = m_entries.size();
    m_entries.reserve(sorted + m_unsorted.size());
    std::move(m_unsorted.begin(), m_unsorted.end(), std::back_inserter(m_entries));
    std::inplace_merge(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(sorted),
                       m_entries.end(), entriesInOrder);
    m_unsorted.clear();
    m_hasUnsorted.store(false, std::memory_order_release);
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
    if (entry->key.IsExact() && m_indexed.load(std::memory_order_relaxed)) {
        m_index.Erase(entry->key.order());
    }
    m_inexactNumbered -= entry->key.MayEqualExact() ? 1 : 0;
    m_entries.erase(entry);
    return true;
}

void AttributeBytesIndexedList::DeleteAllAttributeBytes() noexcept {
    m_entries.clear();
    m_unsorted.clear();
    m_hasUnsorted.store(false, std::memory_order_release);
    m_index.Clear();
    m_indexed.store(false, std::memory_order_release);
    m_searches.store(0, std::memory_order_relaxed);
    m_inexactNumbered = 0;
}

std::unique_ptr<AttributeBytesListIterator> AttributeBytesIndexedList::GetIterator() const {
    return std::unique_ptr<AttributeBytesListIterator>(
        new AttributeBytesIndexedListIterator(settled(), 0));
}

AttributeBytesIndexedListIterator AttributeBytesIndexedList::GetIndexedListIterator() const {
    return AttributeBytesIndexedListIterator(settled(), 0);
}

bool AttributeBytesIndexedList::IsValid(const AttributeBytesListIterator& iterator) const {
    return IsValidIndexedListIterator(GetIndexedListIteratorFromGenericIterator(iterator));
}

bool AttributeBytesIndexedList::IsValidIndexedListIterator(
    const AttributeBytesIndexedListIterator& iterator) const {
    const std::size_t position = PositionOf(iterator); // sorts waiting entries in first
    return position != m_entries.size();
}

AttributeBytes
AttributeBytesIndexedList::GetNextAttributeBytes(AttributeBytesListIterator& iterator) const {
    return GetNextAttributeBytesFromIndexedListIterator(
        GetIndexedListIteratorFromGenericIterator(iterator));
}

AttributeBytes AttributeBytesIndexedList::GetNextAttributeBytesFromIndexedListIterator(
    AttributeBytesIndexedListIterator& iterator) const {
    const std::size_t position = checkedNotAtEnd(iterator);
    const AttributeBytes& attribute = *m_entries[position].attribute;
    iterator = AttributeBytesIndexedListIterator(m_entries, position + 1);
    return AttributeBytes(attribute);
}

KlvSharedPtr<AttributeBytes> AttributeBytesIndexedList::GetNextAttributeBytesSharedPtr(
    AttributeBytesListIterator& iterator) const {
    AttributeBytesIndexedListIterator& indexed =
        GetIndexedListIteratorFromGenericIterator(iterator);
    const std::size_t position = checkedNotAtEnd(indexed);
    indexed = AttributeBytesIndexedListIterator(m_entries, position + 1);
    return m_entries[position].attribute;
}

const AttributeBytes&
AttributeBytesIndexedList::GetAttributeBytesRef(const AttributeBytesListIterator& iterator) const {
    return GetAttributeBytesRefFromIndexedListIterator(
        GetIndexedListIteratorFromGenericIterator(iterator));
}

const AttributeBytes& AttributeBytesIndexedList::GetAttributeBytesRefFromIndexedListIterator(
    const AttributeBytesIndexedListIterator& iterator) const {
    return *m_entries[checkedNotAtEnd(iterator)].attribute;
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

std::size_t AttributeBytesIndexedList::LowerBound(AttributeBytesIndexKey key,
                                                  const AttributeBytesId& identifier) const {
    std::size_t low = 0;
    std::size_t count = m_entries.size();
    while (count > 0) {
        const std::size_t half = count / 2;
        if (entryBefore(m_entries[low + half], key, identifier)) {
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
    settled();
    const AttributeBytesIndexKey key(identifier);
    const std::size_t position = LowerBound(key, identifier);
    if (position == m_entries.size() || probeBefore(key, identifier, m_entries[position])) {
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

std::size_t
AttributeBytesIndexedList::PositionOf(const AttributeBytesIndexedListIterator& iterator) const {
    const AttributeBytesIndexedEntries& entries = settled();
    if (iterator.m_attribute == nullptr) {
        return entries.size();
    }
    if (iterator.m_index < entries.size() &&
        entries[iterator.m_index].attribute.get() == iterator.m_attribute) {
        return iterator.m_index;
    }
    // Entries were added or deleted since the iterator was placed: look for
    // its attribute by address alone (it may be gone, so it is not read).
    for (std::size_t position = 0; position < entries.size(); ++position) {
        if (entries[position].attribute.get() == iterator.m_attribute) {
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
