/*
 * Stages printer driver packages in the driver store and installs their drivers. A package is
 * checked whole, then given a folder name derived from its contents, its files are written there,
 * and last its drivers are recorded in the spooler store with full paths. installPrinterDrivers
 * runs the same staging and then looks up and installs each driver, accepting a package that was
 * staged before. Because the folder depends on the package alone, staging it again leads to the
 * same folder and INF path.
 */
#include "platform/machine/DriverControl.h"

#include "platform/WinError.h"
#include "platform/kernel/WindowsPath.h"
#include "platform/spooler/QueueDevMode.h"
#include "platform/spooler/SpoolerStore.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <new>
#include <set>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace win::machine {
namespace {

using spooler::DriverRecord;
using spooler::SpoolerStore;

constexpr const char16_t* kFileRepository = u"C:\\Windows\\System32\\DriverStore\\FileRepository\\";

// Accepts a relative name, subfolders included, split at either slash. An empty, "." or ".." piece
// refuses it, because the name is later joined to the package folder: "sub\a.dll" passes,
// "..\a.dll" and "a\\b" do not.
bool isPackageFileName(const std::u16string& name) {
    if (name.empty() || name.front() == u'\\' || name.front() == u'/') {
        return false;
    }
    std::size_t start = 0;
    // The bound includes size() so that a trailing slash is caught: for "a\" the second round
    // starts at 2 and finds an empty piece. After the last piece, start is size() + 1 and the loop
    // ends.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of(u"\\/", start), name.size());
        const std::u16string_view piece(name.data() + start, end - start);
        if (piece.empty() || piece == u".." || piece == u".") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool isValidDriver(const PrinterDriver& driver) {
    if (driver.name.empty() || driver.environment.empty() ||
        (driver.version != 3 && driver.version != 4) ||
        !spooler::QueueDevMode::hasValidSize(driver.devModeSize)) {
        return false;
    }
    // These four may be left empty for a driver without such a file; an empty entry in
    // dependentFiles is refused.
    for (const std::u16string* file :
         {&driver.driverPath, &driver.dataFile, &driver.configFile, &driver.helpFile}) {
        if (!file->empty() && !isPackageFileName(*file)) {
            return false;
        }
    }
    for (const std::u16string& file : driver.dependentFiles) {
        if (!isPackageFileName(file)) {
            return false;
        }
    }
    return true;
}

bool isValidPackage(const DriverPackage& package) {
    // The INF name becomes part of the folder's own name, so it must be a single piece. At least
    // one driver is needed because packageFolder reads drivers.front().
    if (!isPackageFileName(package.infName) ||
        package.infName.find_first_of(u"\\/") != std::u16string::npos || package.drivers.empty()) {
        return false;
    }
    for (const DriverFile& file : package.files) {
        if (!isPackageFileName(file.name)) {
            return false;
        }
    }
    for (const PrinterDriver& driver : package.drivers) {
        if (!isValidDriver(driver)) {
            return false;
        }
    }
    return true;
}

std::u16string lowerCase(std::u16string text) {
    for (char16_t& unit : text) {
        if (unit >= u'A' && unit <= u'Z') {
            unit = static_cast<char16_t>(unit - u'A' + u'a');
        }
    }
    return text;
}

const char16_t* architectureOf(const std::u16string& environment) {
    if (WindowsPath::equalIgnoringCase(environment, u"Windows ARM64")) {
        return u"arm64";
    }
    if (WindowsPath::equalIgnoringCase(environment, u"Windows NT x86")) {
        return u"x86";
    }
    // Every other environment is named as amd64, "Windows x64" among them.
    return u"amd64";
}

// FNV-1a over what makes the package what it is, so the same package staged
// again finds its folder and another one gets a folder of its own.
std::uint64_t packageHash(const DriverPackage& package) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    auto mix = [&hash](const void* bytes, std::size_t size) {
        const auto* data = static_cast<const unsigned char*>(bytes);
        for (std::size_t i = 0; i < size; ++i) {
            hash = (hash ^ data[i]) * 0x100000001b3ULL;
        }
        // Without it "ab" followed by "c" would hash like "a" followed by "bc".
        hash = (hash ^ 0xff) * 0x100000001b3ULL; // ends the field
    };
    auto mixText = [&mix](const std::u16string& text) {
        mix(text.data(), text.size() * sizeof(char16_t));
    };
    // Folded as in the folder name, so a different case of the INF name alone does not change the
    // folder. Files and drivers are mixed in their given order, so that order counts.
    mixText(lowerCase(package.infName));
    for (const DriverFile& file : package.files) {
        mixText(file.name);
        mix(file.contents.data(), file.contents.size());
    }
    for (const PrinterDriver& driver : package.drivers) {
        for (const std::u16string* text :
             {&driver.name, &driver.environment, &driver.driverPath, &driver.dataFile,
              &driver.configFile, &driver.helpFile, &driver.monitorName, &driver.defaultDataType,
              &driver.manufacturer, &driver.oemUrl, &driver.hardwareId, &driver.provider}) {
            mixText(*text);
        }
        for (const auto* list : {&driver.dependentFiles, &driver.previousNames}) {
            for (const std::u16string& text : *list) {
                mixText(text);
            }
            // Marks the end of the list, so moving a name from dependentFiles to previousNames
            // changes what is hashed.
            mix("", 0);
        }
        // All widened to 64 bits, so each number adds 8 bytes whatever its field's type.
        for (const std::uint64_t number :
             {std::uint64_t{driver.version}, driver.driverDate, driver.driverVersion,
              std::uint64_t{driver.devModeSize}}) {
            mix(&number, sizeof number);
        }
        mix(driver.devModePrivate.data(), driver.devModePrivate.size());
    }
    return hash;
}

std::u16string packageFolder(const DriverPackage& package) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    // The first driver alone names the architecture. "Foo.inf" for Windows x64 gives
    // foo.inf_amd64_ and 16 hex digits.
    std::u16string folder = kFileRepository + lowerCase(package.infName) + u"_" +
                            architectureOf(package.drivers.front().environment) + u"_";
    const std::uint64_t hash = packageHash(package);
    for (int shift = 60; shift >= 0; shift -= 4) {
        folder += kHex[(hash >> shift) & 0xf];
    }
    return folder;
}

// Puts contents at the Linux path behind windowsPath, creating missing folders. With replace
// false, a file already there is kept and counts as success.
DWORD writeFile(const std::u16string& windowsPath, const std::string& contents, bool replace) {
    DWORD error = 0;
    const std::filesystem::path path = WindowsPath::toLinux(windowsPath, error);
    if (error != 0) {
        return error;
    }
    std::error_code failure;
    std::filesystem::create_directories(path.parent_path(), failure);
    if (failure) {
        return ERROR_PATH_NOT_FOUND;
    }
    if (!replace && std::filesystem::exists(path, failure)) {
        return 0;
    }
    // Written aside and renamed into place, so a process staging the same
    // package at the same moment never leaves a reader a cut file.
    std::filesystem::path aside = path;
    // The process id and thread hash tell concurrent writers of one file apart, and staying in the
    // target's folder keeps the rename within one directory.
    aside += ".staging." + std::to_string(::getpid()) + "." +
             std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id()));
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    out.close();
    // Tested after close(), which flushes: this one test catches a failed open, write or flush.
    if (!out) {
        std::filesystem::remove(aside, failure);
        return ERROR_GEN_FAILURE;
    }
    std::filesystem::rename(aside, path, failure);
    if (failure) {
        std::filesystem::remove(aside, failure);
        return ERROR_GEN_FAILURE;
    }
    return 0;
}

// The package's own files, then the INF and every file a driver names that
// the package does not give, empty.
DWORD writePackageFiles(const DriverPackage& package, const std::u16string& folder) {
    for (const DriverFile& file : package.files) {
        if (const DWORD error = writeFile(folder + u"\\" + file.name, file.contents, true);
            error != 0) {
            return error;
        }
    }
    std::vector<std::u16string> named{package.infName};
    for (const PrinterDriver& driver : package.drivers) {
        named.insert(named.end(),
                     {driver.driverPath, driver.dataFile, driver.configFile, driver.helpFile});
        named.insert(named.end(), driver.dependentFiles.begin(), driver.dependentFiles.end());
    }
    for (const std::u16string& name : named) {
        if (name.empty()) {
            continue;
        }
        // Not replacing keeps what the loop above wrote, and what an earlier staging left.
        if (const DWORD error = writeFile(folder + u"\\" + name, {}, false); error != 0) {
            return error;
        }
    }
    return 0;
}

DriverRecord recordOf(const PrinterDriver& driver, const std::u16string& folder) {
    auto fullPath = [&folder](const std::u16string& name) {
        // An empty name stays empty, so an absent file is not recorded as the bare folder.
        return name.empty() ? std::u16string() : folder + u"\\" + name;
    };
    DriverRecord record;
    record.name = driver.name;
    record.environment = driver.environment;
    record.version = driver.version;
    record.driverPath = fullPath(driver.driverPath);
    record.dataFile = fullPath(driver.dataFile);
    record.configFile = fullPath(driver.configFile);
    record.helpFile = fullPath(driver.helpFile);
    for (const std::u16string& file : driver.dependentFiles) {
        record.dependentFiles.push_back(fullPath(file));
    }
    record.monitorName = driver.monitorName;
    record.defaultDataType = driver.defaultDataType;
    record.previousNames = driver.previousNames;
    record.manufacturer = driver.manufacturer;
    record.oemUrl = driver.oemUrl;
    record.hardwareId = driver.hardwareId;
    record.provider = driver.provider;
    record.driverDate = driver.driverDate;
    record.driverVersion = driver.driverVersion;
    record.devModeSize = driver.devModeSize;
    record.devModePrivate = driver.devModePrivate;
    return record;
}

DWORD stage(const DriverPackage& package, std::u16string& folder) {
    if (!isValidPackage(package)) {
        return ERROR_INVALID_PARAMETER;
    }
    // Set before anything is written, so the caller has the folder even when the store answers
    // ERROR_ALREADY_EXISTS.
    folder = packageFolder(package);
    // Files go first: the store gets records only once the files they name have been written. A
    // later failure leaves the files in place.
    if (const DWORD error = writePackageFiles(package, folder); error != 0) {
        return error;
    }
    std::vector<DriverRecord> records;
    for (const PrinterDriver& driver : package.drivers) {
        records.push_back(recordOf(driver, folder));
    }
    const std::u16string infPath = folder + u"\\" + package.infName;
    return SpoolerStore::with(
        [&](SpoolerStore& store) { return store.addDriverPackage(infPath, folder, records); });
}

} // namespace

DWORD stagePrinterDriverPackage(const DriverPackage& package, std::u16string* folder) {
    try {
        std::u16string staged;
        const DWORD error = stage(package, staged);
        // ERROR_ALREADY_EXISTS counts as an error here, so folder then stays untouched, unlike in
        // installPrinterDrivers.
        if (error == 0 && folder != nullptr) {
            *folder = staged;
        }
        return error;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD installPrinterDrivers(const DriverPackage& package, std::u16string* folder) {
    try {
        std::u16string staged;
        // A package staged before is fine for installing: staged already holds its folder, so the
        // lookup below uses the same INF path.
        if (const DWORD error = stage(package, staged);
            error != 0 && error != ERROR_ALREADY_EXISTS) {
            return error;
        }
        const std::u16string infPath = staged + u"\\" + package.infName;
        // The return type is spelled out because return 0 would deduce int where the others give
        // DWORD. The first driver that is not found or not installed ends the loop with its error.
        const DWORD error = SpoolerStore::with([&](SpoolerStore& store) -> DWORD {
            for (const PrinterDriver& driver : package.drivers) {
                std::int64_t id = 0;
                if (const DWORD found =
                        store.stagedDriver(driver.name, driver.environment, infPath, id);
                    found != 0) {
                    return found;
                }
                if (const DWORD installed = store.installDriver(id); installed != 0) {
                    return installed;
                }
            }
            return 0;
        });
        if (error == 0 && folder != nullptr) {
            *folder = staged;
        }
        return error;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace win::machine
