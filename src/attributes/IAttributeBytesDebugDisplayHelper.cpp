/*
 * Supplies the default diagnostic texts behind the interface's pure members. Since those members
 * are pure, a derived class reaches these bodies only by a call qualified with the interface's
 * name. Each body is a single formatting call into the caller's buffer, with the leading ABIDE
 * word passed as the first %s argument.
 */
#include "attributes/IAttributeBytesDebugDisplayHelper.h"

#include "text/format/SafeFormatWorker.h"

IAttributeBytesDebugDisplayHelper::~IAttributeBytesDebugDisplayHelper() = default;

void IAttributeBytesDebugDisplayHelper::PushBackDisplayStringForAttributeBytesFeatureId(
    Buffer& buffer, const CXString& name) const {
    InternalKelvoCP::SafeFormatWorker(buffer, "%s: %s", "ABIDE_NEWFEATURE", name);
}

void IAttributeBytesDebugDisplayHelper::PushBackDisplayStringForAttributeBytesFeatureId(
    Buffer& buffer, std::int32_t featureId) const {
    // The id is passed twice because each conversion uses up one argument: 5001 gives
    // "ABIDE_FEATURE: 5001 (0x1389)".
    InternalKelvoCP::SafeFormatWorker(buffer, "%s: %ld (0x%lx)", "ABIDE_FEATURE", featureId,
                                      featureId);
}

void IAttributeBytesDebugDisplayHelper::PushBackDisplayStringForAttributeBytesCapabilityId(
    Buffer& buffer, const CXString& name, std::int16_t capabilityType) const {
    InternalKelvoCP::SafeFormatWorker(buffer, "%s: feature %s, type %d (0x%x)",
                                      "ABIDE_NEWCAPABILITY", name, capabilityType, capabilityType);
}

void IAttributeBytesDebugDisplayHelper::PushBackDisplayStringForAttributeBytesCapabilityId(
    Buffer& buffer, std::int32_t featureId, std::int16_t capabilityType) const {
    // Arguments must stay in the order id, id, type, type: feature 26 with type 2 gives "feature
    // 26 (0x1a), type 2 (0x2)" after the label.
    InternalKelvoCP::SafeFormatWorker(buffer, "%s: feature %ld (0x%x), type %d (0x%x)",
                                      "ABIDE_CAPABILITY", featureId, featureId, capabilityType,
                                      capabilityType);
}

void IAttributeBytesDebugDisplayHelper::PushBackDisplayStringForAttributeBytesValueId(
    Buffer& buffer, std::int32_t valueId) const {
    InternalKelvoCP::SafeFormatWorker(buffer, "%s: %ld (0x%lx)", "ABIDE_VALUE", valueId, valueId);
}
