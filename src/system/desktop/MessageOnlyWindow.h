// A message-only window whose messages go to a virtual handler of an object:
// a derived class implements HandleMessage and calls CreateMessageWindow;
// the window lives on the creating thread and receives that thread's
// messages for it. The window's property "mow" holds the object's address
// from WM_NCCREATE to WM_NCDESTROY. A derived class must call
// DestroyMessageWindow in its own destructor: the handler is gone once this
// base's destructor runs.
#pragma once

#include "CorvaneExport.h"
#include "errors/DumpArgs.h"
#include "platform/desktop/WindowTypes.h"
#include "text/CXString.h"

class KELVO_API MessageOnlyWindow {
public:
    MessageOnlyWindow() noexcept = default;
    MessageOnlyWindow(const MessageOnlyWindow&) = delete;
    MessageOnlyWindow& operator=(const MessageOnlyWindow&) = delete;
    // Unregisters the class when a window is still held; does not destroy it.
    virtual ~MessageOnlyWindow();

    virtual win::LRESULT HandleMessage(win::HWND window, unsigned int message, win::WPARAM wParam,
                                       win::LPARAM lParam) = 0;
    virtual void Dump(DumpArgs) {}

    // Registers the class (or accepts one of this library's with the same
    // procedure) and makes the window; does nothing when a window exists.
    // Failures leave no window and are not reported.
    void CreateMessageWindow(const CXString& className);
    bool IsMessageWindowActive() const noexcept { return m_hWnd != nullptr; }
    void DestroyMessageWindow();

    win::HWND GetWindowHandle() const noexcept { return m_hWnd; }

private:
    static win::LRESULT WindowProcedure(win::HWND window, win::UINT message, win::WPARAM wParam,
                                        win::LPARAM lParam);
    bool RegisterWindowClass(const CXString& className);

    win::HWND m_hWnd = nullptr;
    CXString m_className;
};
