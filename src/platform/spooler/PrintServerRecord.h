// Another machine's print server as the emulated spooler knows it: its ports
// (with the configuration their monitors keep on that machine) and the
// queues it shares, which this machine reaches by name ("\\srv\share").
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace win::spooler {

struct ServerPortRecord {
    std::u16string name;
    std::u16string monitorName;
    std::u16string description;
    // Value name and text, as the port's monitor keeps them.
    std::vector<std::pair<std::u16string, std::u16string>> configuration;
};

struct SharedQueueRecord {
    std::u16string name;
    std::u16string shareName;
    std::u16string portName;
    std::u16string driverName;
};

struct PrintServerRecord {
    std::u16string name; // without the leading backslashes
    std::vector<ServerPortRecord> ports;
    std::vector<SharedQueueRecord> queues;
};

} // namespace win::spooler
