/*
 * Formats an item identifier for debug output as its type name and signed index, for example
 * ending in ": index 3". The general display method forwards to the class's own, which ignores the
 * display helper.
 */
#include "attributes/AttributeBytesListOfValuesItemId.h"

#include "text/format/InternalKelvoCP.h"

AttributeBytesListOfValuesItemId::~AttributeBytesListOfValuesItemId() = default;

CPString AttributeBytesListOfValuesItemId::DisplayStringForAttributeBytesId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesListOfValuesItemId(display);
}

CPString AttributeBytesListOfValuesItemId::DisplayStringForAttributeBytesListOfValuesItemId(
    const IAttributeBytesDebugDisplayHelper& /*display*/) const {
    return InternalKelvoCP::formatToCPString("%s: index %ld", GetTypeDebugDisplayString(),
                                             number());
}
