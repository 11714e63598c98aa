// Application: the host's path, the client behind the print hosts, names and
// the special applications.
#include "system/user/Application.h"

#include "hosting/utilities/KelvoUtilities.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/ProcessCommandLine.h"
#include "platform/kernel/ProcessModuleNames.h"
#include "platform/kernel/ProcessQueries.h"
#include "printing/DriverLoadedContext.h"
#include "system/desktop/WindowsDesktopUtilities.h"
#include "system/os/OperatingSystem.h"

namespace {

// Works out which application the driver module is serving and answers simple questions about it.
// The path comes from the host module, or from the command line when the module path holds no
// ".exe". GetCallingApplicationOrDllPathAndFilename then looks behind two generic hosts:
// splwow64.exe is replaced by a client process, rundll32.exe by the rest of the command line. The
// file name members start from one of these two paths, so under such a host
// GetCallingApplicationFilenameWithoutExtension, which takes the unresolved path, can differ from
// GetCallingApplicationFilename.
constexpr int kExtensionLength = 4; // ".exe"
// The 12 characters of "rundll32.exe" plus the one character that follows it.
constexpr int kRundllNameAndSeparator = 13;
constexpr win::DWORD kProcessNameUnits = 260;

// Lower-case, without double quotes, without white space at either end.
void clean(CXString& text) {
    text.MakeLower();
    // Quotes go before the trimming, so that white space just inside them is at an end of the text
    // by then and is trimmed too.
    text.Remove(u'"');
    text.TrimRight();
    text.TrimLeft();
}

// The text after the last backslash, the whole text when it has none.
CXString fileNameOf(const CXString& path) {
    // Without a backslash ReverseFind answers -1, so Mid starts at 0.
    return path.Mid(path.ReverseFind(u'\\') + 1);
}

CXString lowered(CXString text) {
    text.MakeLower();
    return text;
}

// The client application of splwow64.exe as the print system names it; 0
// when it names none.
win::DWORD reportedClientProcessId() {
    // Stays 0 on systems before Windows 7, which sends the caller to the foreground window
    // instead.
    win::DWORD processId = 0;
    if (OperatingSystem::IsOsVersionWin7OrLater()) {
        processId = DriverLoadedContext().GetProcessIdOfCallingApplication();
    }
    return processId;
}

} // namespace

CXString Application::GetCallingApplicationPathAndFilename() {
    CXString text = WindowsDesktopUtilities::getModuleName(nullptr);
    // Pass 0 examines the module path, pass 1 the command line. A command line "C:\App\Foo.EXE" /p
    // x is cleaned to c:\app\foo.exe /p x, ".exe" is found at 10, and the first 14 characters are
    // kept. If neither text holds ".exe", the cleaned command line is returned whole.
    for (int pass = 0; pass < 2; ++pass) {
        clean(text);
        const int extension = text.Find(u".exe");
        if (extension >= 0) {
            return text.Left(extension + kExtensionLength);
        }
        if (pass == 0) {
            text = CXString(win::GetCommandLineW());
        }
    }
    return text;
}

CXString Application::GetCallingApplicationOrDllPathAndFilename() {
    CXString path = GetCallingApplicationPathAndFilename();
    CXString name = fileNameOf(path);
    if (name.Compare(u"splwow64.exe") == 0) {
        win::DWORD client = reportedClientProcessId();
        if (client == 0) {
            client = GetForegroundWindowProcessId();
        }
        // A process that cannot be opened gives an empty path; it matches neither host name below
        // and is returned empty.
        path = lowered(GetProcessExecutableName(client));
        name = fileNameOf(path);
        if (name.Compare(u"splwow64.exe") == 0) {
            // When the client is again splwow64.exe, a bare file name without a folder stands in
            // for the path.
            path = name = CXString(u"explorer.exe");
        }
    }
    if (name.Compare(u"rundll32.exe") == 0) {
        const CXString commandLine = lowered(CXString(win::GetCommandLineW()));
        // For example, "rundll32.exe printui.dll,x" is found at 0 and cut at 13, leaving
        // "printui.dll,x".
        path = commandLine.Mid(commandLine.Find(u"rundll32.exe") + kRundllNameAndSeparator);
    }
    return lowered(path);
}

CXString Application::GetCallingApplicationFilename() {
    return fileNameOf(GetCallingApplicationOrDllPathAndFilename());
}

CXString Application::GetCallingApplicationFilenameWithoutExtension() {
    const CXString name =
        KelvoUtilities::getFileNameFromFullPath(GetCallingApplicationPathAndFilename());
    // Cuts at the last dot, so "my.app.exe" gives "my.app".
    const int dot = name.ReverseFind(u'.');
    return dot >= 0 ? name.Left(dot) : name;
}

CXString Application::GetCallingApplicationFilenameWithoutExtensionOrSpaces() {
    return KelvoUtilities::GetNameWithoutExtensionOrSpaces(GetCallingApplicationFilename());
}

bool Application::IsMsBinderTempSpoolFile(CXString fileName) const {
    if (fileName.IsEmpty()) {
        return false;
    }
    fileName.MakeLower();
    // Both parts must occur, at any position and in any order.
    return fileName.Find(u".tmp") >= 0 && fileName.Find(u"\\obd") >= 0;
}

bool Application::IsCallingApplicationTheBoundsCheckerTestApp() {
    return GetCallingApplicationFilenameWithoutExtensionOrSpaces().Compare(u"testit") == 0;
}

bool Application::IsApplicationFromAdobeAcrobatFamily(CXString fileName) {
    fileName.MakeLower();
    // Whole names are compared, so the argument must be a bare file name; a full path answers
    // false.
    return fileName.Compare(u"acrobat.exe") == 0 || fileName.Compare(u"acrord32.exe") == 0 ||
           fileName.Compare(u"acrord64.exe") == 0;
}

bool Application::IsApplicationMicrosoftWord(CXString fileName) {
    return fileName.CompareNoCase(u"winword.exe") == 0;
}

bool Application::IsCallingApplicationUsingPhotoWizDll() {
    // GetModuleHandleW only looks among modules already loaded in this process; it neither loads
    // the DLL nor adds a reference to it.
    return win::GetModuleHandleW(u"photowiz.dll") != nullptr;
}

bool Application::DoesApplicationNeedCustomSizeRemovedFromPrintCapabilitiesXml() {
    return IsCallingApplicationUsingPhotoWizDll();
}

CXString Application::GetProcessExecutableName(unsigned long processId) {
    const win::HANDLE process =
        win::OpenProcess(win::PROCESS_QUERY_INFORMATION | win::PROCESS_VM_READ, win::FALSE,
                         static_cast<win::DWORD>(processId));
    if (process == nullptr) {
        return CXString();
    }
    // Zeroed first, so a failed query below leaves an empty text.
    win::WCHAR buffer[kProcessNameUnits] = {};
    win::GetModuleFileNameExW(process, nullptr, buffer, kProcessNameUnits);
    win::CloseHandle(process);
    return CXString(buffer);
}
