/*
 * Builds the display text of a value identifier from its type name and whatever the display helper
 * adds for its number.
 */
#include "attributes/AttributeBytesValueId.h"

#include "attributes/AttributeBytesIdText.h"

AttributeBytesValueId::~AttributeBytesValueId() = default;

CPString AttributeBytesValueId::DisplayStringForAttributeBytesId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesValueId(display);
}

CPString AttributeBytesValueId::DisplayStringForAttributeBytesValueId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    // One buffer passes through all three steps, so their order is the order of the text.
    IAttributeBytesDebugDisplayHelper::Buffer buffer;
    AttributeBytesIdText::open(buffer, GetTypeDebugDisplayString());
    display.PushBackDisplayStringForAttributeBytesValueId(buffer, number());
    return AttributeBytesIdText::finish(buffer);
}
