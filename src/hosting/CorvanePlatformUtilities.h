// The driver family's platform object: the computer's name, the operating
// system's name, build and architecture, the user's name and address lookup,
// answered by the Windows stand-in (Linux and the emulated machine); a debug
// message box; the machine's debug flags under HKEY_LOCAL_MACHINE
// "Software\Kelvo\Corvane\Debug"; and the FeatureChangeDebugger
// configuration file, whose name the object works out once and keeps.
#pragma once

#include "CorvaneExport.h"
#include "hosting/IPlatformUtilities.h"
#include "text/CXString.h"

#include <mutex>
#include <optional>

class KELVO_API CorvanePlatformUtilities : public IPlatformUtilities {
public:
    constexpr CorvanePlatformUtilities() noexcept = default;
    // Takes over the other object's file name and leaves that one empty.
    CorvanePlatformUtilities(CorvanePlatformUtilities&& other) noexcept;
    // Exchanges the two file names.
    CorvanePlatformUtilities& operator=(CorvanePlatformUtilities&& other) noexcept;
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
    // An error box (task-modal) of the headless desktop; the answer is not used.
    void displayDebugMessageForLowLevelUtilities(const char* title,
                                                 const char* message) const override;
    // False when the Debug key or the value is missing, unreadable or empty;
    // otherwise whether the value's first four bytes, read as a little-endian
    // 32-bit number, are not 0, whatever its type. A value of one to three
    // bytes throws CPExceptionNotEnoughBytesForDesiredDataType; other
    // registry errors throw CPExceptionRegistryRequest.
    bool CheckWhetherAFlagIsSet(const std::string& flagName) const override;
    // The contents of "<hint>\Debug\FeatureChangeDebuggerConfiguration.txt"
    // ("Debug\..." under the current directory for an empty hint), created
    // with the 28-line template (UTF-8, no byte-order mark) when missing. The
    // name is worked out at the first call that can make the folder and kept
    // whatever later hints say; empty text when the folder cannot be made.
    // Passes on the SimpleFile exceptions of a file that cannot be written or
    // read.
    CXString GetFeatureChangeDebuggerConfigurationFileContentsFromLocationHint(
        const CXString& locationHint) const override;

private:
    CXString GetFeatureChangeDebuggerConfigurationFileName(const CXString& locationHint) const;

    // Filled by const members, so mutable; the lock makes a first call from
    // two threads at once work the name out once.
    mutable std::mutex fileNameLock_;
    mutable std::optional<CXString> featureChangeDebuggerFileName_;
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
