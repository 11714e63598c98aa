// AttributeBytesNewValueId: the identifier of a value of a feature by its name. Its body is the
// value name as a counted string; identifiers of this class order by name, unit by
// unit (AttributeBytesNameOrder).
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesNamedId.h"
#include "text/CXString.h"

class KELVO_API AttributeBytesNewValueId final
    : public AttributeBytesNamedId<AttributeBytesNewValueId, ABIDE_NEWVALUE> {
public:
    AttributeBytesNewValueId() = default;
    explicit AttributeBytesNewValueId(const CXString& name)
        : AttributeBytesNamedId<AttributeBytesNewValueId, ABIDE_NEWVALUE>(name) {}
    AttributeBytesNewValueId(const AttributeBytesNewValueId& other) = default;
    AttributeBytesNewValueId& operator=(const AttributeBytesNewValueId& other) = default;
    ~AttributeBytesNewValueId() override;

    CXString GetNewValueId() const { return name(); }
    void SetNewValueId(const CXString& name) { setName(name); }

    CPString DisplayStringForAttributeBytesId(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString DisplayStringForAttributeBytesNewValueId(
        const IAttributeBytesDebugDisplayHelper& display) const;
};
