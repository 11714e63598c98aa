// Message-only windows, the window search, the foreground hot key, the scoped
// cursor and the dialog-unit conversion on the headless desktop.
#include "system/desktop/DialogConversion.h"
#include "system/desktop/HotKeyHandler.h"
#include "system/desktop/MessageOnlyWindow.h"
#include "system/desktop/MouseCursor.h"
#include "system/desktop/XWindow.h"
#include "system/os/UtilitiesModule.h"

#include "platform/desktop/Atoms.h"
#include "platform/desktop/Cursors.h"
#include "platform/desktop/Dialogs.h"
#include "platform/desktop/Input.h"
#include "platform/desktop/WindowClasses.h"
#include "platform/desktop/Windows.h"
#include "platform/kernel/ProcessThreads.h"
#include "platform/machine/DesktopControl.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace win;

class RecordingWindow : public MessageOnlyWindow {
public:
    // The window is destroyed here and not left to the base class, because its last messages still
    // go to HandleMessage and into seen. By the time the base destructor runs, neither exists any
    // more.
    ~RecordingWindow() override { DestroyMessageWindow(); }
    LRESULT HandleMessage(HWND window, unsigned int message, WPARAM wParam,
                          LPARAM lParam) override {
        seen.push_back(message);
        // The default handling has to follow, since a WM_NCCREATE that is not answered with a
        // nonzero value makes the creation fail.
        return DefWindowProcW(window, message, wParam, lParam);
    }
    std::vector<unsigned int> seen;
};

class DesktopWindowHelpers : public corvane::testing::FreshMachineTest {};

TEST_F(DesktopWindowHelpers, AMessageOnlyWindowHandsItsMessagesToTheObject) {
    RecordingWindow first;
    first.CreateMessageWindow(CXString(u"Corvane Helper Window"));
    ASSERT_TRUE(first.IsMessageWindowActive());
    ASSERT_FALSE(first.seen.empty());
    EXPECT_EQ(first.seen.front(), WM_NCCREATE)
        << "WM_GETMINMAXINFO came before the object was known and went to DefWindowProcW";
    // The window carries its object in this property, which links the shared class to one
    // particular object.
    EXPECT_EQ(GetPropW(first.GetWindowHandle(), u"mow"), reinterpret_cast<HANDLE>(&first));

    RecordingWindow second;
    second.CreateMessageWindow(CXString(u"Corvane Helper Window"));
    EXPECT_TRUE(second.IsMessageWindowActive()) << "the same class of this library is shared";

    // Drops the messages of the creation, so that the posted one is compared alone.
    first.seen.clear();
    // A posted message waits in the thread's queue, and nothing pumps it here, so the test fetches
    // and dispatches it itself.
    ASSERT_TRUE(PostMessageW(first.GetWindowHandle(), WM_USER + 9, 0, 0));
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    DispatchMessageW(&message);
    EXPECT_EQ(first.seen, std::vector<unsigned int>{WM_USER + 9});

    // Saved first, so that the old handle can still be checked once the object has given it up.
    const HWND window = first.GetWindowHandle();
    first.DestroyMessageWindow();
    EXPECT_FALSE(first.IsMessageWindowActive());
    EXPECT_FALSE(IsWindow(window));
    // WM_NCDESTROY is the last message a window gets, so the link to the object must hold until
    // then.
    EXPECT_EQ(first.seen.back(), WM_NCDESTROY);
}

LRESULT foreignProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(DesktopWindowHelpers, AClassRegisteredWithAnotherProcedureMakesNoWindow) {
    WNDCLASSEXW record{};
    record.cbSize = sizeof record;
    record.lpfnWndProc = foreignProc;
    // The class is registered for the library's own module, so its name meets the one the helper
    // asks for.
    record.hInstance = UtilitiesModule::handle();
    record.lpszClassName = u"Corvane Foreign Class";
    ASSERT_NE(RegisterClassExW(&record), 0);
    RecordingWindow window;
    window.CreateMessageWindow(CXString(u"Corvane Foreign Class"));
    EXPECT_FALSE(window.IsMessageWindowActive());
    // Not one message may reach the object, as a window of this class would run foreignProc
    // instead.
    EXPECT_TRUE(window.seen.empty());
    UnregisterClassW(u"Corvane Foreign Class", UtilitiesModule::handle());
}

LRESULT plainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(DesktopWindowHelpers, TheSearchFindsAVisibleWindowOfTheProcessAndMayClimb) {
    WNDCLASSEXW record{};
    record.cbSize = sizeof record;
    record.lpfnWndProc = plainProc;
    record.lpszClassName = u"Search Test";
    ASSERT_NE(RegisterClassExW(&record), 0);
    const HWND hidden = CreateWindowExW(0, u"Search Test", u"", 0, 0, 0, 10, 10, nullptr, nullptr,
                                        nullptr, nullptr);
    const HWND skipped = CreateWindowExW(0, u"Search Test", u"", WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                         nullptr, nullptr, nullptr);
    const HWND owner = CreateWindowExW(0, u"Search Test", u"", WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                       nullptr, nullptr, nullptr);
    // EnumWindows goes from front to back and each new window is put on top, so this one is met
    // first. Its visible owner gives the climbing search somewhere to go.
    const HWND owned = CreateWindowExW(0, u"Search Test", u"", WS_VISIBLE | WS_POPUP, 0, 0, 10, 10,
                                       owner, nullptr, nullptr, nullptr);
    ASSERT_NE(owned, nullptr);

    XWindow search;
    search.m_processId = GetCurrentProcessId();
    search.m_hWndSkip = skipped;
    EnumWindows(&XWindow::EnumWindProc, reinterpret_cast<LPARAM>(&search));
    EXPECT_EQ(search.m_hWndFound, owned) << "the front visible window that is not skipped";

    XWindow climbing = search;
    // The copy keeps the process id and the skipped window, but the earlier result has to be
    // cleared before a new search.
    climbing.m_hWndFound = nullptr;
    climbing.m_climbToTopmostVisibleAncestor = true;
    EnumWindows(&XWindow::EnumWindProc, reinterpret_cast<LPARAM>(&climbing));
    EXPECT_EQ(climbing.m_hWndFound, owner);

    XWindow elsewhere;
    elsewhere.m_processId = GetCurrentProcessId() + 1;
    EnumWindows(&XWindow::EnumWindProc, reinterpret_cast<LPARAM>(&elsewhere));
    EXPECT_EQ(elsewhere.m_hWndFound, nullptr);
    // Without a search object the callback just lets the enumeration go on.
    EXPECT_TRUE(XWindow::EnumWindProc(owner, 0));

    // The owned window goes before its owner, because destroying an owner destroys what it owns
    // and would leave a dead handle in the list.
    for (HWND window : {owned, owner, skipped, hidden}) {
        DestroyWindow(window);
    }
    UnregisterClassW(u"Search Test", nullptr);
}

TEST_F(DesktopWindowHelpers, TheSynthesisedHotKeyBringsTheWindowToTheFront) {
    WNDCLASSEXW record{};
    record.cbSize = sizeof record;
    record.lpfnWndProc = plainProc;
    record.lpszClassName = u"Hot Key Test";
    ASSERT_NE(RegisterClassExW(&record), 0);
    const HWND window = CreateWindowExW(0, u"Hot Key Test", u"", WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                        nullptr, nullptr, nullptr);
    const HWND other = CreateWindowExW(0, u"Hot Key Test", u"", WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                       nullptr, nullptr, nullptr);
    // With the other window in front, the change of foreground below can only come from the
    // handler.
    SetForegroundWindow(other);
    // The hot key id is the global atom of this name. Comparing the two lookups holds whether or
    // not the atom exists yet, as a missing one gives 0.
    EXPECT_EQ(HotKeyHandler::GetForegroundWindowHotKey(),
              GlobalFindAtomW(u"KLV SET FOREGROUND HOTKEY ATOM"));

    // Besides registering, this call presses and releases the keys itself, so a WM_HOTKEY is
    // already waiting for the window when it returns.
    const std::uint16_t hotKey = HotKeyHandler::RegisterSetForegroundWindowHotKey(window);
    EXPECT_EQ(hotKey, HotKeyHandler::GetForegroundWindowHotKey());
    EXPECT_EQ(GetAsyncKeyState(VK_DOWN), 0) << "all keys are released again";
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, window, WM_HOTKEY, WM_HOTKEY, PM_REMOVE));
    EXPECT_EQ(message.wParam, hotKey);
    // WM_HOTKEY carries the virtual key in the high word of lParam and the modifiers in the low
    // word.
    EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(message.lParam)), VK_DOWN);
    EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(message.lParam)),
              MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN);

    // Handling the key also withdraws it, so each registration serves once.
    HotKeyHandler::HandleSetForegroundHotKey(window, hotKey);
    EXPECT_EQ(GetForegroundWindow(), window);
    EXPECT_NE(GetWindowLongW(window, GWL_EXSTYLE) & static_cast<LONG>(WS_EX_TOPMOST), 0);
    EXPECT_FALSE(UnregisterHotKey(window, hotKey)) << "the hot key is gone";
    EXPECT_EQ(GlobalFindAtomW(u"KLV SET FOREGROUND HOTKEY ATOM"), 0) << "and so is its atom";
    DestroyWindow(window);
    DestroyWindow(other);
    UnregisterClassW(u"Hot Key Test", nullptr);
}

TEST_F(DesktopWindowHelpers, TheScopedCursorPutsThePreviousOneBack) {
    ASSERT_EQ(machine::currentSystemCursor(), IDC_ARROW);
    {
        const MouseCursor wait(MAKEINTRESOURCEW(IDC_WAIT), nullptr);
        EXPECT_EQ(machine::currentSystemCursor(), IDC_WAIT);
        {
            const MouseCursor missing(MAKEINTRESOURCEW(1), nullptr);
            EXPECT_EQ(machine::currentSystemCursor(), IDC_WAIT)
                << "a missing cursor changes nothing";
        }
        // The object that failed to load its cursor must not put anything back when it goes
        // either.
        EXPECT_EQ(machine::currentSystemCursor(), IDC_WAIT);
    }
    EXPECT_EQ(machine::currentSystemCursor(), IDC_ARROW);
    // Null means that no cursor is shown. The previous one is kept, to be set again at the end.
    const HCURSOR arrow = SetCursor(nullptr);
    {
        const MouseCursor wait(MAKEINTRESOURCEW(IDC_WAIT), nullptr);
        EXPECT_EQ(GetCursor(), nullptr) << "without a current cursor nothing changes";
    }
    EXPECT_EQ(GetCursor(), nullptr);
    SetCursor(arrow);
}

// The conversions are checked inside the dialogs' initialisation, on their thread.
struct ConversionRun {
    DialogConversion conversion;
    RECT beforeInit{};
    SIZE small{};
    SIZE smaller{};
    bool secondKeptFirst = false;
    HWND first = nullptr;
};
// The dialog procedures get no context of their own and reach the run through this pointer. It
// must be set before a dialog opens and stay valid until the dialog has ended.
ConversionRun* gRun = nullptr;

INT_PTR secondDialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        gRun->conversion.initDialogConversions(dialog);
        // Under the first dialog's base width of 7, 7 pixels are 7 * 4 / 7 = 4 units. Under the
        // width of 8 it would be 3.5, cut to 3, so a 4 shows that the first dialog's factors were
        // kept.
        gRun->secondKeptFirst = gRun->conversion.pixelsToDialogUnits(SIZE{7, 0}).cx == 4;
        EndDialog(dialog, 2);
    }
    return 0;
}

INT_PTR firstDialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        gRun->first = dialog;
        gRun->beforeInit = gRun->conversion.pixelsToDialogUnits(RECT{7, 8, 70, 80});
        gRun->conversion.initDialogConversions(dialog);
        gRun->small = gRun->conversion.pixelsToDialogUnits(SIZE{7, 13});
        gRun->smaller = gRun->conversion.pixelsToDialogUnits(SIZE{6, 12});
        // Changes the base units while the first dialog is still open, so that a conversion
        // wrongly taken from the second one gives other numbers.
        const machine::ScopedDialogBaseUnits other(machine::DialogBaseUnits{8, 16});
        // The call is modal, so the second dialog has come and gone before the first one ends.
        DialogBoxParamW(UtilitiesModule::handle(), MAKEINTRESOURCEW(174), dialog, secondDialogProc,
                        0);
        EndDialog(dialog, 1);
    }
    return 0;
}

TEST_F(DesktopWindowHelpers, DialogUnitsFollowTheFirstDialogWhileItExists) {
    const machine::ScopedDialogBaseUnits sevenPixels(machine::DialogBaseUnits{7, 13});
    ConversionRun run;
    gRun = &run;
    ASSERT_EQ(DialogBoxParamW(UtilitiesModule::handle(), MAKEINTRESOURCEW(174), nullptr,
                              firstDialogProc, 0),
              1);
    EXPECT_EQ(run.beforeInit.left, 0) << "no factors before a dialog: zeros, no division";
    EXPECT_EQ(run.beforeInit.bottom, 0);
    EXPECT_EQ(run.small.cx, 4) << "7 pixels at 1.75 per unit";
    EXPECT_EQ(run.smaller.cx, 3) << "6 pixels truncate to 3 units";
    // A base height of 13 is 1.625 pixels per unit, so 13 pixels give 8 units.
    EXPECT_EQ(run.small.cy, 8);
    EXPECT_TRUE(run.secondKeptFirst);

    // The first dialog is gone: the next one is taken.
    const machine::ScopedDialogBaseUnits eight(machine::DialogBaseUnits{8, 16});
    ASSERT_EQ(DialogBoxParamW(UtilitiesModule::handle(), MAKEINTRESOURCEW(174), nullptr,
                              secondDialogProc, 0),
              2);
    // The factors now come from the 8 x 16 base, where 7 pixels are only 3 units.
    EXPECT_FALSE(run.secondKeptFirst);
    // The stored factors still serve this direction after the dialog has ended: 8 pixels at 2 per
    // unit are 4 units.
    EXPECT_EQ(run.conversion.pixelsToDialogUnits(SIZE{8, 0}).cx, 4);
    const RECT pixels = run.conversion.dialogUnitsToPixels(RECT{0, 0, 4, 8});
    // With a live dialog, 4 units would be 8 pixels at this base.
    EXPECT_EQ(pixels.right, 4) << "the recorded dialog is gone: the units come back unmapped";
    // The run is about to leave its scope, so the pointer must not be left on it.
    gRun = nullptr;
}

} // namespace
