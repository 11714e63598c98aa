// AttributeBytesNewFeatureId: the identifier of a feature by its name. Its body is the
// feature name as a counted string; identifiers of this class order by name, unit by
// unit (AttributeBytesNameOrder).
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesNamedId.h"
#include "text/CXString.h"

class KELVO_API AttributeBytesNewFeatureId final
    : public AttributeBytesNamedId<AttributeBytesNewFeatureId, ABIDE_NEWFEATURE> {
public:
    AttributeBytesNewFeatureId() = default;
    explicit AttributeBytesNewFeatureId(const CXString& name)
        : AttributeBytesNamedId<AttributeBytesNewFeatureId, ABIDE_NEWFEATURE>(name) {}
    AttributeBytesNewFeatureId(const AttributeBytesNewFeatureId& other) = default;
    AttributeBytesNewFeatureId& operator=(const AttributeBytesNewFeatureId& other) = default;
    ~AttributeBytesNewFeatureId() override;

    CXString GetNewFeatureId() const { return name(); }
    void SetNewFeatureId(const CXString& name) { setName(name); }

    CPString DisplayStringForAttributeBytesId(
        const IAttributeBytesDebugDisplayHelper& display) const override;
    CPString DisplayStringForAttributeBytesNewFeatureId(
        const IAttributeBytesDebugDisplayHelper& display) const;
};
