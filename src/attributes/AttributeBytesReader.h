// AttributeBytesReader: typed read access to one indexed attribute list that
// a subclass owns or builds (the device-settings manager supplies a queue's
// settings list, loaded on first request). The reader keeps no data: every
// operation calls the const list accessor once, at its start, and answers
// with the indexed list's typed-getter rules (found only for an entry of the
// expected value type whose value is specified). It raises nothing of its
// own; what the subclass's accessors raise passes through.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesFeatureId.h"
#include "attributes/AttributeBytesIndexedList.h"
#include "attributes/AttributeBytesValue.h"
#include "attributes/DataModelIds.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"
#include "values/Dimension.h"
#include "values/UtcTime.h"

class KELVO_API AttributeBytesReader {
public:
    virtual ~AttributeBytesReader();

    // The one list the reader reads; it must outlive the reference.
    virtual const AttributeBytesIndexedList& GetAttributeBytesIndexedListRef() const = 0;
    virtual AttributeBytesIndexedList& GetAttributeBytesIndexedListRef() = 0;
    // Drops whatever the subclass holds of the list, so that the next
    // accessor call builds or loads it afresh (a subclass that loads the
    // list on first request reloads it from its source).
    virtual void ReloadAttributeBytesIndexedList() = 0;

    bool IsAttributeBytesListEmpty() const;
    // An entry whose value is specified, whatever its type.
    bool IsSpecifiedInAttributeBytes(const AttributeBytesFeatureId& id) const;
    // ABVTE_UNSPECIFIED (1) when there is no entry.
    AttributeBytesValueEnum GetValueTypeFromAttributeBytes(const AttributeBytesFeatureId& id) const;

    DataModelIds::tagValueEnum GetOptionValueFromAttributeBytes(const AttributeBytesFeatureId& id,
                                                                bool* found = nullptr) const;
    // defaultValue wherever the form above would answer 5001.
    DataModelIds::tagValueEnum
    GetOptionValueFromAttributeBytes(const AttributeBytesFeatureId& id,
                                     DataModelIds::tagValueEnum defaultValue,
                                     bool* found = nullptr) const;
    CXString GetNewValueIdFromAttributeBytes(const AttributeBytesFeatureId& id,
                                             bool* found = nullptr) const;
    bool GetBooleanValueFromAttributeBytes(const AttributeBytesFeatureId& id,
                                           bool* found = nullptr) const;
    int GetIntegerValueFromAttributeBytes(const AttributeBytesFeatureId& id,
                                          bool* found = nullptr) const;
    CXString GetStringValueFromAttributeBytes(const AttributeBytesFeatureId& id,
                                              bool* found = nullptr) const;
    // The time of the call when not found.
    UtcTime GetDateTimeValueFromAttributeBytes(const AttributeBytesFeatureId& id,
                                               bool* found = nullptr) const;
    // An empty buffer when not found.
    ByteBuffer GetDataBlobValueFromAttributeBytes(const AttributeBytesFeatureId& id,
                                                  bool* found = nullptr) const;
    Dimension GetDimensionValueFromAttributeBytes(const AttributeBytesFeatureId& id,
                                                  bool* found = nullptr) const;
    // The list's GetCollection; passes on CPExceptionDuplicateAttributeId.
    bool GetCollectionFromAttributeBytes(const AttributeBytesFeatureId& id,
                                         AttributeBytesIndexedList& out) const;
    bool GetCollectionFromAttributeBytes(const AttributeBytesId& id,
                                         AttributeBytesIndexedList& out) const;
    bool GetCollectionFromAttributeBytesByIndex(unsigned long index,
                                                AttributeBytesIndexedList& out) const;

protected:
    AttributeBytesReader() = default;
    AttributeBytesReader(const AttributeBytesReader&) = default;
    AttributeBytesReader& operator=(const AttributeBytesReader&) = default;
};
