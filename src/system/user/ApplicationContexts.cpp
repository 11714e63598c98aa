// Application: what the foreground window tells about the host — the
// splwow64 client's window and the context of the driver's default settings.
#include "platform/desktop/Dialogs.h"
#include "platform/desktop/WindowClasses.h"
#include "platform/desktop/Windows.h"
#include "system/user/Application.h"

#include <initializer_list>
#include <string>

namespace {

using Context = ApplicationContext::ExplorerContext;

// A window has the controls when each identifier names a dialog item of it.
bool hasControls(win::HWND window, std::initializer_list<int> ids) {
    // Lets callers pass the result of GetWindow or GetForegroundWindow without testing it first.
    if (window == nullptr) {
        return false;
    }
    for (const int id : ids) {
        if (win::GetDlgItem(window, id) == nullptr) {
            return false;
        }
    }
    return true;
}

bool isPrinterPropertySheet(win::HWND child) {
    // All six controls must exist in the same window; one missing control answers false.
    return hasControls(child, {1145, 4507, 3014, 4629, 3003}) && hasControls(child, {3223});
}

bool hasClass(win::HWND window, const char16_t* className) {
    if (window == nullptr) {
        return false;
    }
    win::WCHAR buffer[256] = {};
    const int length = win::GetClassNameW(window, buffer, 256);
    // A length of 0 means the class name could not be read and counts as no match. The comparison
    // respects case.
    return length > 0 && std::u16string(buffer, static_cast<std::size_t>(length)) == className;
}

bool isListedHost(const CXString& name) {
    // The last test finds rundll32.exe anywhere in the name, while the others need the whole name
    // in lower case.
    return name.Compare(u"explorer.exe") == 0 || name.Compare(u"printui.exe") == 0 ||
           name.Compare(u"mmc.exe") == 0 || name.Compare(u"rundll32.exe_devicesettings") == 0 ||
           name.Find(u"rundll32.exe") >= 0;
}

Context otherHostContext(const CXString& name, bool applicationContextForOtherHosts) {
    // The remote desktop client is settled by its name alone, before any window is looked at.
    if (name.Compare(u"mstsc.exe") == 0) {
        return ApplicationContext::ApplicationHostContext;
    }
    const win::HWND foreground = win::GetForegroundWindow();
    const win::HWND child =
        foreground != nullptr ? win::GetWindow(foreground, win::GW_CHILD) : nullptr;
    // The property sheet outranks the caller's choice, which only decides when the sheet is not
    // found.
    if (isPrinterPropertySheet(child)) {
        return ApplicationContext::PropertySheetContext;
    }
    return applicationContextForOtherHosts ? ApplicationContext::ApplicationHostContext
                                           : ApplicationContext::DefaultContext;
}

Context listedHostContext(const CXString& name, bool consoleRuleForRundll32) {
    const bool managementConsole = name.Compare(u"mmc.exe") == 0;
    // The caller's flag gives other hosts the management console's final answer, but only names
    // holding rundll32.exe get as far as using it.
    const bool console = managementConsole || consoleRuleForRundll32;
    const win::HWND foreground = win::GetForegroundWindow();
    if (foreground == nullptr) {
        return ApplicationContext::DefaultContext;
    }
    const win::HWND child = win::GetWindow(foreground, win::GW_CHILD);
    // The controls are sought in the foreground window itself, the class on its first child;
    // either is enough. The management console skips this test, so it can never be answered as an
    // explorer view.
    if (!managementConsole && (hasControls(foreground, {2, 9, 12327, 12323, 12324, 12325}) ||
                               hasClass(child, u"DirectUIHWND"))) {
        return ApplicationContext::ExplorerViewContext;
    }
    if (isPrinterPropertySheet(child)) {
        return ApplicationContext::PropertySheetContext;
    }
    // Explorer and printui end here; only the management console and rundll32 go on to the console
    // rule.
    if (!managementConsole && name.Find(u"rundll32.exe") < 0) {
        return ApplicationContext::DefaultContext;
    }
    // Either set of controls overrules the console rule and gives the default context, even for
    // mmc.exe.
    if (hasControls(foreground, {9000, 9001}) ||
        hasControls(child, {3000, 3001, 4632, 4640, 4641, 3007})) {
        return ApplicationContext::DefaultContext;
    }
    // With none of the controls found, mmc.exe gives PropertySheetContext whatever the flag, and
    // rundll32.exe gives it only when consoleRuleForRundll32 is true.
    return console ? ApplicationContext::PropertySheetContext : ApplicationContext::DefaultContext;
}

} // namespace

win::DWORD Application::GetForegroundWindowProcessId() {
    const win::HWND foreground = win::GetForegroundWindow();
    if (foreground == nullptr) {
        return 0;
    }
    // For a top-level popup GetParent answers the owner, so a dialog leads to the window that owns
    // it.
    const win::HWND parent = win::GetParent(foreground);
    win::DWORD processId = 0;
    win::GetWindowThreadProcessId(parent != nullptr ? parent : foreground, &processId);
    return processId;
}

// Each flag matters to one branch only: consoleRuleForRundll32 for listed hosts,
// applicationContextForOtherHosts for the rest. The name is compared as given, so it must already
// be lower case.
ApplicationContext::ExplorerContext
Application::GetDriverDefaultsContext(CXString& applicationName, bool consoleRuleForRundll32,
                                      bool applicationContextForOtherHosts) {
    return isListedHost(applicationName)
               ? listedHostContext(applicationName, consoleRuleForRundll32)
               : otherHostContext(applicationName, applicationContextForOtherHosts);
}

ApplicationContext::ExplorerContext
Application::GetDriverDefaultsContext(bool consoleRuleForRundll32) {
    // A named variable is needed because the other overload takes a non-const reference.
    CXString name = GetCallingApplicationFilename();
    return GetDriverDefaultsContext(name, consoleRuleForRundll32, false);
}
