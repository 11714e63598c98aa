// The desktop side of the library's debugging aids: it answers what the
// assertion and exception facilities ask their hosts (the action for a failed
// assertion, whether to break into a debugger before a throw, what to do about
// a caught exception) with message boxes of the desktop; and, as static
// members, small questions about the running module (its file name and folder).
#pragma once

#include "CorvaneExport.h"
#include "errors/AssertionFacilityRecords.h"
#include "errors/IExceptionFacilityHost.h"
#include "platform/resources/ResourceTypes.h"
#include "text/CXString.h"

#include <string>

class KELVO_API WindowsDesktopUtilities : public IExceptionFacilityHost {
public:
    WindowsDesktopUtilities() noexcept = default;
    // Nothing to copy or move: the object has no data.
    WindowsDesktopUtilities(const WindowsDesktopUtilities&) noexcept : IExceptionFacilityHost() {}
    WindowsDesktopUtilities(WindowsDesktopUtilities&&) noexcept = default;
    WindowsDesktopUtilities& operator=(const WindowsDesktopUtilities&) noexcept { return *this; }
    WindowsDesktopUtilities& operator=(WindowsDesktopUtilities&&) noexcept = default;
    ~WindowsDesktopUtilities() override;

    // Called just before a throw; true asks the thrower to break into the
    // debugger. Without a debugger attached it answers false and shows nothing.
    bool allowForExceptionDebugOnThrow(const char* className, const char* description) override;
    // Shows a caught exception's report: OK goes on after the catch block;
    // Cancel breaks into the debugger when one is attached, and otherwise throws
    // the exception being handled again (nothing, outside a handler).
    void reportAndProcessChoiceForCaughtException(const char* title,
                                                  const char* description) override;

    // The full path of a module's file (at most 260 characters; null names
    // the executable, no argument this library); empty when it cannot be read.
    static CXString getModuleName(win::HINSTANCE instance);
    static CXString getModuleName();
    // The module's folder with its last backslash; empty for a path without
    // one; for a path that holds a double quote, the folder from just after
    // the first quote on.
    static CXString getModulePath(win::HINSTANCE instance);
    static CXString getModulePath();

    bool areAssertionsProcessedSynchronously() const noexcept { return true; }
    // The action for a failed assertion: the record's action without asking
    // when it says not to ask; the override action after telling the user when
    // an override is present; otherwise the user's choice. An answer that is no
    // choice gives IGNORE_AND_CONTINUE (and throws std::runtime_error inside a
    // unit-test scope). The last argument has no effect.
    KelvoAssertion::AssertionActionEnum
    requestAssertionAction(const std::string& title, const std::string& message,
                           const KelvoAssertion::DefaultsAndOverridesForAssertionAction& record,
                           bool flag);
};
