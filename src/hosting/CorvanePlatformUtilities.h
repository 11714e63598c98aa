// The driver family's platform object: the computer's name, the operating
// system's name, build and architecture, the user's name and address lookup,
// answered by the Windows stand-in (Linux and the emulated machine).
#pragma once

#include "CorvaneExport.h"
#include "hosting/IPlatformUtilities.h"

class KELVO_API CorvanePlatformUtilities : public IPlatformUtilities {
public:
    constexpr CorvanePlatformUtilities() noexcept = default;
    constexpr CorvanePlatformUtilities(CorvanePlatformUtilities&&) noexcept {}
    CorvanePlatformUtilities& operator=(CorvanePlatformUtilities&&) noexcept { return *this; }
    ~CorvanePlatformUtilities() override;

    // The NetBIOS name; on failure an internal error is reported (thrown only
    // inside a unit-test scope) and the text is empty.
    std::string getComputerNameForLowLevelUtilities() const override;
    // The short name of the running Windows version ("Win10", "Win11", ...).
    std::string GetCurrentOSName() const override;
    // 0 when the version cannot be read.
    win::DWORD GetCurrentOSBuild() const override;
    // "x86", "x64", "ARM64" or "<Unknown Arch!>".
    std::string GetOsArchitectureName() const override;
    std::string GetCurrentUserName() const override;
    // An IPv4 text of four digit groups and an IPv6 text (more than two colons)
    // come back unchanged; anything else is resolved as a host name to its
    // first IPv4 address. Never throws: every failure gives the empty text.
    std::string GetIpAddressFromIpOrHostName(const std::string& ipOrHostName) const override;
};

// Holds the process's platform object, constant data of the image that
// gGlobalPlatformUtilitiesRef refers to, and never destroys it: a description
// built by code that runs late at exit still reaches a whole object.
union CorvanePlatformUtilitiesHolder {
    CorvanePlatformUtilities platform;
    constexpr CorvanePlatformUtilitiesHolder() noexcept : platform() {}
    ~CorvanePlatformUtilitiesHolder() {}
};

extern KELVO_API CorvanePlatformUtilitiesHolder gCorvanePlatformUtilitiesHolder;
