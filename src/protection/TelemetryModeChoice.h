// The telemetry mode ("Prod", "Dev" or "Test") and its instrumentation key,
// chosen from the build's version text and the value of the environment
// variable "xTelemetryMode": "Prod" by default, "Dev" for a build whose fourth
// version part holds "999"; a value of "Dev", "Test" or "Prod" (in any case)
// overrides that, any other value changes nothing. The keys are build
// settings.
#pragma once

#include "CorvaneExport.h"

#include <string>
#include <string_view>

class KELVO_API TelemetryModeChoice {
public:
    // versionText: four dotted numbers. environmentValue: the variable's
    // value, empty when it is unset or not taken (longer than the five
    // characters read).
    static void Choose(std::u16string_view versionText, std::u16string_view environmentValue,
                       std::u16string& key, std::u16string& mode);
};
