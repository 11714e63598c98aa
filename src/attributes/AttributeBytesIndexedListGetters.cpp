// The typed getters of AttributeBytesIndexedList: each reads the stored value
// in place, after the one rule of specifiedValue.
#include "attributes/AttributeBytesBooleanValue.h"
#include "attributes/AttributeBytesDataBlobValue.h"
#include "attributes/AttributeBytesDateTimeValue.h"
#include "attributes/AttributeBytesDimensionValue.h"
#include "attributes/AttributeBytesIndexedList.h"
#include "attributes/AttributeBytesIntegerValue.h"
#include "attributes/AttributeBytesListOfValuesItemId.h"
#include "attributes/AttributeBytesListValue.h"
#include "attributes/AttributeBytesNewValueId.h"
#include "attributes/AttributeBytesOptionValue.h"
#include "attributes/AttributeBytesRangeValue.h"
#include "attributes/AttributeBytesRawList.h"
#include "attributes/AttributeBytesStringValue.h"

namespace {

// A null found means the caller does not want the flag, which lets every getter take it as
// optional.
void setFound(bool* found, bool value) {
    if (found != nullptr) {
        *found = value;
    }
}

// The option's identifier, or null when it is not of class T.
template <class T>
const T* optionIdentifierAs(const AttributeBytesValue* value) {
    // The static_cast is unchecked, so value must be non-null and already known to be an
    // ABVTE_OPTION value, as specifiedValue establishes. The dynamic_cast works on a pointer, so
    // an identifier of another class gives null instead of raising.
    return dynamic_cast<const T*>(
        &static_cast<const AttributeBytesOptionValue*>(value)->GetValue());
}

// Turns a position into the identifier under which list items are stored. The index narrows to a
// signed 32-bit number, so positions above 2147483647 do not keep their value: 4294967295 becomes
// -1.
AttributeBytesListOfValuesItemId itemKey(unsigned long index) {
    return AttributeBytesListOfValuesItemId(static_cast<std::int32_t>(index));
}

} // namespace

// Has three outcomes: no such attribute gives null and found false; an attribute of another type
// gives null and leaves found as it was; a matching type gives the value even when it is
// unspecified, with found carrying the specified state. The pointer refers to the value held by
// the list's own attribute, so it must not outlive that attribute.
const AttributeBytesValue*
AttributeBytesIndexedList::GetAttributeBytesValue(const AttributeBytesId& identifier,
                                                  AttributeBytesValueEnum type, bool* found) const {
    const AttributeBytes* attribute = GetAttributeBytesPtr(identifier);
    if (attribute == nullptr) {
        setFound(found, false);
        return nullptr;
    }
    const AttributeBytesValue& value = attribute->GetAttributeBytesValue();
    if (value.GetAttributeBytesValueType() != type) {
        return nullptr;
    }
    setFound(found, value.IsSpecified());
    return &value;
}

// Folds the outcomes of GetAttributeBytesValue into one: the pointer is non-null exactly when the
// attribute exists, has the requested type and is specified, and found, if given, says the same.
// Callers therefore need to test only the pointer before they cast it.
const AttributeBytesValue*
AttributeBytesIndexedList::specifiedValue(const AttributeBytesId& identifier,
                                          AttributeBytesValueEnum type, bool* found) const {
    // Must start as false, because GetAttributeBytesValue does not write the flag when the type
    // differs.
    bool specified = false;
    const AttributeBytesValue* value = GetAttributeBytesValue(identifier, type, &specified);
    setFound(found, value != nullptr && specified);
    return value != nullptr && specified ? value : nullptr;
}

DataModelIds::tagValueEnum
AttributeBytesIndexedList::GetOptionValue(const AttributeBytesFeatureId& identifier,
                                          bool* found) const {
    // The cast selects the overload for the base identifier; without it this call would resolve to
    // this same method and recurse without end.
    return GetOptionValue(static_cast<const AttributeBytesId&>(identifier), found);
}

DataModelIds::tagValueEnum
AttributeBytesIndexedList::GetOptionValue(const AttributeBytesId& identifier, bool* found) const {
    const AttributeBytesValue* value = specifiedValue(identifier, ABVTE_OPTION, found);
    if (value == nullptr) {
        return DataModelIds::VALUE_NOT_FOUND;
    }
    // An option can also hold an identifier that is not a numbered value, such as a new value's
    // name. Then found is already true while the result is VALUE_NOT_FOUND, so the two answer
    // different questions: whether an option is there, and whether it has a number.
    const auto* valueId = optionIdentifierAs<AttributeBytesValueId>(value);
    return valueId != nullptr ? static_cast<DataModelIds::tagValueEnum>(valueId->GetValueId())
                              : DataModelIds::VALUE_NOT_FOUND;
}

DataModelIds::tagValueEnum AttributeBytesIndexedList::GetOptionValueByIndex(unsigned long index,
                                                                            bool* found) const {
    return GetOptionValue(itemKey(index), found);
}

// Tells the kinds of option apart by the class of the stored identifier: a numbered value returns
// its number, a named one returns VALUE_GIVEN_BY_NAME with the name in newId, and any other class
// returns VALUE_NOT_FOUND with found still true.
DataModelIds::tagValueEnum
AttributeBytesIndexedList::GetOptionValueOrNewIdByAnyId(const AttributeBytesId& identifier,
                                                        CXString& newId, bool* found) const {
    const AttributeBytesValue* value = specifiedValue(identifier, ABVTE_OPTION, found);
    if (value == nullptr) {
        return DataModelIds::VALUE_NOT_FOUND;
    }
    if (const auto* valueId = optionIdentifierAs<AttributeBytesValueId>(value)) {
        return static_cast<DataModelIds::tagValueEnum>(valueId->GetValueId());
    }
    if (const auto* named = optionIdentifierAs<AttributeBytesNewValueId>(value)) {
        // The only place newId is written; on every other path it keeps what the caller passed in,
        // so it has meaning only together with VALUE_GIVEN_BY_NAME.
        newId = named->GetNewValueId();
        return DataModelIds::VALUE_GIVEN_BY_NAME;
    }
    return DataModelIds::VALUE_NOT_FOUND;
}

DataModelIds::tagValueEnum
AttributeBytesIndexedList::GetOptionValueOrNewId(const AttributeBytesFeatureId& identifier,
                                                 CXString& newId, bool* found) const {
    return GetOptionValueOrNewIdByAnyId(identifier, newId, found);
}

CXString AttributeBytesIndexedList::GetNewOptionValueId(const AttributeBytesFeatureId& identifier,
                                                        bool* found) const {
    const AttributeBytesValue* value = specifiedValue(identifier, ABVTE_OPTION, found);
    if (value == nullptr) {
        return CXString();
    }
    // A numbered option ends here with found true and an empty string, whereas a missing option
    // has found false and an empty string.
    const auto* named = optionIdentifierAs<AttributeBytesNewValueId>(value);
    return named != nullptr ? named->GetNewValueId() : CXString();
}

CXString AttributeBytesIndexedList::GetStringValue(const AttributeBytesFeatureId& identifier,
                                                   bool* found) const {
    const AttributeBytesValue* value = specifiedValue(identifier, ABVTE_STRING, found);
    // The static_cast here and in the getters below rests on specifiedValue having matched the
    // type tag, so the tag passed and the class cast to must be changed together.
    return value != nullptr ? static_cast<const AttributeBytesStringValue*>(value)->GetValue()
                            : CXString();
}

int AttributeBytesIndexedList::GetIntegerValue(const AttributeBytesFeatureId& identifier,
                                               bool* found) const {
    const AttributeBytesValue* value = specifiedValue(identifier, ABVTE_INTEGER, found);
    // Zero is also a legal stored number, so only found separates a stored 0 from a missing value.
    return value != nullptr ? static_cast<const AttributeBytesIntegerValue*>(value)->GetValue() : 0;
}

bool AttributeBytesIndexedList::GetBooleanValue(const AttributeBytesFeatureId& identifier,
                                                bool* found) const {
    const AttributeBytesValue* value = specifiedValue(identifier, ABVTE_BOOLEAN, found);
    // False stands both for a stored false and for a missing value; found tells which.
    return value != nullptr && static_cast<const AttributeBytesBooleanValue*>(value)->GetValue();
}

void AttributeBytesIndexedList::GetRangeOfIntegerValue(const AttributeBytesFeatureId& identifier,
                                                       win::LONG& low, win::LONG& high,
                                                       bool* found) const {
    // Both bounds are cleared first, so a caller that ignores found reads 0 and 0 rather than its
    // own old numbers when there is no range.
    low = 0;
    high = 0;
    const AttributeBytesValue* value = specifiedValue(identifier, ABVTE_RANGE, found);
    if (value != nullptr) {
        static_cast<const AttributeBytesRangeValue*>(value)->GetValue(low, high);
    }
}

void AttributeBytesIndexedList::GetRangeOfIntegerValueByIndex(unsigned long index, win::LONG& low,
                                                              win::LONG& high, bool* found) const {
    low = 0;
    high = 0;
    const AttributeBytesValue* value = specifiedValue(itemKey(index), ABVTE_RANGE, found);
    if (value != nullptr) {
        static_cast<const AttributeBytesRangeValue*>(value)->GetValue(low, high);
    }
}

Dimension AttributeBytesIndexedList::GetDimensionValue(const AttributeBytesFeatureId& identifier,
                                                       bool* found) const {
    const AttributeBytesValue* value = specifiedValue(identifier, ABVTE_DIMENSION, found);
    return value != nullptr ? static_cast<const AttributeBytesDimensionValue*>(value)->GetValue()
                            : Dimension();
}

void AttributeBytesIndexedList::GetDataBlobValue(const AttributeBytesFeatureId& identifier,
                                                 ByteBuffer& out, bool* found) const {
    // Unlike the range getters, this one does not reset its output: out keeps its earlier contents
    // when there is no specified blob.
    const AttributeBytesValue* value = specifiedValue(identifier, ABVTE_DATABLOB, found);
    if (value != nullptr) {
        static_cast<const AttributeBytesDataBlobValue*>(value)->GetValue(out);
    }
}

UtcTime AttributeBytesIndexedList::GetDateTimeValue(const AttributeBytesFeatureId& identifier,
                                                    bool* found) const {
    const AttributeBytesValue* value = specifiedValue(identifier, ABVTE_DATETIME, found);
    return value != nullptr ? static_cast<const AttributeBytesDateTimeValue*>(value)->GetValue()
                            : UtcTime();
}

// Copies a nested list into out and returns true, or returns false with out untouched when the
// attribute is missing, is not a list or is unspecified. There is no found flag, as the result
// itself carries that answer.
bool AttributeBytesIndexedList::GetCollection(const AttributeBytesId& identifier,
                                              AttributeBytesIndexedList& out) const {
    const AttributeBytes* attribute = GetAttributeBytesPtr(identifier);
    if (attribute == nullptr) {
        return false;
    }
    // The class is tested by dynamic_cast instead of the type tag, so one null check covers every
    // value that is not a list.
    const auto* list =
        dynamic_cast<const AttributeBytesListValue*>(&attribute->GetAttributeBytesValue());
    if (list == nullptr || !list->IsSpecified()) {
        return false;
    }
    // The stored list is first copied into a local raw list, and out is filled from that copy, so
    // nothing is read from the stored value once out starts to change.
    AttributeBytesRawList raw;
    list->GetValue(raw);
    out.ImportFromRawList(raw);
    return true;
}

bool AttributeBytesIndexedList::GetCollection(const AttributeBytesFeatureId& identifier,
                                              AttributeBytesIndexedList& out) const {
    return GetCollection(static_cast<const AttributeBytesId&>(identifier), out);
}

bool AttributeBytesIndexedList::GetCollectionByIndex(unsigned long index,
                                                     AttributeBytesIndexedList& out) const {
    return GetCollection(itemKey(index), out);
}

// Reads the items numbered 0 to count - 1 and gives one pair for each, so a pair's position equals
// its item index. An item that is missing or is no option still takes its place, as
// VALUE_NOT_FOUND with an empty name. With a numbered value at 0 and a named one at 1, the result
// is the number with an empty string, then VALUE_GIVEN_BY_NAME with the name.
std::vector<std::pair<DataModelIds::tagValueEnum, CXString>>
AttributeBytesIndexedList::GetListOfValues() const {
    std::vector<std::pair<DataModelIds::tagValueEnum, CXString>> values;
    const auto count = static_cast<std::int32_t>(GetNumberOfAttributeBytes());
    // A negative count would turn into a huge size_t, so it reserves nothing; the loop below does
    // not run for it either.
    values.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (std::int32_t item = 0; item < count; ++item) {
        CXString name;
        const DataModelIds::tagValueEnum value =
            GetOptionValueOrNewIdByAnyId(AttributeBytesListOfValuesItemId(item), name, nullptr);
        values.emplace_back(value, value == DataModelIds::VALUE_GIVEN_BY_NAME ? name : CXString());
    }
    return values;
}

// Collects the items whose option holds a feature identifier and skips the rest, so positions in
// the result need not match item indexes: a feature at 0, a plain value at 1 and a feature at 2
// give two entries.
std::vector<DataModelIds::tagFeatureEnum> AttributeBytesIndexedList::GetListOfFeatures() const {
    std::vector<DataModelIds::tagFeatureEnum> features;
    const auto count = static_cast<std::int32_t>(GetNumberOfAttributeBytes());
    for (std::int32_t item = 0; item < count; ++item) {
        const AttributeBytesValue* value =
            specifiedValue(AttributeBytesListOfValuesItemId(item), ABVTE_OPTION, nullptr);
        // The null test comes first because optionIdentifierAs dereferences its argument.
        const auto* feature =
            value != nullptr ? optionIdentifierAs<AttributeBytesFeatureId>(value) : nullptr;
        if (feature != nullptr) {
            features.push_back(static_cast<DataModelIds::tagFeatureEnum>(feature->GetFeatureId()));
        }
    }
    return features;
}
