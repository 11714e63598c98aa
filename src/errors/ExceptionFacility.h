// The process-wide exception facility. Every reported throw tells it before
// the exception leaves its site: it logs a notice and lets its host decide
// whether to break into a debugger. Functions that must not throw hand it
// what they caught: it logs where and what. Inside a unit-test scope it never
// asks the host, and the failures a test must see (a caught std::bad_alloc, a
// caught object that is not a std::exception) become std::runtime_error.
//
// The one instance, gGlobalExceptionFacility, is constant data of the image,
// valid before any code of the library runs. Throw sites and catch blocks
// reach it through CPException's static entry points.
#pragma once

#include "CorvaneExport.h"
#include "errors/DebugContextReference.h"
#include "errors/IExceptionFacilityHost.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <exception>
#include <string>

class IPlatformUtilities;

class KELVO_API ExceptionFacility {
public:
    static constexpr std::uint32_t kAlive = 0x0FAB0FABu;
    static constexpr std::uint32_t kDestroyed = 0x0BAD0BADu;

    constexpr ExceptionFacility(IPlatformUtilities& platformUtilities,
                                IExceptionFacilityHost& host) noexcept
        : platformUtilities_(&platformUtilities), host_(&host) {}
    ~ExceptionFacility();
    ExceptionFacility& operator=(ExceptionFacility&& other) noexcept;
    ExceptionFacility(const ExceptionFacility&) = delete;
    ExceptionFacility& operator=(const ExceptionFacility&) = delete;

    // False once the destructor has run.
    bool isInitialized() const noexcept;
    bool oneTimeApplicationInitializationDone() const noexcept { return initializationFlag_; }

    void notifyApplicationSessionStarted() noexcept;
    void notifyApplicationSessionEnded() noexcept {}
    void prepareToReinitializeDueToContextChange() noexcept {}
    // Alive again with the flag cleared; platform and host stay as they were.
    void reinitializeDueToContextChange() noexcept;

    // The throw notice. Logs "*Throwing* <class>: <message>" when a destination
    // accepts error messages, sets KC_ERR in the caller's context and, outside
    // a unit-test scope, returns the host's answer to whether to break into a
    // debugger (always false inside one). Leaves the thread's last-error value
    // at savedLastError on every way out.
    bool allowForExceptionDebug(const char* exceptionClassName, const std::string& message,
                                win::DWORD savedLastError, DebugContextReference&& context);

    // The report of a caught std::exception: logged with the catch site and
    // whileText (what the program was doing, may be empty); KC_ERR is set in
    // the caller's context. Inside a unit-test scope a std::bad_alloc throws
    // std::runtime_error instead. The host is not called, and the thread's
    // last-error value is left as it was found.
    void reportAndProcessCaughtException(const std::exception& caught,
                                         DebugContextReference&& context,
                                         const std::string& whileText);

    // The report of a caught object that is not a std::exception: inside a
    // unit-test scope it throws std::runtime_error; otherwise nothing happens.
    void reportAndProcessUnknownCaughtException(DebugContextReference&& context,
                                                const std::string& whileText);

private:
    void setOneTimeApplicationInitializationFlag() noexcept { initializationFlag_ = true; }
    static void writeErrorMessageToLog(const DebugContextReference& context,
                                       const std::string& text);

    std::uint32_t signature_ = kAlive;
    bool initializationFlag_ = false;
    IPlatformUtilities* platformUtilities_; // not owned; stored only, never called
    IExceptionFacilityHost* host_;          // not owned
};

extern KELVO_API ExceptionFacility gGlobalExceptionFacility;
