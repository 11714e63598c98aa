/*
 * Builds the display text of a feature identifier that carries a name; its comparison and stored
 * form come from the named base class.
 */
#include "attributes/AttributeBytesNewFeatureId.h"

#include "attributes/AttributeBytesIdText.h"

AttributeBytesNewFeatureId::~AttributeBytesNewFeatureId() = default;

CPString AttributeBytesNewFeatureId::DisplayStringForAttributeBytesId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesNewFeatureId(display);
}

CPString AttributeBytesNewFeatureId::DisplayStringForAttributeBytesNewFeatureId(
    const IAttributeBytesDebugDisplayHelper& display) const {
    IAttributeBytesDebugDisplayHelper::Buffer buffer;
    AttributeBytesIdText::open(buffer, GetTypeDebugDisplayString());
    // The display helper words the feature, so the text depends on the helper passed in.
    display.PushBackDisplayStringForAttributeBytesFeatureId(buffer, name());
    return AttributeBytesIdText::finish(buffer);
}
