// AttributeBytesNewValueId: the identifier of a value of a feature by its name. Its body is the
// value name as a counted string; identifiers of this class order by name, unit by
// unit (AttributeBytesNameOrder).
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesId.h"
#include "text/CXString.h"

class KELVO_API AttributeBytesNewValueId final : public AttributeBytesId {
public:
    AttributeBytesNewValueId() = default;
    explicit AttributeBytesNewValueId(const CXString& name) : m_name(name) {}
    AttributeBytesNewValueId(const AttributeBytesNewValueId& other) = default;
    AttributeBytesNewValueId& operator=(const AttributeBytesNewValueId& other) = default;
    ~AttributeBytesNewValueId() override;

    CXString GetNewValueId() const { return m_name; }
    void SetNewValueId(const CXString& name) { m_name = name; }

    bool operator==(const AttributeBytesNewValueId& other) const noexcept;
    bool operator<(const AttributeBytesNewValueId& other) const noexcept;

    AttributeBytesIdEnum GetAttributeBytesIdType() const override { return ABIDE_NEWVALUE; }
    std::unique_ptr<AttributeBytesId> Clone() const override;
    bool IsEqual(const AttributeBytesId& other) const override;
    bool LessThan(const AttributeBytesId& other) const override;
    CPString DisplayStringForAttributeBytesId(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString DisplayStringForAttributeBytesNewValueId(
        const IAttributeBytesDebugDisplayHelper& display) const;
    void AttributeBytesDump(DumpArgs arguments,
                            const IAttributeBytesDebugDisplayHelper& display) const override;

protected:
    // Throws CPExceptionNotEnoughBytesForDesiredDataType for a name of more
    // than 65535 units, whose count would not fit its 16 bits.
    ByteBuffer GetIdentifierState() const override;
    void WalkBufferToSetIdentifier(const unsigned char*& position,
                                   unsigned int& remaining) override;

private:
    CXString m_name;
};
