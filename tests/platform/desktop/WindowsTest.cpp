// The headless desktop's window classes and windows: registration by module
// and name, the creation and destruction messages, properties, long values,
// the tree and its queries, z-order and the foreground window.
#include "platform/desktop/Windows.h"
#include "platform/WinError.h"
#include "platform/desktop/WindowClasses.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessThreads.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace win;

// A made-up handle value that is compared and never loaded from; it needs to be non-null and
// different from moduleB's.
HINSTANCE moduleA() {
    return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x1000));
}
HINSTANCE moduleB() {
    return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x2000));
}

// Where recordingProc writes on this thread, or null for no recording. It is per thread because a
// window's procedure runs on the thread that owns the window, so windows of other threads add
// nothing to a test's list.
thread_local std::vector<UINT>* tSeen = nullptr;

// Notes the message before default handling, so messages sent from within DefWindowProcW would be
// listed after the one that caused them.
LRESULT recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (tSeen != nullptr) {
        tSeen->push_back(message);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Answers FALSE to WM_NCCREATE, which tells CreateWindowExW to give up and return null.
LRESULT refusingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        return FALSE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Returns 0 on failure and leaves the last error for the caller. Tests call it directly when they
// expect a refusal; useClass is for registrations that must succeed and be undone.
ATOM registerClass(const char16_t* name, HINSTANCE module, WNDPROC procedure, int extra = 0) {
    WNDCLASSEXW record{};
    record.cbSize = sizeof record;
    record.lpfnWndProc = procedure;
    record.hInstance = module;
    record.lpszClassName = name;
    record.cbWndExtra = extra;
    return RegisterClassExW(&record);
}

class Windows : public corvane::testing::FreshMachineTest {
protected:
    void TearDown() override {
        // Windows go before classes, because a class with living windows refuses to be
        // unregistered. IsWindow skips entries a test destroyed itself, failed creations stored as
        // null, and windows that ended with their thread.
        for (HWND window : made_) {
            if (IsWindow(window)) {
                DestroyWindow(window);
            }
        }
        for (const auto& [name, module] : classes_) {
            UnregisterClassW(name.c_str(), module);
        }
        FreshMachineTest::TearDown();
    }
    // Records the class for TearDown after a successful registration. A failed ASSERT returns from
    // this helper, not from the test that called it.
    void useClass(const char16_t* name, HINSTANCE module, WNDPROC procedure, int extra = 0) {
        ASSERT_NE(registerClass(name, module, procedure, extra), 0);
        classes_.emplace_back(name, module);
    }
    // Each window gets the same place and size, (10, 20) and 100 by 50, which the rectangle checks
    // rely on. CreateWindowExW takes a child's id through its menu parameter, hence the cast. The
    // result is stored even when it is null.
    HWND make(const char16_t* className, HINSTANCE module, HWND parent = nullptr,
              DWORD style = WS_VISIBLE, const char16_t* text = u"", int id = 0) {
        const HWND window = CreateWindowExW(
            0, className, text, style, 10, 20, 100, 50, parent,
            reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), module, nullptr);
        made_.push_back(window);
        return window;
    }

    std::vector<HWND> made_;
    std::vector<std::pair<std::u16string, HINSTANCE>> classes_;
};

TEST_F(Windows, AClassNameIsTheModulesOwnInAnyLetterCase) {
    useClass(u"Corvane Test Class", moduleA(), recordingProc);
    // The different casing and procedure do not matter: within one module the name is already
    // taken. The same name under moduleB is accepted below.
    EXPECT_EQ(registerClass(u"CORVANE test class", moduleA(), refusingProc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    useClass(u"Corvane Test Class", moduleB(), refusingProc);

    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetClassInfoExW(moduleA(), u"corvane test class", &info));
    // The procedure shows which registration was found: moduleA still has the first one, so the
    // refused attempt replaced nothing.
    EXPECT_EQ(info.lpfnWndProc, &recordingProc);
    ASSERT_TRUE(GetClassInfoExW(moduleB(), u"Corvane Test Class", &info));
    EXPECT_EQ(info.lpfnWndProc, &refusingProc);
    EXPECT_FALSE(GetClassInfoExW(moduleA(), u"No Such Class", &info));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
    EXPECT_TRUE(GetClassInfoExW(nullptr, u"#32770", &info)) << "system classes serve any module";
}

TEST_F(Windows, AClassWithWindowsCannotBeUnregistered) {
    useClass(u"Busy Class", moduleA(), recordingProc);
    const HWND window = make(u"Busy Class", moduleA());
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(UnregisterClassW(u"Busy Class", moduleA()));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(UnregisterClassW(u"Busy Class", moduleA()));
    EXPECT_FALSE(UnregisterClassW(u"Busy Class", moduleA()));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
    // The test unregistered the class itself, so TearDown has nothing left to undo.
    classes_.clear();
}

TEST_F(Windows, CreationAndDestructionSendTheirMessagesInOrder) {
    useClass(u"Recording", moduleA(), recordingProc);
    std::vector<UINT> seen;
    tSeen = &seen;
    const HWND window = make(u"Recording", moduleA(), nullptr, WS_VISIBLE, u"Title");
    ASSERT_NE(window, nullptr);
    ASSERT_GE(seen.size(), 3u);
    // WM_GETMINMAXINFO comes even before WM_NCCREATE, so a procedure must cope with a message that
    // precedes its creation messages. More messages may follow the first three, which is why the
    // size check is a minimum.
    EXPECT_EQ(seen[0], WM_GETMINMAXINFO);
    EXPECT_EQ(seen[1], WM_NCCREATE);
    EXPECT_EQ(seen[2], WM_CREATE);
    seen.clear();
    ASSERT_TRUE(DestroyWindow(window));
    // Recording stops before seen goes out of scope; the thread's pointer would otherwise outlive
    // the vector.
    tSeen = nullptr;
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], WM_DESTROY);
    EXPECT_EQ(seen[1], WM_NCDESTROY);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Windows, AFalseAnswerToNcCreateLeavesNoWindow) {
    useClass(u"Refusing", moduleA(), refusingProc);
    EXPECT_EQ(make(u"Refusing", moduleA()), nullptr);
    // An unknown class also yields null, but with its own error, and no procedure is involved.
    EXPECT_EQ(make(u"Unknown Class", moduleA()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(Windows, PropertiesAndLongValuesBelongToTheWindow) {
    // The 16 extra bytes hold two 8-byte values, at offsets 0 and 8.
    useClass(u"Valued", moduleA(), recordingProc, 16);
    const HWND window = make(u"Valued", moduleA());
    int value = 0;
    const auto data = reinterpret_cast<HANDLE>(&value);
    ASSERT_TRUE(SetPropW(window, u"mow", data));
    // Property names ignore letter case, as class names do.
    EXPECT_EQ(GetPropW(window, u"MOW"), data);
    EXPECT_EQ(RemovePropW(window, u"mow"), data);
    EXPECT_EQ(GetPropW(window, u"mow"), nullptr);

    // The setter returns the previous value, which is 0 in a new window.
    EXPECT_EQ(SetWindowLongPtrW(window, GWLP_USERDATA, 42), 0);
    EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), 42);
    EXPECT_EQ(SetWindowLongPtrW(window, 8, 7), 0);
    EXPECT_EQ(GetWindowLongPtrW(window, 8), 7);
    // 0 is also a valid stored value, so the error is cleared first to tell the two apart. At
    // offset 9 an 8-byte read would end at 17, past the 16 bytes the class reserved, while offset
    // 8 ends exactly at 16.
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(window, 9), 0) << "past the class's extra bytes";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & static_cast<LONG>(WS_VISIBLE),
              static_cast<LONG>(WS_VISIBLE));
    EXPECT_EQ(GetWindowLongPtrW(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&recordingProc));
}

// The enumeration's data value carries the address of the vector to fill, which must outlive the
// call. Returning TRUE keeps the enumeration going.
BOOL collect(HWND window, LPARAM data) {
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
    return TRUE;
}

TEST_F(Windows, TheTreeAnswersParentsChildrenAndClassNames) {
    useClass(u"Frame", moduleA(), recordingProc);
    const HWND frame = make(u"Frame", moduleA(), nullptr, WS_VISIBLE, u"Frame Title");
    // Static and Button are not registered by the test: they are system classes, found although
    // moduleA never defined them.
    const HWND first = make(u"Static", moduleA(), frame, WS_CHILD | WS_VISIBLE, u"one", 11);
    const HWND second = make(u"Button", moduleA(), frame, WS_CHILD | WS_VISIBLE, u"two", 12);
    const HWND grandChild = make(u"Static", moduleA(), second, WS_CHILD, u"three", 13);
    ASSERT_NE(grandChild, nullptr);

    EXPECT_EQ(GetParent(first), frame);
    EXPECT_EQ(GetParent(frame), nullptr);
    // Children are kept in creation order, so the first one made is what GW_CHILD finds.
    EXPECT_EQ(GetWindow(frame, GW_CHILD), first);
    EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), second);
    EXPECT_EQ(GetWindow(second, GW_HWNDPREV), first);
    EXPECT_TRUE(IsChild(frame, grandChild));

    std::vector<HWND> children;
    EnumChildWindows(frame, collect, reinterpret_cast<LPARAM>(&children));
    // The enumeration covers all descendants, so the grandchild is listed although its parent is
    // second.
    EXPECT_EQ(children, (std::vector<HWND>{first, second, grandChild}));

    WCHAR name[32] = {};
    EXPECT_EQ(GetClassNameW(second, name, 32), 6);
    EXPECT_EQ(std::u16string(name), u"Button");
    // The buffer length counts the terminator: 3 units leave room for two letters, and the
    // returned length is 2.
    EXPECT_EQ(GetClassNameW(frame, name, 3), 2) << "cut to fit";
    EXPECT_EQ(std::u16string(name), u"Fr");
    WCHAR text[32] = {};
    EXPECT_EQ(GetWindowTextW(frame, text, 32), 11);
    EXPECT_EQ(std::u16string(text), u"Frame Title");
    ASSERT_TRUE(SetWindowTextW(first, u"changed"));
    EXPECT_EQ(GetWindowTextLengthW(first), 7);

    RECT rect{};
    ASSERT_TRUE(GetWindowRect(first, &rect));
    // Frame and child were both made at (10, 20), and a child's position counts from its parent:
    // 10 + 10 = 20 and 20 + 20 = 40 on the screen. The frame's border adds nothing.
    EXPECT_EQ(rect.left, 20) << "a child is placed inside its parent";
    EXPECT_EQ(rect.top, 40);

    DWORD process = 0;
    EXPECT_EQ(GetWindowThreadProcessId(first, &process), GetCurrentThreadId());
    EXPECT_EQ(process, GetCurrentProcessId());
    EXPECT_EQ(FindWindowW(u"frame", u"Frame Title"), frame);
}

TEST_F(Windows, TopLevelWindowsAreListedInZOrderAndMessageOnlyOnesNot) {
    useClass(u"Top", moduleA(), recordingProc);
    const HWND back = make(u"Top", moduleA());
    const HWND front = make(u"Top", moduleA());
    // A window under HWND_MESSAGE lives outside the top-level list, so it can be neither
    // enumerated nor brought to the foreground.
    const HWND hidden = make(u"Top", moduleA(), HWND_MESSAGE, 0);
    ASSERT_NE(hidden, nullptr);
    std::vector<HWND> listed;
    EnumWindows(collect, reinterpret_cast<LPARAM>(&listed));
    ASSERT_EQ(listed.size(), 2u);
    // A new window goes in front of the earlier ones, so the last one made is listed first.
    EXPECT_EQ(listed[0], front);
    EXPECT_EQ(listed[1], back);

    ASSERT_TRUE(SetForegroundWindow(back));
    EXPECT_EQ(GetForegroundWindow(), back);
    listed.clear();
    EnumWindows(collect, reinterpret_cast<LPARAM>(&listed));
    // Making a window the foreground one also raises it to the front of the z-order.
    EXPECT_EQ(listed[0], back);
    EXPECT_FALSE(SetForegroundWindow(hidden));

    // The two flags make the zero position and size ignored, so this call changes just the z-order
    // and the topmost style.
    ASSERT_TRUE(SetWindowPos(front, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_NE(GetWindowLongW(front, GWL_EXSTYLE) & static_cast<LONG>(WS_EX_TOPMOST), 0);
    // The raise succeeds, but moves back just to the front of the ordinary windows, behind the
    // topmost one.
    ASSERT_TRUE(BringWindowToTop(back));
    listed.clear();
    EnumWindows(collect, reinterpret_cast<LPARAM>(&listed));
    EXPECT_EQ(listed[0], front) << "a topmost window stays in front of the others";
    ASSERT_TRUE(DestroyWindow(back));
    // Destroying the foreground window leaves none; the remaining window is not activated in its
    // place.
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(Windows, OnlyTheOwningThreadDestroysAWindow) {
    useClass(u"Owned", moduleA(), recordingProc);
    const HWND window = make(u"Owned", moduleA());
    // Starts as the opposite of the expected answer, so the check cannot pass unless the thread
    // stored a result.
    BOOL destroyed = TRUE;
    DWORD error = 0;
    std::thread([&] {
        destroyed = DestroyWindow(window);
        error = GetLastError();
    }).join();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(Windows, TheWindowsOfAThreadThatEndsGoWithIt) {
    useClass(u"Worker", moduleA(), recordingProc);
    HWND window = nullptr;
    // The thread that calls make owns the window, and it ends right after. The join comes before
    // any other use of made_, so the fixture's vector is never touched by two threads at once.
    std::thread([&] { window = make(u"Worker", moduleA()); }).join();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindow(window));
}

} // namespace
