/*
 * Each public setter maps its field to a fixed tag name and goes through setTag, which shares one
 * mutex with GetTags, so a reader never sees a half-written map.
 */
#include "platform/telemetry/TelemetryContext.h"

namespace ApplicationInsights::core {

void TelemetryContext::SetUserId(const std::u16string& id) {
    setTag(u"ai.user.id", id);
}
void TelemetryContext::SetSessionId(const std::u16string& id) {
    setTag(u"ai.session.id", id);
}
void TelemetryContext::SetDeviceId(const std::u16string& id) {
    setTag(u"ai.device.id", id);
}
void TelemetryContext::SetDeviceOsVersion(const std::u16string& version) {
    setTag(u"ai.device.osVersion", version);
}
void TelemetryContext::SetDeviceRoleInstance(const std::u16string& instance) {
    setTag(u"ai.device.roleInstance", instance);
}
void TelemetryContext::SetDeviceRoleName(const std::u16string& name) {
    setTag(u"ai.device.roleName", name);
}

// Returns a copy, so the caller can walk it after the lock is released.
std::map<std::u16string, std::u16string> TelemetryContext::GetTags() const {
    const std::lock_guard lock(mutex_);
    return tags_;
}

void TelemetryContext::setTag(const char16_t* tag, const std::u16string& value) {
    const std::lock_guard lock(mutex_);
    // Setting a field again replaces its value; an empty value is still stored and sent.
    tags_[tag] = value;
}

} // namespace ApplicationInsights::core
