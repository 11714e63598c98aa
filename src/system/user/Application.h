// Application: which application a printer driver module serves. The host
// executable's path, the real client behind the 64-bit print host for
// 32-bit applications (splwow64.exe) and behind rundll32.exe, the
// application's name, version and description from its version resource, the
// applications that need special treatment, and a guess from the foreground
// window at the context in which the driver's default settings were opened.
//
// Paths and names are answered lower-case unless a member says otherwise. Only
// GetCallingApplicationDescription throws (CPExceptionApplicationFailure); the
// other members answer empty texts, false or their fallbacks when a system
// call fails. Nothing is kept between calls.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "text/CXString.h"

#include <cstdint>

class KELVO_API ApplicationContext {
public:
    enum ExplorerContext : std::int32_t {
        // The foreground window's first child is the printer property sheet;
        // also the management console's default.
        PropertySheetContext = 0,
        DefaultContext = 1,
        // The remote desktop client, or any other host when the caller asks.
        ApplicationHostContext = 2,
        // A shell host showing the shell's item view or its folder dialog.
        ExplorerViewContext = 3,
    };
};

class KELVO_API Application {
public:
    Application() = default;
    ~Application() = default;

    // The host executable's path, cut just after its first ".exe" (else the
    // command line's, cut the same way).
    static CXString GetCallingApplicationPathAndFilename();
    // The path of the application served, resolved through splwow64.exe (the
    // client process) and rundll32.exe (the rest of the command line).
    static CXString GetCallingApplicationOrDllPathAndFilename();
    static CXString GetCallingApplicationFilename();
    static CXString GetCallingApplicationFilenameWithoutExtension();
    static CXString GetCallingApplicationFilenameWithoutExtensionOrSpaces();
    // "a.b.c.d" of the served file's fixed version; empty without a version resource.
    static CXString GetCallingApplicationOrDllVersionString();
    // The served file's name and trimmed version; false, after reporting the
    // library exception, when they cannot be read.
    static bool GetApplicationNameAndVersionForKpif(CXString& name, CXString& version);

    // The description from the file's version resource (else the served
    // file's): FileDescription in the user's language, else in the chosen
    // translation FileDescription, ProductName or InternalName. Empty when no
    // version resource can be read; throws CPExceptionApplicationFailure for
    // an empty path and when no description can be found.
    CXString GetCallingApplicationDescription(const CXString& path) const;
    CXString GetCallingApplicationDescription() const;

    bool IsMsBinderTempSpoolFile(CXString fileName) const;
    static bool IsCallingApplicationTheBoundsCheckerTestApp();
    static bool IsApplicationFromAdobeAcrobatFamily(CXString fileName);
    static bool IsApplicationMicrosoftWord(CXString fileName);
    // Whether "photowiz.dll" is loaded in the process; under its second name
    // the answer tells to remove the custom page size from the capabilities.
    static bool IsCallingApplicationUsingPhotoWizDll();
    static bool DoesApplicationNeedCustomSizeRemovedFromPrintCapabilitiesXml();

    // The main module path of a process, in its own case; empty when the
    // process cannot be opened or read.
    static CXString GetProcessExecutableName(unsigned long processId);

    // The context of the driver's default-settings interface, from the host's
    // name (compared exactly) and the foreground window's controls.
    static ApplicationContext::ExplorerContext
    GetDriverDefaultsContext(CXString& applicationName, bool consoleRuleForRundll32,
                             bool applicationContextForOtherHosts);
    static ApplicationContext::ExplorerContext
    GetDriverDefaultsContext(bool consoleRuleForRundll32);

private:
    // The process of the foreground window's parent, or of the foreground
    // window itself when it has none; 0 without a foreground window.
    static win::DWORD GetForegroundWindowProcessId();
};
