/*
 * Sorts the current process into one kind of print host at construction and keeps the answer for
 * the class's predicates. Where the print system offers execution data, its record gives both the
 * kind and the client process id. On older systems the executable's file name is looked up in a
 * small table, and the client process id stays 0. Both paths end in the same member, so the
 * predicates need not know which one ran.
 */
#include "printing/DriverLoadedContext.h"

#include "hosting/utilities/KelvoUtilities.h"
#include "platform/kernel/SystemVersion.h"
#include "platform/spooler/PrintExecutionData.h"
#include "system/desktop/WindowsDesktopUtilities.h"
#include "text/CXString.h"

namespace {

struct NamedHost {
    const win::WCHAR* executable;
    DriverLoadedContext::ContextType kind;
};

constexpr NamedHost kNamedHosts[] = {
    {u"spoolsv.exe", DriverLoadedContext::CONTEXT_SPOOLER},
    {u"PrintIsolationHost.exe", DriverLoadedContext::CONTEXT_PRINTISOLATIONHOST_AS_SPOOLER},
    {u"splwow64.exe", DriverLoadedContext::CONTEXT_SPLWOW64},
    {u"printfilterpipelinesvc.exe", DriverLoadedContext::CONTEXT_FILTERPIPELINE},
};

// The two enumerations number their members differently (an application is 0 there and 1 here), so
// a cast would not do. A context without a case of its own counts as an application;
// CONTEXT_UNKNOWN does not come from this path.
DriverLoadedContext::ContextType kindOfExecutionContext(win::PRINT_EXECUTION_CONTEXT context) {
    switch (context) {
    case win::PRINT_EXECUTION_CONTEXT_SPOOLER_SERVICE:
        return DriverLoadedContext::CONTEXT_SPOOLER;
    case win::PRINT_EXECUTION_CONTEXT_SPOOLER_ISOLATION_HOST:
        return DriverLoadedContext::CONTEXT_PRINTISOLATIONHOST_AS_SPOOLER;
    case win::PRINT_EXECUTION_CONTEXT_FILTER_PIPELINE:
        return DriverLoadedContext::CONTEXT_FILTERPIPELINE;
    case win::PRINT_EXECUTION_CONTEXT_WOW64:
        return DriverLoadedContext::CONTEXT_SPLWOW64;
    case win::PRINT_EXECUTION_CONTEXT_APPLICATION:
    default:
        return DriverLoadedContext::CONTEXT_APPLICATION;
    }
}

// The executable's file name, from the full path of the process image.
bool executableFileName(CXString& name) {
    // The null module stands for the program that started the process, not for the library this
    // code is linked into.
    const CXString path = WindowsDesktopUtilities::getModuleName(nullptr);
    if (path.IsEmpty()) {
        return false;
    }
    name = KelvoUtilities::getFileNameFromFullPath(path);
    return true;
}

// Windows 7 (6.1) or later, service pack 0.0 or later, as version
// verification sees it; asked anew by every construction.
bool printSystemHasExecutionData() noexcept {
    win::OSVERSIONINFOEXW request{};
    // Windows tells the structure's version by this size, so it must be set before the call.
    request.dwOSVersionInfoSize = sizeof request;
    request.dwMajorVersion = 6;
    request.dwMinorVersion = 1;
    constexpr win::DWORD fields = win::VER_MAJORVERSION | win::VER_MINORVERSION |
                                  win::VER_SERVICEPACKMAJOR | win::VER_SERVICEPACKMINOR;
    const win::ULONGLONG conditions = win::VerSetConditionMask(0, fields, win::VER_GREATER_EQUAL);
    return win::VerifyVersionInfoW(&request, fields, conditions) != win::FALSE;
}

} // namespace

DriverLoadedContext::DriverLoadedContext() noexcept {
    // Only a system older than Windows 7 is judged by the executable's name.
    if (printSystemHasExecutionData()) {
        // The result can be dropped because the method stores the kind, and the client process id,
        // itself.
        GetDriverLoadedContext();
    } else {
        m_kind = GetDriverLoadedContextByReverseEngineering();
    }
}

DriverLoadedContext::~DriverLoadedContext() = default;

DriverLoadedContext::ContextType DriverLoadedContext::GetDriverLoadedContext() noexcept {
    // The answer is not consulted: a call that fails leaves the zeroed record,
    // an application (context 0) with no client process.
    win::PRINT_EXECUTION_DATA data{};
    win::GetPrintExecutionData(&data);
    m_clientProcessId = data.clientAppPID;
    m_kind = kindOfExecutionContext(data.context);
    return m_kind;
}

DriverLoadedContext::ContextType
DriverLoadedContext::GetDriverLoadedContextByReverseEngineering() noexcept {
    m_kind = reverseEngineeredKind();
    return m_kind;
}

DriverLoadedContext::ContextType DriverLoadedContext::reverseEngineeredKind() noexcept {
    // Building the strings may throw, and an exception leaving a noexcept function would end the
    // host process.
    try {
        CXString name;
        if (!executableFileName(name)) {
            return CONTEXT_UNKNOWN;
        }
        for (const NamedHost& host : kNamedHosts) {
            // The whole file name must match, in either case: an image path ending in
            // "\SPOOLSV.EXE" gives CONTEXT_SPOOLER.
            if (name.CompareNoCase(host.executable) == 0) {
                return host.kind;
            }
        }
        // A name that was read but is not in the table means an application; CONTEXT_UNKNOWN is
        // kept for a name that could not be read.
        return CONTEXT_APPLICATION;
    } catch (...) {
        return CONTEXT_UNKNOWN;
    }
}

const win::WCHAR* DriverLoadedContext::GetContextNameForDebugSpew() noexcept {
    // A temporary object repeats the detection on each call. The names are literals, so the caller
    // may keep the pointer and has nothing to free.
    switch (DriverLoadedContext().m_kind) {
    case CONTEXT_APPLICATION:
        return u"APPLICATION";
    case CONTEXT_SPOOLER:
        return u"SPOOLER";
    case CONTEXT_SPLWOW64:
        return u"SPLWOW64";
    case CONTEXT_FILTERPIPELINE:
        return u"FILTERPIPELINE";
    case CONTEXT_PRINTISOLATIONHOST_AS_SPOOLER:
        return u"PRINTISOLATIONHOST_AS_SPOOLER";
    case CONTEXT_UNKNOWN:
    default:
        return u"UNKNOWN";
    }
}
