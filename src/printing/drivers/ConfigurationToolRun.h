// One run of the driver family's configuration tool,
// "KelvoPrinterConfiguration.exe" of a driver's extension package, asked to
// install a driver ("-APDI -i" and the quoted driver name). It is started by
// the "runas" verb, so the user is asked first, and given 240000 ms; a tool
// still running then is ended with exit code 1.
//
// The tool is started only from an absolute folder ("X:\..." without "." or
// ".." pieces): a queue whose driver has no extension package gets no tool
// rather than whatever program of that name a search would find. A driver
// name that cannot be quoted on a command line (it holds a double quote) is
// never passed to it.
#pragma once

#include "text/CXString.h"

#include <optional>
#include <string>

class ConfigurationToolRun {
public:
    static constexpr win::DWORD kWaitMilliseconds = 240000;

    // Whether the tool ran and reported the driver installed (its exit code,
    // read as an HRESULT, is 0 or above).
    static bool installDriver(const CXString& packageFolder, const CXString& driverName);

    // The tool's path in the package folder; nothing for a folder that is not
    // an absolute one.
    static std::optional<std::u16string> toolPath(const CXString& packageFolder);
    // The tool's parameters: "-APDI -i " and the driver name quoted by the
    // command-line rules (backslashes before the closing quote doubled);
    // nothing for a name holding a double quote.
    static std::optional<std::u16string> parameters(const CXString& driverName);
};
