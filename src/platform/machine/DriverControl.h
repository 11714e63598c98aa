// The printer drivers of the emulated spooler, for test harnesses: a driver
// package (an INF name, its files and the drivers it holds) is staged in the
// machine's driver store, where InstallPrinterDriverFromPackageW finds it, or
// staged and installed at once, as an administrator's installation leaves it.
//
// A staged package's files are real files in its own folder of the driver
// store, "C:\Windows\System32\DriverStore\FileRepository\<inf>_<arch>_<hash>"
// (<arch> amd64, arm64 or x86 by its first driver's environment; <hash> from
// the INF name and the files), so a driver's paths in GET/EnumPrinterDriversW
// name files that open. The files a driver names but the package does not give
// are made empty.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win::machine {

// One file of a package: its name in the package folder (sub-folders with
// "\", never "..", not empty) and its bytes.
struct DriverFile {
    std::u16string name{};
    std::string contents{};
};

// A driver as the spooler records it. The file fields name files of the
// package (as DriverFile::name does); the spooler answers their full paths.
struct PrinterDriver {
    std::u16string name{};
    std::u16string environment = u"Windows x64";
    DWORD version = 3; // 3 (a classic driver) or 4 (a V4 driver)
    std::u16string driverPath{};
    std::u16string dataFile{};
    std::u16string configFile{};
    std::u16string helpFile{};
    std::vector<std::u16string> dependentFiles{};
    std::u16string monitorName{};
    std::u16string defaultDataType = u"RAW";
    std::vector<std::u16string> previousNames{};
    std::u16string manufacturer{};
    std::u16string oemUrl{};
    std::u16string hardwareId{};
    std::u16string provider{};
    // FILETIME of the driver's date, and its four-part version (major in the
    // high word).
    std::uint64_t driverDate = 0;
    std::uint64_t driverVersion = 0;
    // The default device mode a queue gets when it takes this driver: a
    // public part of devModeSize bytes (a DEVMODEW's dmSize) and these
    // private bytes after it (dmDriverExtra).
    WORD devModeSize = 220;
    std::vector<BYTE> devModePrivate{};
};

struct DriverPackage {
    std::u16string infName{}; // "kl6v4.inf": a file name, not empty
    std::vector<DriverFile> files{};
    std::vector<PrinterDriver> drivers{};
};

// Stages the package: writes its files (and the INF, empty unless a file
// gives it) into its driver-store folder, whose Windows path folder receives
// when given, and records its drivers as available to
// InstallPrinterDriverFromPackageW. 0; ERROR_INVALID_PARAMETER for a package
// without drivers, a driver without a name, of a version other than 3 or 4,
// of an empty environment, with a device mode size a DEVMODEW cannot have, or
// a file name that breaks the rules above; ERROR_ALREADY_EXISTS when the very
// same package is staged already; or the file system's or store's error.
KELVO_API DWORD stagePrinterDriverPackage(const DriverPackage& package,
                                          std::u16string* folder = nullptr);

// Stages the package and installs each of its drivers, as
// InstallPrinterDriverFromPackageW would, whoever the calling thread is. An
// installed driver replaces one of the same name and environment.
KELVO_API DWORD installPrinterDrivers(const DriverPackage& package,
                                      std::u16string* folder = nullptr);

} // namespace win::machine
