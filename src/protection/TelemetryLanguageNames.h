// The English names under which usage telemetry reports the user's interface
// language, by the short lower-case codes User::GetCurrentUserUILanguage
// gives ("de", "en-us", "zh-chs", ...). The names are sent as the service has
// always received them, their spelling included.
#pragma once

#include "CorvaneExport.h"

#include <string>
#include <string_view>

class KELVO_API TelemetryLanguageNames {
public:
    // The name of the code, compared exactly; empty text for a code not in the table.
    static std::u16string NameOf(std::u16string_view code);
};
