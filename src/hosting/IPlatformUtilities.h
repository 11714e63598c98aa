// The platform as the facilities see it: facts about the computer, the
// operating system and the user. The facilities are written against this
// interface so that their code does not depend on where it runs.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "text/CXString.h"

#include <string>

class KELVO_API IPlatformUtilities {
public:
    constexpr IPlatformUtilities() noexcept = default;
    constexpr IPlatformUtilities(IPlatformUtilities&&) noexcept {}
    IPlatformUtilities& operator=(IPlatformUtilities&&) noexcept { return *this; }
    virtual ~IPlatformUtilities();

    // UTF-8 texts throughout. The first never throws; the others may.
    virtual std::string getComputerNameForLowLevelUtilities() const = 0;
    virtual std::string GetCurrentOSName() const = 0;
    virtual win::DWORD GetCurrentOSBuild() const = 0;
    virtual std::string GetOsArchitectureName() const = 0;
    virtual std::string GetCurrentUserName() const = 0;
    // The IP address for an address or host name; empty when it cannot be resolved.
    virtual std::string GetIpAddressFromIpOrHostName(const std::string& ipOrHostName) const = 0;
    // Shows a debug message (title, then message) without waiting on a person.
    virtual void displayDebugMessageForLowLevelUtilities(const char* title,
                                                         const char* message) const = 0;
    // Whether the named debug flag of the machine is set.
    virtual bool CheckWhetherAFlagIsSet(const std::string& flagName) const = 0;
    // The FeatureChangeDebugger configuration text, the file made from its
    // template when missing.
    virtual CXString GetFeatureChangeDebuggerConfigurationFileContentsFromLocationHint(
        const CXString& locationHint) const = 0;
};

// The process's platform object, present from load to unload.
extern KELVO_API IPlatformUtilities& gGlobalPlatformUtilitiesRef;
