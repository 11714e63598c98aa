/*
 * Builds the display text of a feature identifier in one shared buffer: the type name goes in
 * first, the display helper appends its part for the number, and finish copies the whole into a
 * string.
 */
#include "attributes/AttributeBytesFeatureId.h"

#include "attributes/AttributeBytesIdText.h"

AttributeBytesFeatureId::~AttributeBytesFeatureId() = default;

CPString AttributeBytesFeatureId::DisplayStringForAttributeBytesId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesFeatureId(display);
}

CPString AttributeBytesFeatureId::DisplayStringForAttributeBytesFeatureId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    IAttributeBytesDebugDisplayHelper::Buffer buffer;
    AttributeBytesIdText::open(buffer, GetTypeDebugDisplayString());
    display.PushBackDisplayStringForAttributeBytesFeatureId(buffer, number());
    return AttributeBytesIdText::finish(buffer);
}
