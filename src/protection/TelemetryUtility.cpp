// TelemetryUtility: construction, copies, the mode and the events.
#include "protection/TelemetryUtility.h"

#include "errors/ReportAndProcessCurrentException.h"
#include "logging/DebugLoggingCategories.h"
#include "platform/kernel/EnvironmentVariables.h"
#include "platform/telemetry/TelemetryClient.h"
#include "protection/TelemetryModeChoice.h"
#include "system/os/OperatingSystem.h"
#include "system/os/OperatingSystemBasicInfo.h"
#include "system/user/User.h"
#include "values/DriverVersion.h"

#include <array>
#include <string>
#include <utility>

namespace {

using ApplicationInsights::core::TelemetryClient;

// The build's driver version in four dotted numbers ("8.158.0.0").
std::u16string builtInVersionText() {
    win::WORD parts[4] = {};
    gkoCurrentBuildDriverVersion.GetWordComponents(parts[0], parts[1], parts[2], parts[3]);
    std::string text;
    for (const win::WORD part : parts) {
        // The dot goes before every part but the first, which is the one that finds the text still
        // empty.
        text += (text.empty() ? "" : ".") + std::to_string(part);
    }
    // The text holds digits and dots alone, so widening it character by character gives correct
    // UTF-16.
    return std::u16string(text.begin(), text.end());
}

// The environment's mode word: read into room for five characters and a
// zero, so that a longer value is not taken at all.
std::u16string environmentMode() {
    std::array<win::WCHAR, 6> value{};
    const win::DWORD length =
        win::GetEnvironmentVariableW(u"xTelemetryMode", value.data(), value.size());
    // The call returns 0 for an unset variable and, when the room is too small, the size needed
    // with the terminator. "Prod" returns 4 and is taken; an eight-character value returns 9,
    // which is not below 6, and is dropped.
    return length > 0 && length < value.size() ? std::u16string(value.data(), length)
                                               : std::u16string();
}

std::u16string textOf(const CXString& text) {
    return std::u16string(static_cast<const char16_t*>(text),
                          static_cast<std::size_t>(text.GetLength()));
}

} // namespace

TelemetryUtility::TelemetryUtility() {
    std::u16string key;
    std::u16string mode;
    // The client needs just the key; the mode is not kept, and is worked out anew for each event.
    GetTelemetryMode(key, mode);
    m_client = std::make_shared<TelemetryClient>(key);
}

// This runs for each copy, not just the last, so destroying any copy sends what the shared client
// holds at that moment.
TelemetryUtility::~TelemetryUtility() {
    if (m_client != nullptr && m_client->GetChannel() != nullptr) {
        m_client->GetChannel()->Send();
    }
}

TelemetryUtility::TelemetryUtility(const TelemetryUtility& other) = default;
TelemetryUtility& TelemetryUtility::operator=(const TelemetryUtility& other) = default;

// The maps are taken by value, so the standard data is added to this call's own copies and the
// caller's maps stay unchanged. An exception while collecting skips the sending; it is reported
// here and the event is lost to the caller without a sign.
void TelemetryUtility::TrackEvent(std::u16string eventName, Properties properties,
                                  Measurements measurements) {
    try {
        // Collecting comes first because it fills both the properties and the client's context
        // that go out with the event.
        CollectEventData(properties, measurements);
        SendEventData(eventName, properties, measurements);
    } catch (...) {
        DebugContextReference location(__FILE__, __LINE__, "TelemetryUtility::TrackEvent",
                                       KC_UTILDLL);
        reportAndProcessCurrentException(location);
    }
}

CXString TelemetryUtility::GetDeviceIdSource() const {
    return m_deviceIdSource;
}

CXString TelemetryUtility::GetUserIdSource() const {
    return m_userIdSource;
}

void TelemetryUtility::SendEventData(const std::u16string& eventName, Properties& properties,
                                     Measurements& measurements) {
    if (measurements.empty()) {
        m_client->TrackEvent(eventName, properties, Measurements());
    } else {
        m_client->TrackEvent(eventName, properties, measurements);
    }
    m_client->GetChannel()->Send();
}

// Assigning by name replaces a caller's property of the same name. The calls for the device and
// user identifiers also renew the sources that the two getters return, which is why this method is
// not const.
void TelemetryUtility::CollectEventData(Properties& properties, Measurements& /*measurements*/) {
    std::u16string key;
    std::u16string mode;
    // The environment is read again for each event, so a change to the variable can alter whether
    // plain names are added, while the client keeps the key it was built with.
    GetTelemetryMode(key, mode);

    // Worked out once, because the same identifier goes into the properties here and into the
    // context below.
    const std::u16string deviceId = GetDeviceIdForTheComputer();
    properties[u"ApplicationName"] = u"V4";
    properties[u"ApplicationVersion"] = builtInVersionText();
    properties[u"Arch"] = GetArchitecture();
    properties[u"ClientAppLang"] = GetClientAppLang();
    properties[u"ClientOSLang"] = GetClientOSLang();
    properties[u"ClientOSRegion"] = GetCurrentOSRegion();
    properties[u"ClientOSBuild"] = GetClientOSBuild();
    properties[u"device_Id"] = deviceId;
    // Without a domain the property is left out rather than sent empty.
    if (const std::u16string domain = GetUserDomain(); !domain.empty()) {
        properties[u"UserDomain"] = domain;
    }

    // The names are read in every mode: the domain and the user name are needed for the hashes
    // below, while the computer name serves the additional properties alone.
    CXString computerName = OperatingSystem::GetFullComputerName();
    CXString userDomain;
    User::GetCurrentUsersDomain(userDomain);
    CXString userName;
    User::GetCurrentUserName(userName);
    if (mode != u"Prod") {
        const std::pair<const char16_t*, const CXString*> extras[] = {
            {u"device_Id_Name", &computerName},
            {u"userDomain_Name", &userDomain},
            {u"user_Id_Name", &userName},
        };
        for (const auto& [name, value] : extras) {
            if (!value->IsEmpty()) {
                properties[name] = textOf(*value);
            }
        }
    }

    // The context belongs to the client that copies share, so tags set through one copy stay in
    // force for the others until they are set again.
    ApplicationInsights::core::TelemetryContext& context = m_client->GetContext();
    context.SetUserId(GetUserId(CXString()));
    // GetSessionId makes a new GUID on each call, so every event carries a session identifier of
    // its own.
    context.SetSessionId(GetSessionId());
    context.SetDeviceOsVersion(
        OperatingSystemBasicInfo::GetCurrentOSNameForLowLevelUtilitiesAndTelemetry());
    context.SetDeviceId(deviceId);
    // The two role tags carry the hashed user domain and the hashed user name. An empty name is
    // passed to the hash as well, unlike the UserDomain property above.
    context.SetDeviceRoleInstance(GetCaseInsensitiveHashGuid(textOf(userDomain)));
    context.SetDeviceRoleName(GetCaseInsensitiveHashGuid(textOf(userName)));
}

// The constructor and the collecting step both choose through here, so the key and the mode follow
// the same rule.
void TelemetryUtility::GetTelemetryMode(std::u16string& key, std::u16string& mode) {
    TelemetryModeChoice::Choose(builtInVersionText(), environmentMode(), key, mode);
}
