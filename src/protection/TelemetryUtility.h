// TelemetryUtility: sends usage events of the driver family's modules to the
// maker's telemetry service. A caller names an event and gives its own
// properties and measurements; the object adds the standard properties
// (application, version, architecture, languages, region, system build) and
// identifiers of the user, the session and the device, and hands the event
// to the telemetry SDK (platform/telemetry/TelemetryClient.h), which sends it.
//
// User, device and domain identifiers leave the machine only as one-way
// hashes in GUID text form (the first 16 bytes of the SHA-256 of the text's
// lower-case UTF-8 form); only outside the production mode are the plain
// computer name, user domain and user name added as well.
//
// Copies share one SDK client, which the last of them deletes. Everything
// runs on the caller's thread; an object and its copies serve one thread at a
// time. Nothing here throws to a caller of TrackEvent.
#pragma once

#include "CorvaneExport.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

#include <map>
#include <memory>
#include <string>

namespace ApplicationInsights::core {
class TelemetryClient;
}

class KELVO_API TelemetryUtility {
public:
    using Properties = std::map<std::u16string, std::u16string>;
    using Measurements = std::map<std::u16string, double>;

    // Chooses the mode and its instrumentation key and creates the client.
    TelemetryUtility();
    // Sends what the client still holds; the last copy deletes the client.
    ~TelemetryUtility();
    TelemetryUtility(const TelemetryUtility& other);
    TelemetryUtility& operator=(const TelemetryUtility& other);

    // Adds the standard data, tracks the event and sends it at once.
    void TrackEvent(std::u16string eventName, Properties properties, Measurements measurements);

    // The lower-case texts the last device and user identifiers were hashed
    // from; empty until then.
    CXString GetDeviceIdSource() const;
    CXString GetUserIdSource() const;

    // Probes. Each answers empty text when it finds nothing.
    // "x64", "ARM64", "x86" or "Unknown".
    std::u16string GetArchitecture() const;
    // The English name of the user's interface language.
    std::u16string GetClientAppLang() const;
    // The system default locale name ("en-US").
    std::u16string GetClientOSLang() const;
    // The friendly name of the user's country ("United States").
    std::u16string GetCurrentOSRegion() const;
    // The system's "ReleaseId", else its "CurrentVersion".
    std::u16string GetClientOSVersion() const;
    // The kernel's build number in decimal.
    std::u16string GetClientOSBuild() const;
    // A new random GUID, lower case, without braces.
    std::u16string GetSessionId() const;
    // The hash GUID of the user identity text (of the current user when name
    // is empty); keeps the lower-cased text as the user id source.
    std::u16string GetUserId(CXString userName);
    // The hash GUID of the user's DNS domain ("USERDNSDOMAIN"), or empty text.
    std::u16string GetUserDomain() const;
    // The hash GUID of the device identity text; keeps the lower-cased text
    // as the device id source.
    std::u16string GetDeviceIdForTheComputer();
    // The lower-case computer name, the user's domain and the computer's DNS
    // domain, joined with ".".
    std::u16string GetComputerNameDotUserDomainNameDotComputerDomainName() const;
    // The system product's UUID and identifying number from WMI; false, with
    // both unchanged, unless exactly those two came back.
    bool Get_SytemUUID_BiosSerial(std::u16string& uuid, std::u16string& serial) const;

    // The first 16 bytes of the lower-case UTF-8 digest; 16 zero bytes when
    // the digest fails. Raises what the UTF-8 conversion raises for text that
    // is not UTF-16.
    static ByteBuffer Get16ByteHashOfLowerCaseUtf8FromUnicodeString(const std::u16string& text);
    // Those bytes as lower-case hexadecimal in their natural order, hyphens
    // after the 4th, 6th, 8th and 10th byte: 36 characters, no braces.
    static std::u16string GetCaseInsensitiveHashGuid(const std::u16string& text);
    // Those bytes in Base64 without padding: 22 characters.
    static CXString GetCaseInsensitiveBase64EncodedHash(const std::u16string& text);

private:
    // Tracks and sends the event as it is, without the standard data.
    void SendEventData(const std::u16string& eventName, Properties& properties,
                       Measurements& measurements);
    // Writes the standard properties (over the caller's) and the context tags.
    void CollectEventData(Properties& properties, Measurements& measurements);
    // The mode ("Prod", "Dev", "Test") and its instrumentation key.
    static void GetTelemetryMode(std::u16string& key, std::u16string& mode);

    std::shared_ptr<ApplicationInsights::core::TelemetryClient> m_client;
    CXString m_deviceIdSource;
    CXString m_userIdSource;
};
