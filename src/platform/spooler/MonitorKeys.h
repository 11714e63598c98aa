// Where a port monitor keeps its ports' configuration in the registry: a key
// named after the monitor under
// "SYSTEM\CurrentControlSet\Control\Print\Monitors". The standard TCP/IP
// monitor is the exception Windows makes: it names itself after its DLL,
// "TCPMON.DLL", in the ports it lists, and keeps them under the key of its
// display name, "Standard TCP/IP Port".
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace win::spooler {

inline std::u16string monitorKeyName(std::u16string_view monitorName) {
    constexpr std::u16string_view kTcpMonitorDll = u"tcpmon.dll";
    const auto asciiLower = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    const bool tcpMonitor = std::ranges::equal(monitorName, kTcpMonitorDll, {}, asciiLower);
    return tcpMonitor ? std::u16string(u"Standard TCP/IP Port") : std::u16string(monitorName);
}

} // namespace win::spooler
