/*
 * Supplies the display text of a value identifier that carries a name, while the named base class
 * compares and stores it.
 */
#include "attributes/AttributeBytesNewValueId.h"

#include "text/format/InternalKelvoCP.h"

AttributeBytesNewValueId::~AttributeBytesNewValueId() = default;

CPString AttributeBytesNewValueId::DisplayStringForAttributeBytesId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesNewValueId(display);
}

CPString AttributeBytesNewValueId::DisplayStringForAttributeBytesNewValueId(
    const IAttributeBytesDebugDisplayHelper& /*display*/) const {
    // The name is shown as held, without asking the display helper.
    return InternalKelvoCP::formatToCPString("%s: %s", GetTypeDebugDisplayString(), name());
}
