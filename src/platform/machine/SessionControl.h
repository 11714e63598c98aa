// Test control of the emulated machine's session table (SessionTable.h): the
// sessions that WTSEnumerateSessionsW lists, which of them is active and who
// is logged on to each. A scoped form puts the previous table back.
#pragma once

#include "platform/security/SessionTable.h"

namespace win::machine {

inline std::vector<SessionEntry> sessionTable() {
    return SessionTable::read();
}

inline void setSessionTable(const std::vector<SessionEntry>& sessions) {
    SessionTable::write(sessions);
}

class ScopedSessionTable {
public:
    explicit ScopedSessionTable(const std::vector<SessionEntry>& sessions)
        : previous_(SessionTable::read()) {
        SessionTable::write(sessions);
    }
    ~ScopedSessionTable() {
        try {
            SessionTable::write(previous_);
        } catch (...) {
            // The machine folder went away with its test: nothing to restore.
        }
    }
    ScopedSessionTable(const ScopedSessionTable&) = delete;
    ScopedSessionTable& operator=(const ScopedSessionTable&) = delete;

private:
    std::vector<SessionEntry> previous_;
};

} // namespace win::machine
