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
// searched by halving; adding in ascending order appends).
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
#include "attributes/AttributeBytesIndexedListIterator.h"
#include "attributes/AttributeBytesList.h"
#include "attributes/DataModelIds.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"
#include "values/Dimension.h"
#include "values/UtcTime.h"

#include <cstddef>
#include <cstdint>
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

    bool IsEmpty() const override { return m_entries.empty(); }
    bool LengthIsExactlyOne() const override { return m_entries.size() == 1; }
    unsigned int GetNumberOfAttributeBytes() const noexcept {
        return static_cast<unsigned int>(m_entries.size());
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
    // The index of the first entry whose identifier is not LessThan the
    // probe (the size when there is none): a binary search.
    std::size_t LowerBound(const AttributeBytesId& identifier) const;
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
    std::size_t PositionOf(const AttributeBytesIndexedListIterator& iterator) const noexcept;
    // PositionOf, raising CPExceptionIndexOutOfBounds at the end.
    std::size_t checkedNotAtEnd(const AttributeBytesIndexedListIterator& iterator) const;

    AttributeBytesIndexedEntries m_entries;
};
