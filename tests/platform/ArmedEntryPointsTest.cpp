// The stand-in's entry points that can fail on Windows each consult the fault
// hook, so the library's failure branches can be driven: armed, the call
// fails as Windows fails (its failure value, and the armed error as its last
// error or its return code); disarmed, the same call works.
#include "resources/FixturePaths.h"

#include "platform/WinError.h"
#include "platform/com/TaskMemory.h"
#include "platform/desktop/Atoms.h"
#include "platform/desktop/Clipboard.h"
#include "platform/desktop/Cursors.h"
#include "platform/desktop/Dialogs.h"
#include "platform/desktop/Input.h"
#include "platform/desktop/Messages.h"
#include "platform/desktop/Monitors.h"
#include "platform/desktop/WindowClasses.h"
#include "platform/desktop/Windows.h"
#include "platform/kernel/CurrentProcess.h"
#include "platform/kernel/DosDateTime.h"
#include "platform/kernel/FiberLocalStorage.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/HandleDuplication.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/ProcessCreation.h"
#include "platform/kernel/ProcessQueries.h"
#include "platform/kernel/ProcessThreads.h"
#include "platform/kernel/SystemDirectories.h"
#include "platform/kernel/ThreadCreation.h"
#include "platform/kernel/TimeZoneInformation.h"
#include "platform/kernel/WaitFunctions.h"
#include "platform/machine/FaultInjection.h"
#include "platform/network/IpHelper.h"
#include "platform/network/NameResolution.h"
#include "platform/network/Winsock.h"
#include "platform/resources/Resources.h"
#include "platform/resources/VersionInfo.h"
#include "platform/security/DescriptorFunctions.h"
#include "platform/security/ObjectSecurity.h"
#include "platform/security/SddlDecoder.h"
#include "platform/security/Sessions.h"
#include "platform/security/SidFunctions.h"
#include "platform/security/TokenFunctions.h"
#include "platform/shell/KnownFolders.h"
#include "platform/shell/ShellAllocator.h"
#include "platform/shell/ShellFileInfo.h"
#include "platform/text/LocaleInformation.h"
#include "platform/text/SystemMessages.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace win;
using namespace corvane::testing;

// What a call answered: whether it failed, and its error (the last error, or
// the code it returned).
struct Outcome {
    // False means the call gave its success value, and error is then ERROR_SUCCESS whichever
    // helper built the outcome.
    bool failed;
    DWORD error;
};

// The tested call sits in the argument, so it has finished when GetLastError reads its error here.
// Any other call in between, a clean-up for instance, could overwrite that error. After a success
// the last error is not read, because a successful call may leave an older value in place.
Outcome byLastError(bool failed) {
    return {failed, failed ? GetLastError() : ERROR_SUCCESS};
}

// For functions that return their error instead of setting the last error. A return of 0 gives
// {false, 0}, and any other code gives {true, code}.
Outcome byReturnCode(DWORD code) {
    return {code != ERROR_SUCCESS, code};
}

// What the calls need: a window of this thread, an event, a SID, a file with
// its DACL, loaded fixture modules.
class ArmedEntryPointsTest : public FreshMachineTest {
public:
    // Runs with nothing armed yet by this test. A failing ASSERT leaves SetUp early and skips the
    // test body, but TearDown still runs, so the fields need initial values that TearDown can
    // meet. The class has to be registered before newWindow, which creates its window by that
    // class name.
    void SetUp() override {
        WNDCLASSEXW record{};
        record.cbSize = sizeof record;
        record.lpfnWndProc = DefWindowProcW;
        record.lpszClassName = u"Armed Test";
        ASSERT_NE(RegisterClassExW(&record), 0);
        window = newWindow();
        ASSERT_NE(window, nullptr);
        // Manual reset and signaled from the start, so a wait with a timeout of 0 returns at once
        // and does not consume the signal.
        event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        ASSERT_NE(event, nullptr);
        ASSERT_TRUE(ConvertStringSidToSidW(u"S-1-5-18", &sid));
        ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &token));
        textModule = LoadLibraryW(asciiWide(kTextModule).c_str());
        ASSERT_NE(textModule, nullptr);
        file = (machineFolder() / "secured.txt").string();
        // The temporary stream is destroyed at the end of this statement, which closes the file
        // before its security is read.
        std::ofstream(file) << "x";
        // The call allocates one descriptor and sets dacl to point inside it. The descriptor must
        // therefore live as long as the DACL is used, and it is the one thing to free.
        ASSERT_EQ(GetNamedSecurityInfoW(asciiWide(file).c_str(), SE_FILE_OBJECT,
                                        DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                        &fileDescriptor),
                  ERROR_SUCCESS);
        // Without a callback, nothing is invoked on the stored pointer when the index is freed.
        // That matters because the FlsSetValue row stores the address of a local variable.
        flsIndex = FlsAlloc(nullptr);
        ASSERT_NE(flsIndex, FLS_OUT_OF_INDEXES);
    }
    // Disarming comes first because FreeLibrary and DestroyWindow are themselves entry points of
    // the table and a fault left armed would hit the clean-up. The rest undoes SetUp in reverse;
    // the window goes before its class, since a class with living windows cannot be unregistered.
    void TearDown() override {
        machine::disarmAllFaults();
        FlsFree(flsIndex);
        LocalFree(static_cast<HLOCAL>(fileDescriptor));
        FreeLibrary(textModule);
        CloseHandle(token);
        LocalFree(static_cast<HLOCAL>(sid));
        CloseHandle(event);
        DestroyWindow(window);
        UnregisterClassW(u"Armed Test", nullptr);
    }

    // Makes a message-only window, which is not shown and needs no parent window. The result is
    // null while CreateWindowExW is armed, and the row for that function relies on this. The
    // caller owns the window.
    static HWND newWindow() {
        return CreateWindowExW(0, u"Armed Test", u"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                               nullptr, nullptr);
    }
    // Takes every waiting message off this thread's queue without dispatching it. The null window
    // filter matters: it also matches messages posted to the thread, which belong to no window.
    // Rows that post or inject input call this so that the next pass starts with an empty queue.
    static void drainMessages() {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // A child that runs until it is ended.
    static PROCESS_INFORMATION sleeper() {
        // CreateProcessW takes a writable command line, so the text lives in a local string and
        // not in a literal. No application name is given, so the program is taken from this line.
        std::u16string line = u"/bin/sleep 30";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION information{};
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &information);
        return information;
    }
    // Ends the child and waits up to 5 seconds for it to go before giving up both handles. Return
    // values are ignored, as the child may have ended already: the TerminateProcess row calls this
    // after its own attempt.
    static void end(const PROCESS_INFORMATION& child) {
        TerminateProcess(child.hProcess, 1);
        WaitForSingleObject(child.hProcess, 5000);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }

    // Read by the calls of the table.
    HWND window = nullptr;
    HANDLE event = nullptr;
    PSID sid = nullptr;
    HANDLE token = nullptr;
    HMODULE textModule = nullptr;
    std::string file;
    // Points into fileDescriptor and must not be freed by itself.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR fileDescriptor = nullptr;
    DWORD flsIndex = FLS_OUT_OF_INDEXES;
};

// A row of the table. The name is the key under which the fault is armed, so it must match the
// entry point that the call exercises; otherwise the armed pass sees a success. The call runs
// twice on the same fixture, first armed and then disarmed, so it must leave the fixture usable
// after either result. It reaches the fixture from outside the class, hence the public members
// there.
struct ArmedCall {
    const char* function;
    std::function<Outcome(ArmedEntryPointsTest&)> call;
};

// Returns at once so that the rows starting a thread can wait for its end. The value 3 is not
// checked by either of them.
unsigned quickThread(void*) {
    return 3;
}

// TRUE keeps the enumeration going. FALSE would stop it and make EnumDisplayMonitors return FALSE
// as well, so the disarmed pass would look like a failure.
BOOL countMonitor(HMONITOR, HDC, RECT*, LPARAM) {
    return TRUE;
}

// WM_INITDIALOG arrives before the dialog waits for input, so ending it there lets the modal call
// return without a user. DialogBoxParamW then returns 7, which its row tells apart from the
// failure value -1.
INT_PTR endAtOnce(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        EndDialog(dialog, 7);
    }
    return 0;
}

// The rows share a pattern: prepare, make the tested call, store the outcome, then clean up. The
// outcome is stored before the clean-up because those calls may change the last error. Clean-up
// often runs on the armed pass too, where the handle or pointer still has its null or invalid
// value. A new row should put back whatever it changes in the fixture, as the rows after it use
// the same one.
const ArmedCall kArmedCalls[] = {
    // kernel
    {"GetSystemDirectoryW",
     [](auto&) {
         WCHAR path[MAX_PATH];
         return byLastError(GetSystemDirectoryW(path, MAX_PATH) == 0);
     }},
    {"GetWindowsDirectoryW",
     [](auto&) {
         WCHAR path[MAX_PATH];
         return byLastError(GetWindowsDirectoryW(path, MAX_PATH) == 0);
     }},
    {"GetTimeZoneInformation",
     [](auto&) {
         TIME_ZONE_INFORMATION zone{};
         // Failure is TIME_ZONE_ID_INVALID and not zero: zero is TIME_ZONE_ID_UNKNOWN, a valid
         // answer for a zone without daylight saving time.
         return byLastError(GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID);
     }},
    {"FileTimeToLocalFileTime",
     [](auto&) {
         const FILETIME utc{0x12345678, 0x01D00000};
         FILETIME local{};
         return byLastError(FileTimeToLocalFileTime(&utc, &local) == FALSE);
     }},
    {"FlsAlloc",
     [](auto&) {
         const DWORD index = FlsAlloc(nullptr);
         const Outcome outcome = byLastError(index == FLS_OUT_OF_INDEXES);
         FlsFree(index);
         return outcome;
     }},
    {"FlsSetValue",
     [](auto& t) {
         int value = 0;
         return byLastError(FlsSetValue(t.flsIndex, &value) == FALSE);
     }},
    {"LocalAlloc",
     [](auto&) {
         HLOCAL block = LocalAlloc(LPTR, 16);
         const Outcome outcome = byLastError(block == nullptr);
         LocalFree(block);
         return outcome;
     }},
    {"DuplicateHandle",
     [](auto& t) {
         HANDLE copy = nullptr;
         const Outcome outcome =
             byLastError(!DuplicateHandle(GetCurrentProcess(), t.event, GetCurrentProcess(), &copy,
                                          0, FALSE, DUPLICATE_SAME_ACCESS));
         CloseHandle(copy);
         return outcome;
     }},
    // text
    {"GetLocaleInfoW",
     [](auto&) {
         WCHAR text[16];
         return byLastError(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 16) == 0);
     }},
    {"GetLocaleInfoEx",
     [](auto&) {
         WCHAR text[16];
         return byLastError(GetLocaleInfoEx(u"en-US", LOCALE_SDECIMAL, text, 16) == 0);
     }},
    {"GetUserDefaultLocaleName",
     [](auto&) {
         WCHAR name[85];
         return byLastError(GetUserDefaultLocaleName(name, 85) == 0);
     }},
    {"FormatMessageW",
     [](auto&) {
         WCHAR text[256];
         // The text goes into the caller's buffer, so there is nothing to free. Ignoring inserts
         // lets the null argument list stand even if a message contains placeholders.
         return byLastError(
             FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                            ERROR_ACCESS_DENIED, 0, text, 256, nullptr) == 0);
     }},
    // security
    {"AdjustTokenPrivileges",
     [](auto& t) {
         TOKEN_PRIVILEGES privileges{};
         privileges.PrivilegeCount = 1;
         privileges.Privileges[0].Luid.LowPart = kSeChangeNotifyPrivilege;
         privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
         // Judged by the return value alone. Windows also returns TRUE when it could not assign
         // every privilege and reports that through the last error, which byLastError does not
         // read after a success.
         return byLastError(
             !AdjustTokenPrivileges(t.token, FALSE, &privileges, 0, nullptr, nullptr));
     }},
    {"LookupPrivilegeValueW",
     [](auto&) {
         LUID luid{};
         return byLastError(!LookupPrivilegeValueW(nullptr, u"SeShutdownPrivilege", &luid));
     }},
    {"ConvertStringSidToSidW",
     [](auto&) {
         PSID made = nullptr;
         const Outcome outcome = byLastError(!ConvertStringSidToSidW(u"S-1-5-32-544", &made));
         LocalFree(static_cast<HLOCAL>(made));
         return outcome;
     }},
    {"ConvertSidToStringSidW",
     [](auto& t) {
         LPWSTR text = nullptr;
         const Outcome outcome = byLastError(!ConvertSidToStringSidW(t.sid, &text));
         LocalFree(reinterpret_cast<HLOCAL>(text));
         return outcome;
     }},
    {"ConvertStringSecurityDescriptorToSecurityDescriptorW",
     [](auto&) {
         PSECURITY_DESCRIPTOR made = nullptr;
         const Outcome outcome = byLastError(!ConvertStringSecurityDescriptorToSecurityDescriptorW(
             u"D:(A;;GA;;;SY)", SDDL_REVISION_1, &made, nullptr));
         LocalFree(static_cast<HLOCAL>(made));
         return outcome;
     }},
    {"MakeSelfRelativeSD",
     [](auto&) {
         // An initialized descriptor without owner, group or ACLs has just its fixed header to
         // copy, so 256 bytes are ample and a short buffer cannot be the cause of a failure.
         SECURITY_DESCRIPTOR absolute{};
         InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION);
         BYTE bytes[256];
         DWORD size = sizeof bytes;
         return byLastError(!MakeSelfRelativeSD(&absolute, bytes, &size));
     }},
    {"GetNamedSecurityInfoW",
     [](auto& t) {
         PSECURITY_DESCRIPTOR read = nullptr;
         const DWORD code = GetNamedSecurityInfoW(asciiWide(t.file).c_str(), SE_FILE_OBJECT,
                                                  DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                                  nullptr, nullptr, &read);
         LocalFree(static_cast<HLOCAL>(read));
         return byReturnCode(code);
     }},
    {"SetNamedSecurityInfoW",
     [](auto& t) {
         // The function takes a writable path, hence the named copy. It writes back the DACL that
         // SetUp read from this same file, so the row can run twice.
         std::u16string path = asciiWide(t.file);
         return byReturnCode(SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                                   DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                                   t.dacl, nullptr));
     }},
    {"SetThreadToken", [](auto&) { return byLastError(!SetThreadToken(nullptr, nullptr)); }},
    {"ImpersonateLoggedOnUser",
     [](auto& t) {
         const Outcome outcome = byLastError(!ImpersonateLoggedOnUser(t.token));
         // Drops the impersonation so that later rows do not run under the token's identity.
         RevertToSelf();
         return outcome;
     }},
    {"RevertToSelf", [](auto&) { return byLastError(!RevertToSelf()); }},
    {"GetTokenInformation",
     [](auto& t) {
         // Holds a TOKEN_USER followed by its SID. On a 64-bit build that is 16 bytes plus at most
         // 68, or 84 in all, so the size cannot make the call fail.
         BYTE buffer[256];
         DWORD length = 0;
         return byLastError(
             !GetTokenInformation(t.token, TokenUser, buffer, sizeof buffer, &length));
     }},
    {"ProcessIdToSessionId",
     [](auto&) {
         DWORD session = 0;
         return byLastError(!ProcessIdToSessionId(GetCurrentProcessId(), &session));
     }},
    // desktop
    {"EmptyClipboard",
     [](auto&) {
         // The clipboard must be open before it can be emptied, and it is closed again after the
         // outcome is stored so that the next row can open it.
         OpenClipboard(nullptr);
         const Outcome outcome = byLastError(!EmptyClipboard());
         CloseClipboard();
         return outcome;
     }},
    {"CloseClipboard",
     [](auto&) {
         OpenClipboard(nullptr);
         const Outcome outcome = byLastError(!CloseClipboard());
         // A failed close leaves the clipboard open, so it is tried again. After a success there
         // is nothing left to close.
         if (outcome.failed) {
             CloseClipboard();
         }
         return outcome;
     }},
    {"SetClipboardData",
     [](auto&) {
         HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 4);
         OpenClipboard(nullptr);
         EmptyClipboard();
         const Outcome outcome = byLastError(SetClipboardData(CF_UNICODETEXT, text) == nullptr);
         CloseClipboard();
         // Ownership depends on the result: after a success the block belongs to the clipboard and
         // must not be freed here, while after a failure it still belongs to the row.
         if (outcome.failed) {
             GlobalFree(text);
         }
         return outcome;
     }},
    {"GetClipboardData",
     [](auto&) {
         OpenClipboard(nullptr);
         EmptyClipboard();
         // The block passes to the clipboard. The handle that GetClipboardData returns stays the
         // clipboard's too, so the row frees neither.
         SetClipboardData(CF_UNICODETEXT, GlobalAlloc(GMEM_MOVEABLE, 4));
         const Outcome outcome = byLastError(GetClipboardData(CF_UNICODETEXT) == nullptr);
         CloseClipboard();
         return outcome;
     }},
    {"GlobalLock",
     [](auto&) {
         HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 16);
         const Outcome outcome = byLastError(GlobalLock(memory) == nullptr);
         // Just a successful lock raised the lock count, so just that one is undone before the
         // block is freed.
         if (!outcome.failed) {
             GlobalUnlock(memory);
         }
         GlobalFree(memory);
         return outcome;
     }},
    {"CreateWindowExW",
     [](auto& t) {
         const HWND made = t.newWindow();
         const Outcome outcome = byLastError(made == nullptr);
         DestroyWindow(made);
         return outcome;
     }},
    {"DestroyWindow",
     [](auto& t) {
         const HWND made = t.newWindow();
         const Outcome outcome = byLastError(!DestroyWindow(made));
         // After a failure the window still exists and is destroyed with a second attempt. After a
         // success the handle is no longer valid and is left alone.
         if (outcome.failed) {
             DestroyWindow(made);
         }
         return outcome;
     }},
    {"RegisterClassExW",
     [](auto&) {
         WNDCLASSEXW record{};
         record.cbSize = sizeof record;
         record.lpfnWndProc = DefWindowProcW;
         // A name of its own, because the fixture's class stays registered and a second
         // registration of the same name would fail. Unregistering it below keeps the name free
         // for the next pass.
         record.lpszClassName = u"Armed Test Two";
         const Outcome outcome = byLastError(RegisterClassExW(&record) == 0);
         UnregisterClassW(u"Armed Test Two", nullptr);
         return outcome;
     }},
    {"SetTimer",
     [](auto& t) {
         const Outcome outcome = byLastError(SetTimer(t.window, 5, 1000, nullptr) == 0);
         // Stops the timer before its first second is over, so no timer message reaches the queue
         // that other rows drain.
         KillTimer(t.window, 5);
         return outcome;
     }},
    {"PostMessageW",
     [](auto& t) {
         const Outcome outcome = byLastError(!PostMessageW(t.window, WM_USER, 0, 0));
         t.drainMessages();
         return outcome;
     }},
    {"PostThreadMessageW",
     [](auto& t) {
         const Outcome outcome =
             byLastError(!PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0));
         t.drainMessages();
         return outcome;
     }},
    {"RegisterHotKey",
     [](auto& t) {
         const Outcome outcome = byLastError(!RegisterHotKey(t.window, 9, MOD_ALT, 'K'));
         UnregisterHotKey(t.window, 9);
         return outcome;
     }},
    {"SetWindowPos",
     [](auto& t) { return byLastError(!SetWindowPos(t.window, nullptr, 1, 2, 30, 40, 0)); }},
    {"MoveWindow", [](auto& t) { return byLastError(!MoveWindow(t.window, 3, 4, 50, 60, FALSE)); }},
    {"GetWindowRect",
     [](auto& t) {
         RECT rect{};
         return byLastError(!GetWindowRect(t.window, &rect));
     }},
    {"SetWindowTextW", [](auto& t) { return byLastError(!SetWindowTextW(t.window, u"armed")); }},
    {"SetPropW",
     [](auto& t) {
         // The value 1 is a non-null marker and not a real handle. The property is removed again
         // because a window's properties should be gone before the window is destroyed.
         const Outcome outcome =
             byLastError(!SetPropW(t.window, u"armed", reinterpret_cast<HANDLE>(1)));
         RemovePropW(t.window, u"armed");
         return outcome;
     }},
    {"GetMonitorInfoW",
     [](auto&) {
         MONITORINFO info{};
         info.cbSize = sizeof info;
         return byLastError(
             !GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info));
     }},
    {"EnumDisplayMonitors",
     [](auto&) { return byLastError(!EnumDisplayMonitors(nullptr, nullptr, countMonitor, 0)); }},
    {"GlobalAddAtomW",
     [](auto&) {
         const ATOM atom = GlobalAddAtomW(u"armed-atom");
         const Outcome outcome = byLastError(atom == 0);
         // Global atoms are not released when a process ends, so the row has to delete the one it
         // added.
         GlobalDeleteAtom(atom);
         return outcome;
     }},
    {"LoadImageW",
     [](auto&) {
         // With a null module the identifier names a predefined system cursor. LR_SHARED leaves
         // its ownership with the system, so the row does not destroy it.
         return byLastError(LoadImageW(nullptr, MAKEINTRESOURCEW(IDC_ARROW), IMAGE_CURSOR, 0, 0,
                                       LR_SHARED) == nullptr);
     }},
    {"LoadCursorW",
     [](auto&) {
         return byLastError(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW)) == nullptr);
     }},
    {"SendInput",
     [](auto& t) {
         INPUT key{};
         key.type = INPUT_KEYBOARD;
         key.ki.wVk = 'A';
         // SendInput returns the number of events it inserted. One event is sent, so 1 is success
         // and 0 is failure.
         const Outcome outcome = byLastError(SendInput(1, &key, sizeof key) == 0);
         t.drainMessages();
         return outcome;
     }},
    {"DialogBoxParamW",
     [](auto&) {
         // The library's own module, which holds the dialog template.
         HMODULE library = nullptr;
         // Finds the module from an address inside it, so the argument is a function pointer cast
         // to the name's type. The reference count is left unchanged, so no FreeLibrary is owed.
         GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&DialogBoxParamW), &library);
         return byLastError(
             DialogBoxParamW(library, MAKEINTRESOURCEW(174), nullptr, endAtOnce, 0) == -1);
     }},
    // processes and kernel objects
    {"ReleaseMutex",
     [](auto&) {
         // Created as owned by this thread, since a thread can release just a mutex that it owns.
         // For the same reason the release below is repeated after a failure alone: after a
         // success the mutex is no longer owned.
         HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
         const Outcome outcome = byLastError(!ReleaseMutex(mutex));
         if (outcome.failed) {
             ReleaseMutex(mutex);
         }
         CloseHandle(mutex);
         return outcome;
     }},
    {"SetEvent", [](auto& t) { return byLastError(!SetEvent(t.event)); }},
    {"ResetEvent",
     [](auto& t) {
         const Outcome outcome = byLastError(!ResetEvent(t.event));
         // Puts the event back to signaled, the state SetUp gave it and in which the wait rows
         // after this one expect to find it.
         SetEvent(t.event);
         return outcome;
     }},
    {"WaitForSingleObject",
     [](auto& t) { return byLastError(WaitForSingleObject(t.event, 0) == WAIT_FAILED); }},
    {"WaitForMultipleObjects",
     [](auto& t) {
         // WAIT_FAILED is the one result that counts as a failure. A timeout would pass as a
         // success here, so this row says nothing about the event's state.
         return byLastError(WaitForMultipleObjects(1, &t.event, TRUE, 0) == WAIT_FAILED);
     }},
    {"_beginthreadex",
     [](auto&) {
         unsigned id = 0;
         const std::uintptr_t thread = _beginthreadex(nullptr, 0, quickThread, nullptr, 0, &id);
         const Outcome outcome = byLastError(thread == 0);
         // _beginthreadex reports failure as 0. Its handle belongs to the caller, who must close
         // it, and the wait makes sure that the thread has finished before the row returns.
         if (thread != 0) {
             WaitForSingleObject(reinterpret_cast<HANDLE>(thread), 5000);
             CloseHandle(reinterpret_cast<HANDLE>(thread));
         }
         return outcome;
     }},
    {"GetExitCodeThread",
     [](auto&) {
         unsigned id = 0;
         const auto thread =
             reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, quickThread, nullptr, 0, &id));
         WaitForSingleObject(thread, 5000);
         DWORD code = 0;
         const Outcome outcome = byLastError(!GetExitCodeThread(thread, &code));
         CloseHandle(thread);
         return outcome;
     }},
    {"GetExitCodeProcess",
     [](auto& t) {
         const PROCESS_INFORMATION child = t.sleeper();
         DWORD code = 0;
         // The child is still running, so a success reports STILL_ACTIVE as the code. The row
         // looks at the return value and not at the code.
         const Outcome outcome = byLastError(!GetExitCodeProcess(child.hProcess, &code));
         t.end(child);
         return outcome;
     }},
    {"TerminateProcess",
     [](auto& t) {
         const PROCESS_INFORMATION child = t.sleeper();
         const Outcome outcome = byLastError(!TerminateProcess(child.hProcess, 9));
         // Needed on both passes: after an armed failure the child is still running, and after a
         // success its two handles are still open.
         t.end(child);
         return outcome;
     }},
    {"K32GetModuleBaseNameW",
     [](auto&) {
         // A null module below asks for the process's main executable. The handle is opened with
         // the query and read rights that the lookup needs.
         HANDLE self =
             OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, GetCurrentProcessId());
         WCHAR name[MAX_PATH];
         const Outcome outcome =
             byLastError(K32GetModuleBaseNameW(self, nullptr, name, MAX_PATH) == 0);
         CloseHandle(self);
         return outcome;
     }},
    // COM
    {"CoTaskMemAlloc",
     [](auto&) {
         void* block = CoTaskMemAlloc(16);
         const Outcome outcome = byLastError(block == nullptr);
         CoTaskMemFree(block);
         return outcome;
     }},
    // modules and resources
    {"FreeLibrary",
     [](auto&) {
         // SetUp already holds this module, so the load adds one reference and the tested free
         // takes it away again. The fixture's textModule stays loaded. After a failed free the
         // extra reference remains, so the free is tried again.
         HMODULE module = LoadLibraryW(asciiWide(kTextModule).c_str());
         const Outcome outcome = byLastError(!FreeLibrary(module));
         if (outcome.failed) {
             FreeLibrary(module);
         }
         return outcome;
     }},
    {"GetModuleHandleW",
     [](auto&) { return byLastError(GetModuleHandleW(u"kernel32.dll") == nullptr); }},
    {"GetModuleHandleExW",
     [](auto&) {
         HMODULE module = nullptr;
         return byLastError(!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                                u"kernel32.dll", &module));
     }},
    {"GetProcAddress",
     [](auto&) {
         return byLastError(GetProcAddress(GetModuleHandleW(u"kernel32.dll"), "GetLastError") ==
                            nullptr);
     }},
    {"SizeofResource",
     [](auto& t) {
         const HRSRC found = FindResourceW(t.textModule, MAKEINTRESOURCEW(100), RT_RCDATA());
         // Zero means failure, so the resource must not be empty; an empty one would fail the
         // disarmed pass.
         return byLastError(SizeofResource(t.textModule, found) == 0);
     }},
    {"LoadStringW",
     [](auto& t) {
         WCHAR text[300];
         // The result is the string's length, with zero for failure, so the string must exist and
         // not be empty.
         return byLastError(LoadStringW(t.textModule, 12, text, 300) == 0);
     }},
    {"VerQueryValueW",
     [](auto&) {
         const std::u16string path = asciiWide(kVersionedDll);
         // The block is sized to what the file's version data needs. VerQueryValueW returns a
         // pointer into it, so the block must outlive the use of value and nothing is freed
         // separately. The path of a single backslash asks for the root block.
         std::vector<BYTE> block(GetFileVersionInfoSizeW(path.c_str(), nullptr));
         GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data());
         void* value = nullptr;
         UINT length = 0;
         return byLastError(!VerQueryValueW(block.data(), u"\\", &value, &length));
     }},
    // shell
    {"SHGetFileInfoW",
     [](auto&) {
         SHFILEINFOW info{};
         // With SHGFI_EXETYPE the result describes the kind of executable and is zero for a file
         // that is none. The path must therefore name a program, or the disarmed pass would read
         // as failed.
         return byLastError(SHGetFileInfoW(u"/bin/sleep", 0, &info, sizeof info, SHGFI_EXETYPE) ==
                            0);
     }},
    {"SHGetPathFromIDListW",
     [](auto&) {
         PIDLIST_ABSOLUTE list = nullptr;
         SHGetSpecialFolderLocation(nullptr, CSIDL_APPDATA, &list);
         WCHAR path[MAX_PATH];
         const Outcome outcome = byLastError(!SHGetPathFromIDListW(list, path));
         // The caller owns the item list and frees it with the COM task allocator; the path was
         // copied into the row's own buffer.
         CoTaskMemFree(list);
         return outcome;
     }},
    {"SHGetMalloc",
     [](auto&) {
         IMalloc* allocator = nullptr;
         const HRESULT result = SHGetMalloc(&allocator);
         if (allocator != nullptr) {
             allocator->Release();
         }
         // Compared with S_OK and not tested with FAILED, which looks at the sign: the armed error
         // is 1450, a positive number that FAILED would take for success. The cast keeps the bits,
         // so the call has to return the armed code itself and not a wrapped form.
         return Outcome{result != S_OK, static_cast<DWORD>(result)};
     }},
    // network
    {"WSAStartup",
     [](auto&) {
         WSADATA data{};
         // Returns its error directly, because the last error cannot be relied on before Winsock
         // has started. The low byte of the version is the major number and the high byte the
         // minor, so 0x0202 asks for 2.2. Each successful start needs its own WSACleanup.
         const int code = WSAStartup(0x0202, &data);
         if (code == 0) {
             WSACleanup();
         }
         return byReturnCode(static_cast<DWORD>(code));
     }},
    {"GetAdaptersAddresses",
     [](auto&) {
         // 65536 bytes leave ample room for the adapter list. With too small a buffer the function
         // returns ERROR_BUFFER_OVERFLOW, which the row would report as a failure.
         std::vector<BYTE> buffer(64 * 1024);
         ULONG size = static_cast<ULONG>(buffer.size());
         return byReturnCode(GetAdaptersAddresses(
             AF_UNSPEC, 0, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size));
     }},
    {"WSAAddressToStringW",
     [](auto&) {
         SOCKADDR_IN address{};
         address.sin_family = AF_INET;
         address.sin_addr.s_b[0] = 127;
         address.sin_addr.s_b[3] = 1;
         WCHAR text[64];
         DWORD length = 64;
         return byLastError(WSAAddressToStringW(reinterpret_cast<SOCKADDR*>(&address),
                                                sizeof address, nullptr, text,
                                                &length) == SOCKET_ERROR);
     }},
};

// Takes each row through both passes in turn. The disarmed pass comes second, so it also shows
// that the failure left nothing behind that blocks the same call. EXPECT is used and not ASSERT,
// so one bad row does not hide the others, and the trace adds the function's name to each message.
TEST_F(ArmedEntryPointsTest, EachArmedEntryPointFailsAsWindowsDoesAndWorksOnceDisarmed) {
    // Must differ from ERROR_SUCCESS and from errors the calls could give by themselves; otherwise
    // a match would not show that the error came from the armed fault.
    constexpr DWORD kArmed = ERROR_NO_SYSTEM_RESOURCES;
    for (const ArmedCall& row : kArmedCalls) {
        SCOPED_TRACE(row.function);
        {
            const machine::ScopedFailure failure(row.function, kArmed);
            // The row before may have left this same armed error as the last error. Without the
            // reset, a call that fails without setting its error would still match kArmed and
            // pass.
            SetLastError(ERROR_SUCCESS);
            const Outcome armed = row.call(*this);
            EXPECT_TRUE(armed.failed);
            EXPECT_EQ(armed.error, kArmed);
        }
        // The failure object went out of scope at the closing brace, so this call runs with its
        // fault disarmed.
        const Outcome disarmed = row.call(*this);
        EXPECT_FALSE(disarmed.failed) << "error " << disarmed.error;
    }
}

} // namespace
