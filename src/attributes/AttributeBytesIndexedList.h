// AttributeBytesIndexedList: the working form of an attribute list, at most
// one attribute per identifier, kept and walked in ascending identifier order
// (identifiers of a lower type number first), with lookup, replacement,
// deletion and typed getters.
//
// Attributes are shared, never cloned, between the list, its copies and a
// caller that added one through a shared pointer; their counts are plain
// integers, so a list and its copies belong to one thread at a time. While an
// attribute is in a list its identifier must not be changed or replaced: the
// entries are kept sorted by the attributes' own identifiers (in one vector,
// searched by halving, the identifier's key kept inline; adding in ascending
// order appends). Identifiers by number added out of order wait beside the
// sorted entries, checked against them and each other at once, and are sorted
// in together at the next read, so building a list in any order takes
// n log n. A list looked up often, or added to out of order, also keeps a
// hash index of its identifiers by number. Reads of one list from several
// threads at once stay safe.
//
// Indexed-list state:
//   offset 0  4 bytes  signature "ABIL" (read and written as the u32 0x4C494241)
//   offset 4  ...      a raw-list state of the attributes in ascending order
//
// Typed getters take the identifier and an optional found flag, written on
// every return: true only for an entry of the expected value type whose
// value is specified. Otherwise they return their default and raise nothing.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesFeatureId.h"
#include "attributes/AttributeBytesIndexKey.h"
#include "attributes/AttributeBytesIndexedListIterator.h"
#include "attributes/AttributeBytesKeyIndex.h"
#include "attributes/AttributeBytesList.h"
#include "attributes/DataModelIds.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"
#include "values/Dimension.h"
#include "values/UtcTime.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

class AttributeBytesRawList;

class KELVO_API AttributeBytesIndexedList : public AttributeBytesList {
public:
    static constexpr std::uint32_t kSignature = 0x4C494241; // "ABIL"

    AttributeBytesIndexedList() = default;
    // An empty list, then ImportAttributeBytesIndexedListState.
    explicit AttributeBytesIndexedList(const ByteBuffer& state);
    // Share every attribute with other.
    AttributeBytesIndexedList(const AttributeBytesIndexedList& other);
    AttributeBytesIndexedList& operator=(const AttributeBytesIndexedList& other);
    ~AttributeBytesIndexedList() override;

    void GetAttributeBytesIndexedListState(ByteBuffer& out) const;
    // A short state or a wrong "ABIL" or "ABRL" signature raises and leaves
    // the list unchanged; a damaged attribute or a repeated identifier raises
    // after the list was emptied, keeping the attributes before it.
    void ImportAttributeBytesIndexedListState(const ByteBuffer& state);
    // Empties this list, then adds every attribute of raw in its order.
    void ImportFromRawList(const AttributeBytesRawList& raw);

    bool IsEmpty() const override { return settled().empty(); }
    bool LengthIsExactlyOne() const override { return settled().size() == 1; }
    unsigned int GetNumberOfAttributeBytes() const {
        return static_cast<unsigned int>(settled().size());
    }

    // Null when there is no entry for the identifier.
    const AttributeBytes* GetAttributeBytesPtr(const AttributeBytesId& identifier) const;
    // CPExceptionFeatureNotFound when there is no entry.
    const AttributeBytes& GetAttributeBytesRef(const AttributeBytesId& identifier) const;

    // Shares the attribute (which must be held); an identifier already present
    // raises CPExceptionDuplicateAttributeId and leaves the list as it was.
    void AddAttributeBytes(const KlvSharedPtr<AttributeBytes>& attribute) override;
    // Adds a clone of the attribute, as above.
    void AddAttributeBytes(const AttributeBytes& attribute) override;
    // Replaces the entry of the identifier (or adds one) with clones.
    void SetAttributeBytes(const AttributeBytesId& identifier, const AttributeBytesValue& value);
    // False when there is no entry.
    bool DeleteAttributesBytes(const AttributeBytesId& identifier);
    void DeleteAllAttributeBytes() noexcept override;

    std::unique_ptr<AttributeBytesListIterator> GetIterator() const override;
    AttributeBytesIndexedListIterator GetIndexedListIterator() const;
    bool IsValid(const AttributeBytesListIterator& iterator) const override;
    bool IsValidIndexedListIterator(const AttributeBytesIndexedListIterator& iterator) const;
    AttributeBytes GetNextAttributeBytes(AttributeBytesListIterator& iterator) const override;
    AttributeBytes
    GetNextAttributeBytesFromIndexedListIterator(AttributeBytesIndexedListIterator& iterator) const;
    // The attribute of the current entry; the iterator stays.
    const AttributeBytes& GetAttributeBytesRef(const AttributeBytesListIterator& iterator) const;
    const AttributeBytes& GetAttributeBytesRefFromIndexedListIterator(
        const AttributeBytesIndexedListIterator& iterator) const;
    // Moves on without testing for the end: the caller must not move an
    // iterator that is at the end.
    void Increment(AttributeBytesListIterator& iterator) const;
    void IncrementIndexedListIterator(AttributeBytesIndexedListIterator& iterator) const;

    void AttributeBytesDump(DumpArgs arguments,
                            const IAttributeBytesDebugDisplayHelper& display) const override;

    // Options: the value id of an AttributeBytesValueId option; 5001 for any
    // other option identifier (found staying true) and when not found.
    DataModelIds::tagValueEnum GetOptionValue(const AttributeBytesFeatureId& identifier,
                                              bool* found = nullptr) const;
    DataModelIds::tagValueEnum GetOptionValue(const AttributeBytesId& identifier,
                                              bool* found = nullptr) const;
    DataModelIds::tagValueEnum GetOptionValueByIndex(unsigned long index,
                                                     bool* found = nullptr) const;
    // As GetOptionValue, and 11539 with newId set to the name for an
    // AttributeBytesNewValueId option; newId is written only then.
    DataModelIds::tagValueEnum GetOptionValueOrNewIdByAnyId(const AttributeBytesId& identifier,
                                                            CXString& newId,
                                                            bool* found = nullptr) const;
    DataModelIds::tagValueEnum GetOptionValueOrNewId(const AttributeBytesFeatureId& identifier,
                                                     CXString& newId, bool* found = nullptr) const;
    // The name of an AttributeBytesNewValueId option; empty for any other.
    CXString GetNewOptionValueId(const AttributeBytesFeatureId& identifier,
                                 bool* found = nullptr) const;

    CXString GetStringValue(const AttributeBytesFeatureId& identifier, bool* found = nullptr) const;
    int GetIntegerValue(const AttributeBytesFeatureId& identifier, bool* found = nullptr) const;
    bool GetBooleanValue(const AttributeBytesFeatureId& identifier, bool* found = nullptr) const;
    // low and high are set to 0 first on every call.
    void GetRangeOfIntegerValue(const AttributeBytesFeatureId& identifier, win::LONG& low,
                                win::LONG& high, bool* found = nullptr) const;
    void GetRangeOfIntegerValueByIndex(unsigned long index, win::LONG& low, win::LONG& high,
                                       bool* found = nullptr) const;
    // Default: 0 in hundredths of a millimetre.
    Dimension GetDimensionValue(const AttributeBytesFeatureId& identifier,
                                bool* found = nullptr) const;
    // out is left as it was when not found.
    void GetDataBlobValue(const AttributeBytesFeatureId& identifier, ByteBuffer& out,
                          bool* found = nullptr) const;
    // Default: the time of the call.
    UtcTime GetDateTimeValue(const AttributeBytesFeatureId& identifier,
                             bool* found = nullptr) const;

    // Fills out (emptied first) from the raw list of a specified list value;
    // false, out untouched, for no entry, another value or not specified. A
    // repeated identifier in the nested list raises
    // CPExceptionDuplicateAttributeId.
    bool GetCollection(const AttributeBytesId& identifier, AttributeBytesIndexedList& out) const;
    bool GetCollection(const AttributeBytesFeatureId& identifier,
                       AttributeBytesIndexedList& out) const;
    bool GetCollectionByIndex(unsigned long index, AttributeBytesIndexedList& out) const;

    // For lists keyed by item 0, 1, ... n-1 (n the number of entries): one
    // pair per item, (11539, name) for a named value, (value id, "") for a
    // value id, (5001, "") for anything else.
    std::vector<std::pair<DataModelIds::tagValueEnum, CXString>> GetListOfValues() const;
    // The feature ids of the items that are specified feature options.
    std::vector<DataModelIds::tagFeatureEnum> GetListOfFeatures() const;

protected:
    // The stored shared pointer itself.
    KlvSharedPtr<AttributeBytes>
    GetNextAttributeBytesSharedPtr(AttributeBytesListIterator& iterator) const override;

private:
    // The sorted entries, with those added out of order sorted in first.
    const AttributeBytesIndexedEntries& settled() const {
        if (m_hasUnsorted.load(std::memory_order_acquire)) {
            settle();
        }
        return m_entries;
    }
    void settle() const;
    // The hash index, made first when needed (then kept up to date).
    const AttributeBytesKeyIndex& indexed() const {
        if (!m_indexed.load(std::memory_order_acquire)) {
            indexAll();
        }
        return m_index;
    }
    void indexAll() const;
    // Whether a look-up by this key goes through the hash index, made when
    // the list has been searched about as often as making it costs.
    bool usesIndexFor(AttributeBytesIndexKey key) const;
    // The index of the first settled entry whose identifier is not LessThan
    // the probe (the size when there is none): a binary search.
    std::size_t LowerBound(AttributeBytesIndexKey key, const AttributeBytesId& identifier) const;
    AttributeBytesIndexedEntries::const_iterator
    FindAttributeBytes(const AttributeBytesId& identifier) const;
    AttributeBytesIndexedEntries::iterator FindAttributeBytes(const AttributeBytesId& identifier);
    // The stored value when the entry has the expected type (found = its
    // specified flag); null with found false when there is no entry; null
    // with found untouched when the type differs.
    const AttributeBytesValue* GetAttributeBytesValue(const AttributeBytesId& identifier,
                                                      AttributeBytesValueEnum type,
                                                      bool* found) const;
    // The typed getters' rule: the value of the expected type when it is
    // specified, else null; found written either way.
    const AttributeBytesValue* specifiedValue(const AttributeBytesId& identifier,
                                              AttributeBytesValueEnum type, bool* found) const;

    AttributeBytesIndexedListIterator&
    GetIndexedListIteratorFromGenericIterator(AttributeBytesListIterator& iterator) const;
    const AttributeBytesIndexedListIterator&
    GetIndexedListIteratorFromGenericIterator(const AttributeBytesListIterator& iterator) const;
    // The index of the iterator's entry now (the size at the end): where it
    // was last seen, else found again among the entries; an iterator whose
    // entry left the list is at the end.
    std::size_t PositionOf(const AttributeBytesIndexedListIterator& iterator) const;
    // PositionOf, raising CPExceptionIndexOutOfBounds at the end.
    std::size_t checkedNotAtEnd(const AttributeBytesIndexedListIterator& iterator) const;

    // Sorted, one per identifier.
    mutable AttributeBytesIndexedEntries m_entries;
    // Entries of exact keys added out of order, not yet sorted in.
    mutable AttributeBytesIndexedEntries m_unsorted;
    mutable std::atomic<bool> m_hasUnsorted{false};
    // Every exact key of both, once m_indexed.
    mutable AttributeBytesKeyIndex m_index;
    mutable std::atomic<bool> m_indexed{false};
    // Searches made without the index (counted loosely by readers).
    mutable std::atomic<std::uint32_t> m_searches{0};
    // Entries whose keys are not exact but may equal an exact one: while
    // there are any, exact keys are searched for, not looked up.
    std::size_t m_inexactNumbered = 0;
    // Held while the unsorted entries are sorted in or the index is made, by
    // the first reader.
    mutable std::mutex m_settling;
};
