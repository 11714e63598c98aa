// AttributeBytesOptionValue: a value that is itself an attribute identifier
// (of any of the eight identifier classes), owned by the value; body the
// identifier's whole state. It always holds an identifier: an empty owned
// identifier handed to it is ignored and the one held before kept. Options
// compare and order as their identifiers do.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesFeatureId.h"
#include "attributes/AttributeBytesTypedValue.h"
#include "attributes/AttributeBytesValueId.h"

#include <memory>

class KELVO_API AttributeBytesOptionValue final
    : public AttributeBytesTypedValue<AttributeBytesOptionValue, ABVTE_OPTION> {
public:
    // A list-of-values item identifier with index 0.
    AttributeBytesOptionValue();
    AttributeBytesOptionValue(std::unique_ptr<AttributeBytesId> identifier, bool isSpecified);
    AttributeBytesOptionValue(const AttributeBytesId& identifier, bool isSpecified);
    AttributeBytesOptionValue(const AttributeBytesOptionValue& other);
    AttributeBytesOptionValue& operator=(const AttributeBytesOptionValue& other);
    ~AttributeBytesOptionValue() override;

    AttributeBytesId& GetValue() noexcept { return *m_identifier; }
    const AttributeBytesId& GetValue() const noexcept { return *m_identifier; }
    // The identifier as its class; CPExceptionAttributeValueTypeMismatch when
    // it is of another type.
    const AttributeBytesValueId& GetValueIdValue() const;
    const AttributeBytesFeatureId& GetFeatureIdValue() const;
    void SetValue(std::unique_ptr<AttributeBytesId> identifier);
    void SetValue(const AttributeBytesId& identifier);

    bool operator==(const AttributeBytesOptionValue& other) const;
    bool operator<(const AttributeBytesOptionValue& other) const;

    CPString DisplayStringForAttributeBytesValue(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString DisplayStringForAttributeBytesOptionValue(
        const IAttributeBytesDebugDisplayHelper& display) const;

protected:
    ByteBuffer GetValueState() const override;
    void AppendValueState(ByteBuffer& out) const override;
    // The new identifier replaces the held one only once it is wholly read.
    void WalkBufferToSetValue(const unsigned char*& position, unsigned int& remaining) override;

private:
    [[noreturn]] void throwOtherIdentifierType() const;

    std::unique_ptr<AttributeBytesId> m_identifier;
};
