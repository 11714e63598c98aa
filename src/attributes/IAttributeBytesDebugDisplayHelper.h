// IAttributeBytesDebugDisplayHelper: how identifiers show feature, capability
// and value numbers and names in diagnostic text. Every display member of the
// identifiers, values and attributes takes one and hands it on to what it
// nests; other modules may implement it with texts of their own. Each member
// appends to the caller's buffer and never clears it. The pure members still
// have bodies: the default texts, which implementations may call.
#pragma once

#include "CorvaneExport.h"
#include "text/CXString.h"
#include "text/format/FormatStringBuffer.h"

#include <cstdint>
#include <memory>

class KELVO_API IAttributeBytesDebugDisplayHelper {
public:
    using Buffer = InternalKelvoCP::FormatStringBuffer<1024>;

    IAttributeBytesDebugDisplayHelper() = default;
    IAttributeBytesDebugDisplayHelper(const IAttributeBytesDebugDisplayHelper&) = default;
    // Copies nothing: the interface has no state.
    IAttributeBytesDebugDisplayHelper& operator=(const IAttributeBytesDebugDisplayHelper&) {
        return *this;
    }
    virtual ~IAttributeBytesDebugDisplayHelper();

    // A new helper of the same class, owned by the caller.
    virtual std::unique_ptr<IAttributeBytesDebugDisplayHelper> clone() const = 0;
    // "ABIDE_NEWFEATURE: <name>"
    virtual void PushBackDisplayStringForAttributeBytesFeatureId(Buffer& buffer,
                                                                 const CXString& name) const = 0;
    // "ABIDE_FEATURE: <id> (0x<id>)"
    virtual void PushBackDisplayStringForAttributeBytesFeatureId(Buffer& buffer,
                                                                 std::int32_t featureId) const = 0;
    // "ABIDE_NEWCAPABILITY: feature <name>, type <t> (0x<t>)"
    virtual void
    PushBackDisplayStringForAttributeBytesCapabilityId(Buffer& buffer, const CXString& name,
                                                       std::int16_t capabilityType) const = 0;
    // "ABIDE_CAPABILITY: feature <id> (0x<id>), type <t> (0x<t>)"
    virtual void
    PushBackDisplayStringForAttributeBytesCapabilityId(Buffer& buffer, std::int32_t featureId,
                                                       std::int16_t capabilityType) const = 0;
    // "ABIDE_VALUE: <id> (0x<id>)"
    virtual void PushBackDisplayStringForAttributeBytesValueId(Buffer& buffer,
                                                               std::int32_t valueId) const = 0;
};
