/*
 * Supplies the display text of a name-space identifier, its type text followed by its number;
 * comparing and storing come from the numbered base class.
 */
#include "attributes/AttributeBytesNameSpacesId.h"

#include "text/format/InternalKelvoCP.h"

AttributeBytesNameSpacesId::~AttributeBytesNameSpacesId() = default;

CPString AttributeBytesNameSpacesId::DisplayStringForAttributeBytesId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesNameSpacesId(display);
}

CPString AttributeBytesNameSpacesId::DisplayStringForAttributeBytesNameSpacesId(
    const IAttributeBytesDebugDisplayHelper& /*display*/) const {
    // The number is signed, so -1 shows as "Namespace -1".
    return InternalKelvoCP::formatToCPString("%s: Namespace %ld", GetTypeDebugDisplayString(),
                                             number());
}
