// The context a telemetry client stamps on every event it tracks: who (the
// user), which run (the session) and where (the device), sent as the
// envelope's tags under their wire names ("ai.user.id", "ai.session.id",
// "ai.device.id", "ai.device.osVersion", "ai.device.roleInstance",
// "ai.device.roleName"). A field that was never set is not sent. The fields
// may be set and read from several threads.
#pragma once

#include "CorvaneExport.h"

#include <map>
#include <mutex>
#include <string>

namespace ApplicationInsights::core {

class KELVO_API TelemetryContext {
public:
    TelemetryContext() = default;
    TelemetryContext(const TelemetryContext&) = delete;
    TelemetryContext& operator=(const TelemetryContext&) = delete;

    void SetUserId(const std::u16string& id);
    void SetSessionId(const std::u16string& id);
    void SetDeviceId(const std::u16string& id);
    void SetDeviceOsVersion(const std::u16string& version);
    void SetDeviceRoleInstance(const std::u16string& instance);
    void SetDeviceRoleName(const std::u16string& name);

    // The fields set so far, by tag, in the tags' order.
    std::map<std::u16string, std::u16string> GetTags() const;

private:
    void setTag(const char16_t* tag, const std::u16string& value);

    mutable std::mutex mutex_;
    std::map<std::u16string, std::u16string> tags_;
};

} // namespace ApplicationInsights::core
