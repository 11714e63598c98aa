/*
 * Answers questions about the machine, the user and the driver's debug settings. System questions
 * are put afresh on each call, and a name or version that cannot be had becomes a plain value such
 * as empty text, 0 or "Unknown". The configuration file's name is the only state: the contents
 * getter first obtains it under the lock, then reads or creates the file after the lock is
 * released.
 */
#include "hosting/CorvanePlatformUtilities.h"

#include "errors/DebugUtilities.h"
#include "platform/WinError.h"
#include "platform/desktop/MessageBox.h"
#include "platform/kernel/ComputerName.h"
#include "platform/kernel/CurrentProcess.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/SystemVersion.h"
#include "platform/registry/Registry.h"
#include "platform/security/UserName.h"
#include "printing/CIPAddress.h"
#include "system/desktop/WindowsDesktopUtilities.h"
#include "system/files/SimpleFile.h"
#include "system/files/XFolder.h"
#include "system/os/OperatingSystem.h"
#include "system/registry/RegistryKey.h"
#include "text/CPStringUtils.h"
#include "values/ByteBuffer.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr win::BYTE kWorkstation = win::VER_NT_WORKSTATION;
// The first build of Windows 11 on the 10.0 kernel.
constexpr win::DWORD kFirstWindows11Build = 22000;

// An empty optional keeps a failed query apart from a real version, so each caller picks its own
// fallback: "Unknown" for the name, 0 for the build.
std::optional<win::OSVERSIONINFOEXW> runningVersion() {
    win::OSVERSIONINFOEXW info{};
    // The size tells the call which version structure it was handed, so it must be set before the
    // call.
    info.dwOSVersionInfoSize = sizeof info;
    if (!win::GetVersionExW(&info)) {
        return std::nullopt;
    }
    return info;
}

// The desktop family by version, then the server names of the 6.x kernels.
std::string_view shortNameOf(const win::OSVERSIONINFOEXW& version) {
    const win::DWORD major = version.dwMajorVersion;
    const win::DWORD minor = version.dwMinorVersion;
    // Servers must be sorted out first, because they share kernel numbers with the desktop: a 6.1
    // server gives "WinServer2008" here and would otherwise come out as "Win7".
    if (major == 6 && version.wProductType != kWorkstation) {
        return minor <= 1 ? "WinServer2008" : "WinServer2012";
    }
    if (major >= 10) {
        // The kernel number stayed at 10.0 for Windows 11, so only the build tells the two apart:
        // workstation build 22631 gives "Win11", 19045 gives "Win10". A server gives "Win10" at
        // any build.
        const bool windows11 = major == 10 && version.wProductType == kWorkstation &&
                               version.dwBuildNumber >= kFirstWindows11Build;
        return windows11 ? "Win11" : "Win10";
    }
    if (major == 6 && minor >= 3) {
        return "Win81";
    }
    if (major == 6 && minor == 2) {
        return "Win8";
    }
    if (major == 6 && minor == 1) {
        return "Win7";
    }
    // Reached by kernels older than 6.1, for example a 6.0 workstation.
    return "Unknown";
}

std::string_view architectureNameOf(win::USHORT machine) {
    switch (machine) {
    case win::IMAGE_FILE_MACHINE_I386:
        return "x86";
    case win::IMAGE_FILE_MACHINE_AMD64:
        return "x64";
    case win::IMAGE_FILE_MACHINE_ARM64:
        return "ARM64";
    default:
        return "<Unknown Arch!>";
    }
}

// The parts are views into the given text, which must outlive them. Empty parts are kept: "a..b"
// gives "a", "" and "b", and an empty text gives one empty part.
std::vector<std::string_view> splitAtDots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        // Without a further dot the count is npos, which makes substr take the whole rest of the
        // text.
        parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

// The test for empty is needed because all_of is true for an empty range; without it "1..2.3"
// would count as four digit groups.
bool isDigitsOnly(std::string_view part) {
    return !part.empty() &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Four dot-separated digit groups; the size of the numbers is not checked.
bool looksLikeIPv4(std::string_view text) {
    const std::vector<std::string_view> parts = splitAtDots(text);
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), isDigitsOnly);
}

// "2001:db8::1" has three colons and passes, while "server:9100" has one and is left to the name
// lookup.
bool looksLikeIPv6(std::string_view text) {
    return splitAtDots(text).size() != 4 && std::count(text.begin(), text.end(), ':') > 2;
}

constexpr const char16_t* kDebugFlagsKey = u"Software\\Kelvo\\Corvane\\Debug";
// KEY_READ.
constexpr win::DWORD kReadAccess = 0x20019;

// Each line ends with carriage return and line feed, the last one too.
constexpr const char* kFeatureChangeDebuggerTemplate =
    "// FeatureChangeDebugger Configuration File\r\n"
    "//   Each line is a single RegisterFeatureChangeDebugger() call. Two possible args:\r\n"
    "//   1. SettingInstanceId:\r\n"
    "//    The SettingInstanceId can come first or last\r\n"
    "//    The SettingInstanceId can be omitted entirely (default is SETTINGS_CURRENT)\r\n"
    "//    Enum symbol names and a variety of abbreviations are supported\r\n"
    "//       SETTINGS_CURRENT, current, curr, cur\r\n"
    "//       SETTINGS_CAPABILITIES, capabilities, caps\r\n"
    "//       SETTINGS_DEFAULT, defaults, default, def\r\n"
    "//       SETTINGS_ANY, all\r\n"
    "//   2. FeatureIdWithContext arguments:\r\n"
    "//       Enum symbol names are accepted (\"FEAT_\" is optional)\r\n"
    "//       VRSS names are accepted (\"kdrv-\" is optional)\r\n"
    "//       Numbers are treated as ListOfValuesItemId/indexes\r\n"
    "//       FEAT_MEDIA_COL will be added as a parent automatically if necessary\r\n"
    "//   Single-line comments (//) and INI-style comments (;) are supported\r\n"
    "//   Blank lines are ignored\r\n"
    "//   Case doesn't matter\r\n"
    "//   Delimiters are whitespace | , \\ / +\r\n"
    "//   Carriage-return and/or line-feed terminate lines\r\n"
    "//   Examples:\r\n"
    ";   current media-col any\r\n"
    ";   FEAT_MEDIA_SIZE caps\r\n"
    ";   finishings\r\n"
    ";   capabilities copies\r\n"
    ";   SETTINGS_DEFAULT application-media-size\r\n"
    ";   priv-edit-annotation-name SETTINGS_ANY\r\n"
    ";   PRIV_UI_NL_MODIFIER\r\n";

} // namespace

// Only the other object is locked, since no other thread can know this one yet. A mutex cannot be
// moved, so the new object starts with its own.
CorvanePlatformUtilities::CorvanePlatformUtilities(CorvanePlatformUtilities&& other) noexcept {
    const std::lock_guard<std::mutex> held(other.fileNameLock_);
    featureChangeDebuggerFileName_.swap(other.featureChangeDebuggerFileName_);
}

CorvanePlatformUtilities&
CorvanePlatformUtilities::operator=(CorvanePlatformUtilities&& other) noexcept {
    // Self-assignment must be skipped, since the lock below would otherwise take the same mutex
    // twice.
    if (this != &other) {
        // Both locks are taken with deadlock avoidance, so two threads assigning a to b and b to a
        // cannot block each other for good.
        const std::scoped_lock held(fileNameLock_, other.fileNameLock_);
        featureChangeDebuggerFileName_.swap(other.featureChangeDebuggerFileName_);
    }
    return *this;
}

CorvanePlatformUtilities::~CorvanePlatformUtilities() = default;

std::string CorvanePlatformUtilities::getComputerNameForLowLevelUtilities() const {
    win::WCHAR name[win::MAX_COMPUTERNAME_LENGTH + 1] = {};
    // Goes in as the capacity with the terminator and comes back as the length without it, which
    // is why it can serve as the text length below.
    win::DWORD size = win::MAX_COMPUTERNAME_LENGTH + 1;
    if (!win::GetComputerNameW(name, &size)) {
        DebugUtilities::reportErrorForLowLevelUtilities(
            "::GetComputerName() failed: " +
                DebugUtilities::formatLastErrorDisplayString(win::GetLastError(), true),
            "QuorvelPlatformUtilities::getComputerNameForLowLevelUtilities() Failed");
        return {};
    }
    return CPStringUtils::narrowToStdStringForLowLevelUtilities(name, size);
}

std::string CorvanePlatformUtilities::GetCurrentOSName() const {
    const std::optional<win::OSVERSIONINFOEXW> version = runningVersion();
    return std::string(version ? shortNameOf(*version) : "Unknown");
}

win::DWORD CorvanePlatformUtilities::GetCurrentOSBuild() const {
    const std::optional<win::OSVERSIONINFOEXW> version = runningVersion();
    return version ? version->dwBuildNumber : 0;
}

std::string CorvanePlatformUtilities::GetOsArchitectureName() const {
    win::USHORT processMachine = win::IMAGE_FILE_MACHINE_UNKNOWN;
    win::USHORT nativeMachine = win::IMAGE_FILE_MACHINE_UNKNOWN;
    // The result is not looked at: both values start as unknown, so a failed call ends in
    // "<Unknown Arch!>". The native machine is the one used, so a 32-bit x86 process on 64-bit
    // Windows gets "x64" and not "x86".
    win::IsWow64Process2(win::GetCurrentProcess(), &processMachine, &nativeMachine);
    return std::string(architectureNameOf(nativeMachine));
}

std::string CorvanePlatformUtilities::GetCurrentUserName() const {
    std::u16string name(win::UNLEN + 1, u'\0');
    win::DWORD size = static_cast<win::DWORD>(name.size());
    if (!win::GetUserNameW(name.data(), &size)) {
        // Only a buffer that is too small is worth a second try; the failed call has then put the
        // needed size, terminator included, into size.
        if (win::GetLastError() != win::ERROR_INSUFFICIENT_BUFFER) {
            return {};
        }
        name.assign(size, u'\0');
        if (!win::GetUserNameW(name.data(), &size)) {
            return {};
        }
    }
    // On success size counts the terminator: "admin" returns 6 and the text is cut to 5. The test
    // for 0 keeps the subtraction from wrapping around.
    name.resize(size > 0 ? size - 1 : 0);
    return name.empty() ? std::string() : CPStringUtils::narrowToStdString(name);
}

std::string
CorvanePlatformUtilities::GetIpAddressFromIpOrHostName(const std::string& ipOrHostName) const {
    try {
        // Texts that already look like an address return before any lookup, so they cost no
        // network traffic.
        if (looksLikeIPv4(ipOrHostName) || looksLikeIPv6(ipOrHostName)) {
            return ipOrHostName;
        }
        CXString address;
        if (!CIPAddress::ConvertDNSToIPAddress(CXString(ipOrHostName.c_str()), address)) {
            return {};
        }
        return CPStringUtils::narrowToStdString(
            std::u16string(address, static_cast<std::size_t>(address.GetLength())));
    } catch (...) {
        return {};
    }
}

void CorvanePlatformUtilities::displayDebugMessageForLowLevelUtilities(const char* title,
                                                                       const char* message) const {
    WindowsDesktopUtilities::noHangDebugMessageBox(
        nullptr, message, title, win::MB_TASKMODAL | win::MB_ICONERROR, true, true);
}

bool CorvanePlatformUtilities::CheckWhetherAFlagIsSet(const std::string& flagName) const {
    RegistryKey debugKey(nullptr, false);
    if (!RegistryKey::OpenRegistryKey(debugKey, RegistryKey(win::HKEY_LOCAL_MACHINE, false),
                                      CXString(kDebugFlagsKey), kReadAccess)) {
        return false;
    }
    ByteBuffer value;
    // The registry is read on each call, so a changed flag counts from the next call on. An empty
    // value has to be turned away here, before the number is read from its bytes.
    if (!debugKey.GetValue(CXString(flagName.c_str()), value, nullptr) || value.empty()) {
        return false;
    }
    const unsigned char* cursor = value.data();
    unsigned int remaining = static_cast<unsigned int>(value.size());
    // Bytes 01 00 00 00 read as 1 and give true; 00 00 00 00 01 gives false, because the fifth
    // byte is not looked at.
    return ByteBuffer::WalkBufferToGetLong(cursor, remaining) != 0;
}

CXString CorvanePlatformUtilities::GetFeatureChangeDebuggerConfigurationFileName(
    const CXString& locationHint) const {
    // Held until the name is stored, folder creation included, so a second thread waits and then
    // finds the finished name. The result is a copy, made before the lock is released.
    const std::lock_guard<std::mutex> held(fileNameLock_);
    if (featureChangeDebuggerFileName_ && !featureChangeDebuggerFileName_->IsEmpty()) {
        return *featureChangeDebuggerFileName_;
    }
    const CXString folder =
        locationHint.IsEmpty() ? CXString(u"Debug") : XFolder::XPathCombine(locationHint, u"Debug");
    // Any answer other than 1 counts as no folder and leads to an attempt to create it.
    if (XFolder::DoesFolderExist(folder) != 1) {
        if (!OperatingSystem::CreateDirectoryW(folder)) {
            // Nothing is stored on this path, so a later call, perhaps with another hint, tries
            // again.
            return CXString();
        }
        XFolder::MakeFolderAccessibleToAllAuthenticatedUsers(folder);
    }
    featureChangeDebuggerFileName_ =
        XFolder::XPathCombine(folder, u"FeatureChangeDebuggerConfiguration.txt");
    return *featureChangeDebuggerFileName_;
}

CXString
CorvanePlatformUtilities::GetFeatureChangeDebuggerConfigurationFileContentsFromLocationHint(
    const CXString& locationHint) const {
    const CXString name = GetFeatureChangeDebuggerConfigurationFileName(locationHint);
    if (name.IsEmpty()) {
        return CXString();
    }
    SimpleFile file(name, SimpleFile::CHARACTER_ENCODING_AS_STORED);
    ByteBuffer contents;
    // The file is read again on each call, so edits to it show up at the next one.
    if (file.FileExists2()) {
        file.ReadTheFile(contents, 0);
    } else {
        // The new template is also the result of this call, so the file just written need not be
        // read back.
        contents = ByteBuffer::createByteBufferWithUtf8EncodedStringData(
            std::string(kFeatureChangeDebuggerTemplate));
        file.WriteTheFile(contents, SimpleFile::FILE_ATTRIBUTES_LEAVE);
    }
    // The length is passed along because the bytes carry no terminator of their own.
    return CXString(reinterpret_cast<const char*>(contents.data()),
                    static_cast<int>(contents.size()));
}

constinit CorvanePlatformUtilitiesHolder gCorvanePlatformUtilitiesHolder;
// Bound at compile time to the member inside the holder, so static constructors in other source
// files can already use it.
constinit IPlatformUtilities& gGlobalPlatformUtilitiesRef =
    gCorvanePlatformUtilitiesHolder.platform;
