// OperatingSystem: questions about the Windows installation the library runs
// on: its version, asked two ways (the version-verification service, which
// answers as the host process's compatibility declaration allows, and the
// kernel's own version record), whether it is a server, the native processor,
// a coarse version enumeration with display texts, the user's paper and
// measurement conventions, high contrast, the theme and the computer name.
//
// No member throws: a failed system call gives false (or the documented
// default). Process-wide answers are cached in static members on first use
// (0 not yet known, 1 no, 2 yes), per-object answers in the object; neither is
// ever reset, so a process keeps its first answer.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "text/CXString.h"

#include <atomic>
#include <cstdint>
#include <vector>

class KELVO_API OperatingSystem {
public:
    enum OperatingSystemType : std::int32_t {
        OSUnknown = 0, // as an argument: the current system
        OSWin2000 = 3,
        OSWinXP32 = 4,
        OSWinXP64 = 5,
        OSWinServer2003_32 = 6,
        OSWinServer2003_64 = 7,
        OSVista32 = 8,
        OSVista64 = 9,
        OSWin7_32 = 10,
        OSWin7_64 = 11,
        OSWinServer2008_32 = 12,
        OSWinServer2008_64 = 13,
        OSWin8_32 = 14,
        OSWin8_64 = 15,
        OSWinServer2012_32 = 16,
        OSWinServer2012_64 = 17,
        OSWin8Pt1_32 = 18,
        OSWin8Pt1_64 = 19,
        OSNewer = 22,
        OSOther = 23, // also: detection under way
    };
    enum TriValueType : std::uint32_t { TriUnknown = 0, TriNo = 1, TriYes = 2 };

    OperatingSystem();
    virtual ~OperatingSystem();
    OperatingSystem(const OperatingSystem&) = delete;
    OperatingSystem& operator=(const OperatingSystem&) = delete;

    // Version verification: at least the version named, as the host process
    // is allowed to see it.
    static bool IsOsVersionXPOrLater();
    static bool IsOsVersionVistaOrLater();
    static bool IsOsVersionWin7OrLater();
    static bool IsOsVersionWin8OrLater();
    static bool IsOsVersionWin8Pt1OrLater();
    static bool IsOsVersionGreaterThanOrEqual(win::DWORD major, win::DWORD minor);

    // The kernel's version record, false when it cannot be read. Windows 10
    // and the 2016 server: major 10 or more; Windows 11: 10.0 workstation,
    // build 22000 or later; the print-support API v2: the same from 22621.
    static bool IsOsVersionWin10();
    static bool IsOsVersionWinServer2016();
    static bool IsOsVersionWin11();
    static bool IsPsaApiV2Supported();
    // The system's major above major, or equal with its minor at least minor.
    static bool IsOsVersionGreaterThanOrEqualWin81(win::DWORD major, win::DWORD minor);

    // The Small Business or the Enterprise suite. IsServerOsVersion answers
    // false on any failure; IsServerOS false when the system is too old for
    // the question (ERROR_OLD_WIN_VERSION), answerOnError on other failures.
    static bool IsServerOsVersion();
    static bool IsServerOS(bool answerOnError);

    // Never, in this x86-64 library.
    static bool IsArm64Device();
    static bool Isx86ProcessOnArm64Device();

    // The native machine as an image-file machine constant (0x8664, 0x14C or
    // what the system reports); 0 when the process-machine query fails.
    static unsigned short GetNativeOsArchitecture();
    static bool Is_x64Windows();
    // The detected version enumeration, cached for the process.
    static OperatingSystemType GetCurrentOS();
    // Whether the user's country uses Letter-based paper, cached for the process.
    static bool UseEnglishPaperSizes();
    // The NetBIOS name; empty on failure.
    static CXString GetFullComputerName();

    // The type's text ("Win8_64", "Other" for values without one); 0 names the
    // current system.
    CXString GetOSEnumAsString(OperatingSystemType type);
    // Whether the type's text (0: the current system's) occurs in the list,
    // as a case-sensitive substring (separators mean nothing); the answer is
    // that, or its opposite when listedMeansSupported is false.
    bool IsOSSupported(CXString list, bool listedMeansSupported, OperatingSystemType type);

    // Per object, on first use.
    bool IsMetricCountry();
    bool IsHighContrastAccessibilityEnabled();
    bool IsUiThemeEnabled();

    // Taken at construction.
    unsigned short GetLanguagePage() const noexcept { return m_language; }
    unsigned short GetCodePage() const noexcept { return m_codePage; }

private:
    static OperatingSystemType detectCurrentOS();

    static std::atomic<OperatingSystemType> m_eOS;
    static std::atomic<TriValueType> m_b64bitOS;
    static std::atomic<TriValueType> m_eEnglishPaperSizes;

    std::uint16_t m_internetExplorerVersion[4] = {};
    bool m_internetExplorerVersionQueried = false;
    bool m_internetExplorerVersionValid = false;
    std::uint32_t m_metricCountry = 0;
    std::uint32_t m_highContrast = 0;
    std::uint32_t m_uiTheme = 0;
    win::HMODULE m_module = nullptr;
    std::uint32_t m_moduleReferences = 0;
    std::uint16_t m_language = 0;
    std::uint16_t m_codePage = 0;
    std::vector<unsigned char> m_versionBlock;
};

// The flat form of OperatingSystem::IsArm64Device.
extern "C" KELVO_API bool IsArm64Device();
