/*
 * Answers typed questions about attributes by passing them to the indexed list that a subclass
 * supplies. Two queries look up the entry itself and inspect its value; the others hand the
 * identifier and the optional found flag to the list's own getter. Since these methods are const,
 * they reach the list through the const accessor, which may load it on first use. Results come
 * back unchanged except where a caller's default replaces a missing option.
 */
#include "attributes/AttributeBytesReader.h"

AttributeBytesReader::~AttributeBytesReader() = default;

bool AttributeBytesReader::IsAttributeBytesListEmpty() const {
    return GetAttributeBytesIndexedListRef().IsEmpty();
}

bool AttributeBytesReader::IsSpecifiedInAttributeBytes(const AttributeBytesFeatureId& id) const {
    const AttributeBytes* attribute = GetAttributeBytesIndexedListRef().GetAttributeBytesPtr(id);
    // The null test must come first, as a missing entry has no value to ask. An entry that is
    // present but unspecified answers false, just like a missing one.
    return attribute != nullptr && attribute->GetAttributeBytesValue().IsSpecified();
}

// The specified state isn't consulted, so an entry whose value is unspecified still reports its
// own type here while IsSpecifiedInAttributeBytes answers false for it.
AttributeBytesValueEnum
AttributeBytesReader::GetValueTypeFromAttributeBytes(const AttributeBytesFeatureId& id) const {
    const AttributeBytes* attribute = GetAttributeBytesIndexedListRef().GetAttributeBytesPtr(id);
    return attribute != nullptr ? attribute->GetAttributeBytesValue().GetAttributeBytesValueType()
                                : ABVTE_UNSPECIFIED;
}

DataModelIds::tagValueEnum
AttributeBytesReader::GetOptionValueFromAttributeBytes(const AttributeBytesFeatureId& id,
                                                       bool* found) const {
    return GetAttributeBytesIndexedListRef().GetOptionValue(id, found);
}

DataModelIds::tagValueEnum AttributeBytesReader::GetOptionValueFromAttributeBytes(
    const AttributeBytesFeatureId& id, DataModelIds::tagValueEnum defaultValue, bool* found) const {
    const DataModelIds::tagValueEnum value =
        GetAttributeBytesIndexedListRef().GetOptionValue(id, found);
    // The choice rests on the returned option, not on found, so it works when found is null. The
    // flag keeps what the list reported: a caller can receive defaultValue and still see that
    // nothing was found.
    return value == DataModelIds::VALUE_NOT_FOUND ? defaultValue : value;
}

CXString AttributeBytesReader::GetNewValueIdFromAttributeBytes(const AttributeBytesFeatureId& id,
                                                               bool* found) const {
    return GetAttributeBytesIndexedListRef().GetNewOptionValueId(id, found);
}

// Either result can be a genuine setting, so a caller that must tell a stored value from a missing
// one has to pass found.
bool AttributeBytesReader::GetBooleanValueFromAttributeBytes(const AttributeBytesFeatureId& id,
                                                             bool* found) const {
    return GetAttributeBytesIndexedListRef().GetBooleanValue(id, found);
}

// As with booleans, the number alone can't show whether it was stored; found does.
int AttributeBytesReader::GetIntegerValueFromAttributeBytes(const AttributeBytesFeatureId& id,
                                                            bool* found) const {
    return GetAttributeBytesIndexedListRef().GetIntegerValue(id, found);
}

CXString AttributeBytesReader::GetStringValueFromAttributeBytes(const AttributeBytesFeatureId& id,
                                                                bool* found) const {
    return GetAttributeBytesIndexedListRef().GetStringValue(id, found);
}

// Because a miss answers with the current time, two misses can return different times. Test found
// instead of comparing the result with a fixed value.
UtcTime AttributeBytesReader::GetDateTimeValueFromAttributeBytes(const AttributeBytesFeatureId& id,
                                                                 bool* found) const {
    return GetAttributeBytesIndexedListRef().GetDateTimeValue(id, found);
}

ByteBuffer
AttributeBytesReader::GetDataBlobValueFromAttributeBytes(const AttributeBytesFeatureId& id,
                                                         bool* found) const {
    // The list's getter fills a buffer passed to it, so this one starts empty and stays the result
    // when there is no blob to copy.
    ByteBuffer blob;
    GetAttributeBytesIndexedListRef().GetDataBlobValue(id, blob, found);
    return blob;
}

Dimension
AttributeBytesReader::GetDimensionValueFromAttributeBytes(const AttributeBytesFeatureId& id,
                                                          bool* found) const {
    return GetAttributeBytesIndexedListRef().GetDimensionValue(id, found);
}

// Reports success through the return value and has no found flag. The collection goes into the
// caller's list, so the caller should read out only after a true result.
bool AttributeBytesReader::GetCollectionFromAttributeBytes(const AttributeBytesFeatureId& id,
                                                           AttributeBytesIndexedList& out) const {
    return GetAttributeBytesIndexedListRef().GetCollection(id, out);
}

bool AttributeBytesReader::GetCollectionFromAttributeBytes(const AttributeBytesId& id,
                                                           AttributeBytesIndexedList& out) const {
    return GetAttributeBytesIndexedListRef().GetCollection(id, out);
}

// Selects the entry by index instead of by identifier. The index is passed on unchecked, which
// leaves its range to the list.
bool AttributeBytesReader::GetCollectionFromAttributeBytesByIndex(
    unsigned long index, AttributeBytesIndexedList& out) const {
    return GetAttributeBytesIndexedListRef().GetCollectionByIndex(index, out);
}
