// The terminal-services sessions of the emulated machine, kept in the machine
// folder ("sessions", one line per session: id, state, Linux uid of the user or
// "-", station name, separated by tabs), so that every process of the machine
// sees the same table. Without that file the machine has its defaults:
//
// | id | station  | state        | user                      |
// |----|----------|--------------|---------------------------|
// | 0  | Services | disconnected | none                      |
// | 1  | Console  | active       | the process's Linux user  |
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win {

enum WTS_CONNECTSTATE_CLASS : int {
    WTSActive = 0,
    WTSConnected = 1,
    WTSConnectQuery = 2,
    WTSShadow = 3,
    WTSDisconnected = 4,
    WTSIdle = 5,
    WTSListen = 6,
    WTSReset = 7,
    WTSDown = 8,
    WTSInit = 9,
};

struct SessionEntry {
    DWORD id = 0;
    WTS_CONNECTSTATE_CLASS state = WTSActive;
    std::optional<std::uint32_t> uid; // the logged-on user, if any
    std::u16string station;
};

class KELVO_API SessionTable {
public:
    // The table of the current machine folder (the defaults when it has none
    // or when its file cannot be read).
    static std::vector<SessionEntry> read();
    // Replaces the table. Throws std::system_error when the machine folder
    // cannot be written, std::invalid_argument for a station name with a tab
    // or line break.
    static void write(const std::vector<SessionEntry>& sessions);
    static std::vector<SessionEntry> defaults();
};

} // namespace win
