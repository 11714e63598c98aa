// AttributeBytesListValue: a value that holds a whole raw list of attributes,
// how attribute lists nest (the name-space groups keep each name space's
// attributes as one). Body:
//   u8   kind of list (only carried: stored, compared and shown)
//   u32  n, the length of the raw-list state that follows
//   n    the raw-list state ("ABRL" and the attribute states)
// Equal kinds and byte-equal lists make equal values; no list value orders
// before another.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesRawList.h"
#include "attributes/AttributeBytesTypedValue.h"

class KELVO_API AttributeBytesListValue final
    : public AttributeBytesTypedValue<AttributeBytesListValue, ABVTE_LIST> {
public:
    AttributeBytesListValue() = default;
    // Always specified.
    AttributeBytesListValue(const unsigned char& kindOfList, const AttributeBytesRawList& list)
        : m_kindOfList(kindOfList), m_list(list) {}
    AttributeBytesListValue(const AttributeBytesListValue& other) = default;
    AttributeBytesListValue& operator=(const AttributeBytesListValue& other) = default;
    ~AttributeBytesListValue() override;

    unsigned char GetKindOfList() const noexcept { return m_kindOfList; }
    void SetKindOfList(const unsigned char& kindOfList) noexcept { m_kindOfList = kindOfList; }
    void GetValue(AttributeBytesRawList& out) const;
    void SetValue(const AttributeBytesRawList& list);

    bool operator==(const AttributeBytesListValue& other) const noexcept;
    bool operator<(const AttributeBytesListValue& other) const noexcept;

    bool IsList() const override { return true; }
    CPString DisplayStringForAttributeBytesValue(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString
    DisplayStringForAttributeBytesListValue(const IAttributeBytesDebugDisplayHelper& display) const;

protected:
    ByteBuffer GetValueState() const override;
    // A length beyond the bytes left raises CPExceptionNotEnoughBytesForDesiredDataType
    // before any of them is read; a bad signature raises from the raw list.
    // Either way the kind has taken its byte and the list is unchanged.
    void WalkBufferToSetValue(const unsigned char*& position, unsigned int& remaining) override;

private:
    unsigned char m_kindOfList = 0;
    AttributeBytesRawList m_list;
};
