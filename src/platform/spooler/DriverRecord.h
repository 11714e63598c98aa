// A printer driver as the spooler store keeps it: the DRIVER_INFO_6W fields,
// its files as full Windows paths, and the default device mode a queue gets
// from it.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win::spooler {

struct DriverRecord {
    std::u16string name;
    std::u16string environment;
    DWORD version = 3;
    std::u16string driverPath;
    std::u16string dataFile;
    std::u16string configFile;
    std::u16string helpFile;
    std::vector<std::u16string> dependentFiles;
    std::u16string monitorName;
    std::u16string defaultDataType;
    std::vector<std::u16string> previousNames;
    std::u16string manufacturer;
    std::u16string oemUrl;
    std::u16string hardwareId;
    std::u16string provider;
    std::uint64_t driverDate = 0;
    std::uint64_t driverVersion = 0;
    WORD devModeSize = 220;
    std::vector<BYTE> devModePrivate;
};

} // namespace win::spooler
