// Which kind of process the library is loaded in: an application that prints,
// the print spooler, the 32-bit print host (splwow64), the print filter
// pipeline host, or the driver isolation host standing in for the spooler. On
// Windows 7 or later the print system's execution data answers (a process it
// does not host reads as an application with client process 0); before
// Windows 7 the process's executable name decides. Every construction asks
// anew.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <cstdint>

class KELVO_API DriverLoadedContext {
public:
    enum ContextType : std::int32_t {
        CONTEXT_UNKNOWN = 0,
        CONTEXT_APPLICATION = 1,
        CONTEXT_SPOOLER = 2,
        CONTEXT_SPLWOW64 = 3,
        CONTEXT_FILTERPIPELINE = 4,
        CONTEXT_PRINTISOLATIONHOST_AS_SPOOLER = 5,
    };

    // Never throws: a name that cannot be read gives CONTEXT_UNKNOWN.
    DriverLoadedContext() noexcept;
    virtual ~DriverLoadedContext();

    // The printing application's process id as the print system reports it;
    // 0 when it reported none.
    win::DWORD GetProcessIdOfCallingApplication() const noexcept { return m_clientProcessId; }

    bool IsApplicationOrSplWow64Context() const noexcept {
        return m_kind == CONTEXT_APPLICATION || m_kind == CONTEXT_SPLWOW64;
    }
    bool IsSpoolerContext() const noexcept {
        return m_kind == CONTEXT_SPOOLER || m_kind == CONTEXT_PRINTISOLATIONHOST_AS_SPOOLER;
    }
    bool IsPrintIsolationHostContext() const noexcept {
        return m_kind == CONTEXT_PRINTISOLATIONHOST_AS_SPOOLER;
    }
    bool IsFilterPipelineExeContext() const noexcept { return m_kind == CONTEXT_FILTERPIPELINE; }
    bool IsSpoolerOrFilterPipelineExeContext() const noexcept {
        return IsSpoolerContext() || IsFilterPipelineExeContext();
    }
    bool IsSplWow64() const noexcept { return m_kind == CONTEXT_SPLWOW64; }
    bool IsUnknownContext() const noexcept { return m_kind == CONTEXT_UNKNOWN; }

    // The display name of the kind a new object finds ("SPOOLER", ...).
    static const win::WCHAR* GetContextNameForDebugSpew() noexcept;

private:
    // From the print system's execution data; kept and answered.
    ContextType GetDriverLoadedContext() noexcept;
    // From the executable's file name; kept and answered.
    ContextType GetDriverLoadedContextByReverseEngineering() noexcept;
    static ContextType reverseEngineeredKind() noexcept;

    ContextType m_kind = CONTEXT_UNKNOWN;
    win::DWORD m_clientProcessId = 0;
};
