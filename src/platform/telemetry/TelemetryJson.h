// The JSON pieces of the telemetry wire format, written into a UTF-8 text:
// strings from UTF-16 (quotes, backslashes and control characters escaped; an
// unpaired surrogate, which UTF-8 cannot carry, becomes U+FFFD), numbers in
// their shortest round-trip form, and objects of string or number members.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace ApplicationInsights::core {

class TelemetryJson {
public:
    static void appendString(std::string& json, std::u16string_view text);
    static void appendAsciiString(std::string& json, std::string_view ascii);
    // A finite number; anything else as 0, which JSON can hold.
    static void appendNumber(std::string& json, double value);
    // {"name":"text",...} in the map's order.
    static void appendObject(std::string& json,
                             const std::map<std::u16string, std::u16string>& members);
    // {"name":number,...}; members that are not finite numbers are left out,
    // as JSON has no form for them.
    static void appendObject(std::string& json, const std::map<std::u16string, double>& members);
};

} // namespace ApplicationInsights::core
