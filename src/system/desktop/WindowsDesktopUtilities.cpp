/*
 * Turns three questions from the error facilities into message boxes and maps the button pressed
 * back to an answer: break before a throw, go on after a catch or throw again, and how to treat a
 * failed assertion. The box text is put together in UTF-8 and goes through showMessageBox, which
 * widens it and asks for a decorated caption and no owner window. Nothing is remembered between
 * calls. A result of 0, meaning that no box could be shown, takes the quiet path in the two
 * exception methods and the default case in the assertion method.
 */
#include "system/desktop/WindowsDesktopUtilities.h"

#include "diagnostics/XUnitTestFacility.h"
#include "errors/CPException.h"
#include "platform/desktop/MessageBox.h"
#include "platform/kernel/Debugger.h"
#include "text/CPStringUtils.h"
#include "text/format/SafeFormatWorker.h"

#include <array>
#include <exception>
#include <stdexcept>
#include <string_view>

using namespace KelvoAssertion;

namespace {

// Exception classes for which the first-chance prompt is never offered. The
// placeholder matches no real class.
constexpr std::array<std::string_view, 1> kClassesNeverOfferedForDebugging{
    "-- Dummy Placeholder --"};

constexpr win::UINT kReportStyle = win::MB_TASKMODAL | win::MB_ICONERROR;

// Needed because building a std::string or std::string_view from a null pointer is undefined
// behaviour.
const char* orEmpty(const char* text) {
    return text != nullptr ? text : "";
}

int showMessageBox(const std::string& text, const std::string& caption, win::UINT type) {
    return WindowsDesktopUtilities::noHangDebugMessageBox(
        nullptr, CPStringUtils::widenTo_wstringForLowLevelUtilities(text),
        CPStringUtils::widenTo_wstringForLowLevelUtilities(caption), type, true, false);
}

// Compares the whole name, case included, so an entry does not cover classes whose names merely
// contain it.
bool isNeverOfferedForDebugging(std::string_view className) {
    for (std::string_view excluded : kClassesNeverOfferedForDebugging) {
        if (className == excluded) {
            return true;
        }
    }
    return false;
}

// The number goes in twice, once for each conversion: an answer of 11 reads "11 (0xb)".
AssertionActionEnum unhandledAssertionAnswer(int answer) {
    InternalKelvoCP::FormatStringBuffer<1024> formatted;
    InternalKelvoCP::SafeFormatWorker(
        formatted,
        "Unhandled case for the choice returned by the MessageBox: %d (0x%x). Check log for error "
        "messages. Treating response as IGNORE_AND_CONTINUE",
        answer, answer);
    const std::string text(formatted.getText());
    // Inside a unit test an unexpected answer has to surface as a failure, so it throws instead of
    // passing as an ignored assertion.
    if (gGlobalUnitTestFacility.inUnitTestScope()) {
        throw std::runtime_error(std::string("Assertion Internals") + ": " + text);
    }
    return IGNORE_AND_CONTINUE;
}

} // namespace

WindowsDesktopUtilities::~WindowsDesktopUtilities() = default;

bool WindowsDesktopUtilities::allowForExceptionDebugOnThrow(const char* className,
                                                            const char* description) {
    // Tested before any text is built, so a throw without a debugger costs little here.
    if (!win::IsDebuggerPresent() || isNeverOfferedForDebugging(orEmpty(className))) {
        return false;
    }
    const std::string message =
        std::string(orEmpty(description)) +
        "\n\nThis message is *always* displayed whenever an exception is thrown and the debugger "
        "is attached. Eventually, whether or not to display this will be "
        "developer-configurable.\n" +
        "\nDebug this exception?\n\tYes - Break into the debugger\n\tNo - Just let the exception "
        "propagate";
    const std::string caption =
        std::string("First Chance Debug - About to Throw ") + orEmpty(className);
    // Only Yes breaks; No and the 0 of a box that failed both let the exception propagate.
    return showMessageBox(message, caption, kReportStyle | win::MB_YESNO) == win::IDYES;
}

void WindowsDesktopUtilities::reportAndProcessChoiceForCaughtException(const char* title,
                                                                       const char* description) {
    const std::string message =
        std::string(orEmpty(description)) +
        "\n\nThis untranslated message will not appear in releases intended for customers. "
        "Please report this to development in case further action is needed." +
        "\n\nSelect OK to ignore the exception and continue execution following the catch "
        "block. The application will probably be unstable, but it might enable you to save your "
        "work. Select Cancel to re-throw the exception. If that is not caught, the application "
        "will crash, but it may allow a debugger to be used.";
    // Anything but Cancel counts as OK, so a failed box also leaves the exception handled.
    if (showMessageBox(message, orEmpty(title), kReportStyle | win::MB_OKCANCEL) != win::IDCANCEL) {
        return;
    }
    // With a debugger the exception is not thrown again: if the break returns, so does this
    // method, and execution goes on after the catch block.
    if (win::IsDebuggerPresent()) {
        CPException::SafeDebugBreak();
        return;
    }
    // Outside a handler there is nothing to throw again; going on is the only
    // answer that does not end the process.
    if (std::current_exception()) {
        // A bare throw passes on the exception now being handled with its dynamic type intact.
        throw;
    }
}

AssertionActionEnum WindowsDesktopUtilities::requestAssertionAction(
    const std::string& title, const std::string& message,
    const DefaultsAndOverridesForAssertionAction& record, bool) {
    if (!record.askTheUser) {
        return record.action;
    }
    // Starts from the override case: a lone OK button that merely informs. With an overrideAction
    // of THROW_EXCEPTION, pressing OK yields THROW_EXCEPTION.
    AssertionActionEnum actionOnOk = record.overrideAction;
    win::UINT style = win::MB_OK;
    std::string text = message;
    if (!record.overridePresent) {
        actionOnOk = record.action;
        style = win::MB_YESNO;
        text += "\n\nThrow an Exception?\n\tYes - Throw an exception\n\tNo - Ignore the condition "
                "and continue";
        // Cancel is offered only while a debugger is attached. MB_DEFBUTTON3 makes it the default,
        // so pressing Enter breaks into the debugger; it needs the three-button style.
        if (win::IsDebuggerPresent()) {
            style = win::MB_YESNOCANCEL | win::MB_DEFBUTTON3;
            text += "\n\tCancel - Break into the debugger";
        }
    }
    switch (const int answer = showMessageBox(text, title, style | kReportStyle)) {
    case win::IDOK:
        return actionOnOk;
    case win::IDCANCEL:
        return BREAK_INTO_DEBUGGER;
    case win::IDYES:
        return THROW_EXCEPTION;
    case win::IDNO:
        return IGNORE_AND_CONTINUE;
    default:
        return unhandledAssertionAnswer(answer);
    }
}
