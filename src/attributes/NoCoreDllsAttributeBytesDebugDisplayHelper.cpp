/*
 * Implements the display members with the same texts as the interface's defaults. Only the feature
 * member that takes a name forwards to the interface; the others hold their own copies of the
 * format strings. A change to a default text therefore has to be repeated here if both are to stay
 * alike.
 */
#include "attributes/NoCoreDllsAttributeBytesDebugDisplayHelper.h"

#include "text/format/SafeFormatWorker.h"

NoCoreDllsAttributeBytesDebugDisplayHelper::~NoCoreDllsAttributeBytesDebugDisplayHelper() = default;

std::unique_ptr<IAttributeBytesDebugDisplayHelper>
NoCoreDllsAttributeBytesDebugDisplayHelper::clone() const {
    // The class is final, so copying *this always yields the object's full class. The pointer
    // converts to the interface type, whose virtual destructor makes deletion through it correct.
    return std::make_unique<NoCoreDllsAttributeBytesDebugDisplayHelper>(*this);
}

void NoCoreDllsAttributeBytesDebugDisplayHelper::PushBackDisplayStringForAttributeBytesFeatureId(
    Buffer& buffer, const CXString& name) const {
    // The qualified name selects the interface's own body. Without it the call would dispatch back
    // to this override and recurse without end.
    IAttributeBytesDebugDisplayHelper::PushBackDisplayStringForAttributeBytesFeatureId(buffer,
                                                                                       name);
}

void NoCoreDllsAttributeBytesDebugDisplayHelper::PushBackDisplayStringForAttributeBytesFeatureId(
    Buffer& buffer, std::int32_t featureId) const {
    InternalKelvoCP::SafeFormatWorker(buffer, "%s: %ld (0x%lx)", "ABIDE_FEATURE", featureId,
                                      featureId);
}

void NoCoreDllsAttributeBytesDebugDisplayHelper::PushBackDisplayStringForAttributeBytesCapabilityId(
    Buffer& buffer, const CXString& name, std::int16_t capabilityType) const {
    InternalKelvoCP::SafeFormatWorker(buffer, "%s: feature %s, type %d (0x%x)",
                                      "ABIDE_NEWCAPABILITY", name, capabilityType, capabilityType);
}

void NoCoreDllsAttributeBytesDebugDisplayHelper::PushBackDisplayStringForAttributeBytesCapabilityId(
    Buffer& buffer, std::int32_t featureId, std::int16_t capabilityType) const {
    // The integer second argument selects this overload; a CXString there selects the one above
    // with the NEWCAPABILITY label.
    InternalKelvoCP::SafeFormatWorker(buffer, "%s: feature %ld (0x%x), type %d (0x%x)",
                                      "ABIDE_CAPABILITY", featureId, featureId, capabilityType,
                                      capabilityType);
}

void NoCoreDllsAttributeBytesDebugDisplayHelper::PushBackDisplayStringForAttributeBytesValueId(
    Buffer& buffer, std::int32_t valueId) const {
    InternalKelvoCP::SafeFormatWorker(buffer, "%s: %ld (0x%lx)", "ABIDE_VALUE", valueId, valueId);
}
