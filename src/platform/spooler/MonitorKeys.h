// Where a port monitor keeps its ports' configuration in the registry: a key
// named after the monitor under
// "SYSTEM\CurrentControlSet\Control\Print\Monitors". Windows makes two
// exceptions: the standard TCP/IP monitor names itself after its DLL,
// "TCPMON.DLL", in the ports it lists and keeps them under the key of its
// display name, "Standard TCP/IP Port"; the local monitor lists its ports as
// "Local Monitor" and keeps them under "Local Port".
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace win::spooler {

inline std::u16string monitorKeyName(std::u16string_view monitorName) {
    const auto asciiLower = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    const auto named = [&](std::u16string_view lowerName) {
        return std::ranges::equal(monitorName, lowerName, {}, asciiLower);
    };
    if (named(u"tcpmon.dll")) {
        return u"Standard TCP/IP Port";
    }
    if (named(u"local monitor")) {
        return u"Local Port";
    }
    return std::u16string(monitorName);
}

} // namespace win::spooler
